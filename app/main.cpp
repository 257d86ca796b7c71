// kl8-export: with no arguments it opens the window; otherwise the command line runs.

#include <cstdio>

#include "cli/command_line.h"
#include "cli/exit_codes.h"
#include "cli/process.h"
#ifdef KL8_WITH_WINDOW
#include "app/window_module.h"
#endif

int main(int argc, char** argv) {
#ifdef KL8_GUI_PROGRAM
    // Before the streams are made safe: a GUI program has none of its own, and the console
    // of the command line that started it is the one it should write to.
    if (argc > 1) kl8::attach_parent_console();
#endif
    kl8::prepare_standard_streams();
    if (std::optional<int> code = kl8::run_command_line(argc, argv)) return *code;
#ifdef KL8_WITH_WINDOW
    return kl8::run_window_module(argc, argv);
#else
    std::fputs(
        "kl8-export: this build has no window; use the command line, e.g. kl8-export --from "
        "2010-09-03 (see --help)\n",
        stderr);
    return kl8::EXIT_REFUSED;
#endif
}
