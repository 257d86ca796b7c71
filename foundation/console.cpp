/*
 * Gathers what a std::ostream writes in pending_ and hands it to write_console: in part once 8192
 * bytes have gathered, and in full on sync and at destruction. The partial flush holds back an
 * unfinished UTF-8 sequence at the end, so a character is never split across two writes.
 */
#include "foundation/console.h"

namespace kl8 {

ConsoleBuffer::~ConsoleBuffer() { flush_all(); }

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
    if (c != traits_type::eof()) pending_ += static_cast<char>(c);
    if (pending_.size() >= 8192) flush_whole_sequences();
    return traits_type::not_eof(c);
}

std::streamsize ConsoleBuffer::xsputn(const char* s, std::streamsize n) {
    pending_.append(s, static_cast<std::size_t>(n));
    if (pending_.size() >= 8192) flush_whole_sequences();
    return n;
}

int ConsoleBuffer::sync() {
    flush_all();
    return 0;
}

void ConsoleBuffer::flush_all() {
    if (!pending_.empty()) write_console(stream_, pending_);
    pending_.clear();
}

void ConsoleBuffer::flush_whole_sequences() {
    // Keep back the start of a UTF-8 sequence whose continuation bytes have not come yet.
    std::size_t end = pending_.size();
    // Counts up to three continuation bytes at the end, then looks at the byte before them. If
    // pending_ ends with E4 B8, back is 1 and the lead E4 gives length 3; since 2 < 3, both bytes
    // stay for the next write.
    std::size_t back = 0;
    while (back < 3 && back < end &&
           (static_cast<unsigned char>(pending_[end - 1 - back]) & 0xC0) == 0x80)
        ++back;
    if (back < end && static_cast<unsigned char>(pending_[end - 1 - back]) >= 0xC0) {
        const auto lead = static_cast<unsigned char>(pending_[end - 1 - back]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (back + 1 < length) end -= back + 1;
    }
    write_console(stream_, std::string_view(pending_).substr(0, end));
    pending_.erase(0, end);
}

}  // namespace kl8
