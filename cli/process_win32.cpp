// The command line's process on Windows: the wide command line and the console's control
// handler.

// clang-format off
#include <windows.h>
#include <shellapi.h>  // after windows.h, whose types it uses
// clang-format on

#include <initializer_list>
#include <string>

#include "cli/process.h"

namespace kl8 {
namespace {

// Manual-reset: a stop stays requested once it came. Auto-reset: one wake per call.
HANDLE stop_event() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}
HANDLE wake_event() {
    static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event;
}

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            SetEvent(stop_event());
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The process ends when this returns: give the main thread the few seconds the
            // system allows to stop the harvest and finish its lines; its exit ends the wait.
            SetEvent(stop_event());
            Sleep(10000);
            return TRUE;
        default:
            return FALSE;
    }
}

// Flags 0: an unpaired surrogate becomes U+FFFD rather than failing the argument.
std::string utf8_of(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

}  // namespace

std::vector<std::string> command_line_args(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(utf8_of(wide[i]));
    if (wide != nullptr) LocalFree(wide);
    return args;
}

void prepare_standard_streams() {
    // A console program started without a handle (a service, a launcher that closed it), or
    // handed one that is not open in this process, would have writes to it fail or, once a
    // file opened later gets the same value, land in that file. GetFileType tells a dead
    // handle from a live one by the error it sets (FILE_TYPE_UNKNOWN is also a valid answer).
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE given = GetStdHandle(which);
        if (given != nullptr && given != INVALID_HANDLE_VALUE) {
            SetLastError(NO_ERROR);
            if (GetFileType(given) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR) continue;
        }
        const HANDLE null =
            CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (null != INVALID_HANDLE_VALUE) SetStdHandle(which, null);
    }
    // Windows has no SIGPIPE: a write to a closed pipe fails with ERROR_NO_DATA.
}

void take_stop_requests() {
    stop_event();
    wake_event();
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopWait wait_for_stop(std::chrono::milliseconds most) {
    const HANDLE events[] = {stop_event(), wake_event()};
    const DWORD result = WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(most.count()));
    if (result == WAIT_OBJECT_0) return StopWait::stop;
    if (result == WAIT_OBJECT_0 + 1) return StopWait::woken;
    return StopWait::timeout;
}

void wake_stop_waiter() { SetEvent(wake_event()); }

void tune_allocator_for_pages() {
    // Windows' heap keeps freed blocks for reuse (its low-fragmentation front end); nothing to
    // tune.
}

}  // namespace kl8
