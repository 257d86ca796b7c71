// The command line's process on Windows: the wide command line and the console's control
// handler.

// clang-format off
#include <windows.h>
#include <shellapi.h>  // after windows.h, whose types it uses
// clang-format on

#include <string>

#include "app/process.h"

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
