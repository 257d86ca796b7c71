// The record file's default directory on Windows: always beside the executable, as a portable
// program keeps its data.

#include "harvest/record_home.h"
#include "harvest/record_io.h"

namespace kl8 {

RecordHome record_home() {
    RecordHome home;
    home.directory = run_directory();
    return home;
}

}  // namespace kl8
