// What RecordIo does the same on every platform: ownership of the native handle. The system
// calls are in record_io_posix.cpp and record_io_win32.cpp.

#include "record/record_io.h"

#include <utility>

namespace kl8 {

RecordIo::~RecordIo() { close(); }

RecordIo::RecordIo(RecordIo&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

RecordIo& RecordIo::operator=(RecordIo&& other) noexcept {
    if (this != &other) {
        close();
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

}  // namespace kl8
