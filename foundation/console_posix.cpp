// Standard output and standard error on POSIX systems: the UTF-8 bytes as they are under a
// UTF-8 locale and under C's (ASCII), as a terminal or a pipe of today takes them; under a
// locale of another character set (zh_CN.GB18030, zh_CN.GBK) the text in that character set.

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/console.h"

namespace kl8 {
namespace {

int descriptor(ConsoleStream stream) {
    return stream == ConsoleStream::out ? STDOUT_FILENO : STDERR_FILENO;
}

// With SIGPIPE ignored (cli/process.h), a pipe without its reader fails with EPIPE.
ConsoleWrite write_bytes(ConsoleStream stream, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(descriptor(stream), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) return ConsoleWrite::reader_gone;
        if (n <= 0) return ConsoleWrite::failed;
        done += static_cast<std::size_t>(n);
    }
    return ConsoleWrite::written;
}

// The locale's character set when the console needs the text converted into it: the
// program's LC_CTYPE (set from the environment by init_translations; "C" before), read at
// each write, as it is cheap and may change once at the start.
const char* foreign_codeset() {
    const char* codeset = ::nl_langinfo(CODESET);
    if (codeset == nullptr || *codeset == '\0') return nullptr;
    if (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return nullptr;
    return codeset;
}

// utf8 in codeset; a character it lacks, or a byte that is not UTF-8, becomes "?".
std::string converted(std::string_view utf8, const char* codeset) {
    const iconv_t cd = ::iconv_open(codeset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
    std::string out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* to = out.data();
    std::size_t to_left = out.size();
    while (in_left > 0) {
        if (::iconv(cd, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            const std::size_t used = static_cast<std::size_t>(to - out.data());
            out.resize(out.size() * 2);
            to = out.data() + used;
            to_left = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: skip the character (a whole UTF-8 sequence) and put "?".
        std::size_t skip = 1;
        while (skip < in_left && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
        in += skip;
        in_left -= skip;
        if (to_left == 0) {
            const std::size_t used = static_cast<std::size_t>(to - out.data());
            out.resize(out.size() * 2);
            to = out.data() + used;
            to_left = out.size() - used;
        }
        *to++ = '?';
        --to_left;
    }
    ::iconv_close(cd);
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

}  // namespace

bool is_console(ConsoleStream stream) { return ::isatty(descriptor(stream)) == 1; }

ConsoleWrite write_console(ConsoleStream stream, std::string_view utf8) {
    if (const char* codeset = foreign_codeset())
        return write_bytes(stream, converted(utf8, codeset));
    return write_bytes(stream, utf8);
}

}  // namespace kl8
