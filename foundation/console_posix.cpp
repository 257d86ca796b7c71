// Standard output and standard error on POSIX systems: the bytes as they are.

#include <unistd.h>

#include <cerrno>

#include "foundation/console.h"

namespace kl8 {
namespace {

int descriptor(ConsoleStream stream) {
    return stream == ConsoleStream::out ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool is_console(ConsoleStream stream) { return ::isatty(descriptor(stream)) == 1; }

void write_console(ConsoleStream stream, std::string_view utf8) {
    std::size_t done = 0;
    while (done < utf8.size()) {
        const ssize_t n = ::write(descriptor(stream), utf8.data() + done, utf8.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace kl8
