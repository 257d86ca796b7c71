// The window on Windows is in the program itself (window/win32/window_win32.cpp).

// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>

#include "app/window_module.h"
#include "window/window_app.h"

namespace kl8 {

int run_window_module(int argc, char** argv) { return run_window(argc, argv); }

void attach_parent_console() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // Handles the parent handed down (a redirection) stay; the ones a GUI program lacks go to
    // the console just attached.
    const struct {
        DWORD which;
        FILE* stream;
    } streams[] = {{STD_OUTPUT_HANDLE, stdout}, {STD_ERROR_HANDLE, stderr}};
    for (const auto& [which, stream] : streams) {
        const HANDLE given = GetStdHandle(which);
        if (given != nullptr && given != INVALID_HANDLE_VALUE) continue;
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE) continue;
        SetStdHandle(which, console);
        std::freopen("CONOUT$", "w", stream);
    }
}

}  // namespace kl8
