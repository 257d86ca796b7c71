// Standard output and standard error on Windows: UTF-16 to a console, UTF-8 bytes elsewhere.

#include <windows.h>

#include <algorithm>
#include <string>

#include "foundation/console.h"
#include "foundation/wide_text_win32.h"

namespace kl8 {
namespace {

// GetStdHandle can give null or INVALID_HANDLE_VALUE when no stream is attached, and the callers
// check for both.
HANDLE handle_of(ConsoleStream stream) {
    return GetStdHandle(stream == ConsoleStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// GetConsoleMode succeeds only on a console handle, so a file or pipe falls through to the byte
// path.
bool is_console_handle(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != FALSE;
}

}  // namespace

std::wstring widen_utf8(std::string_view utf8) {
    // Two passes: the first, with no buffer, returns the count of UTF-16 units, and the second
    // fills a string of that size; a count of 0 or less gives an empty string.
    if (utf8.empty()) return {};
    // Flags 0: a malformed sequence becomes U+FFFD.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

bool is_console(ConsoleStream stream) { return is_console_handle(handle_of(stream)); }

ConsoleWrite write_console(ConsoleStream stream, std::string_view utf8) {
    const HANDLE h = handle_of(stream);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return ConsoleWrite::failed;
    if (is_console_handle(h)) {
        const std::wstring wide = widen_utf8(utf8);
        std::size_t done = 0;
        while (done < wide.size()) {
            DWORD put = 0;
            // At most 8192 UTF-16 units go in each call, and the loop advances by put because
            // fewer may be taken; a put of 0 counts as failure, so the loop cannot spin.
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
            if (!WriteConsoleW(h, wide.data() + done, want, &put, nullptr) || put == 0)
                return ConsoleWrite::failed;
            done += put;
        }
        return ConsoleWrite::written;
    }
    std::size_t done = 0;
    while (done < utf8.size()) {
        DWORD put = 0;
        // Pieces of at most 1 MiB keep the count within a DWORD, and the loop continues after
        // partial writes.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(utf8.size() - done, 1 << 20));
        if (!WriteFile(h, utf8.data() + done, want, &put, nullptr) || put == 0) {
            // A pipe whose reading end is closed: ERROR_NO_DATA ("The pipe is being closed"),
            // or ERROR_BROKEN_PIPE.
            const DWORD error = GetLastError();
            // Only these two errors mean the reader has gone; every other error is reported as
            // failed.
            return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ? ConsoleWrite::reader_gone
                                                                        : ConsoleWrite::failed;
        }
        done += put;
    }
    return ConsoleWrite::written;
}

}  // namespace kl8
