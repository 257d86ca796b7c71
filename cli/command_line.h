#pragma once
// The program's command line: everything but the window. "check" and "chart" go to
// cli/quality_commands.h, anything else is the export's (cli/export_options.h,
// cli/export_command.h).

#include <optional>

namespace kl8 {

// Reads the arguments and runs the command they name: returns the exit code
// (cli/exit_codes.h), or std::nullopt when the window should open (no arguments).
std::optional<int> run_command_line(int argc, char** argv);

}  // namespace kl8
