#pragma once
// The export command's --help page and every command's --version line.

#include <string>

#include "pattern/regex_engine.h"

namespace kl8 {

// The --help page of the export, laid out for help2man: a usage block, then the sections
// "Options:", "Environment:", "Exit status:" and "Examples:", each a heading alone on its line.
std::string export_help();

// help with the installed program's data directory as this platform has it: the help texts and
// their translations name Linux's, ~/.local/share/kl8-export, which on Windows is
// %LOCALAPPDATA%\kl8-export (record/record_home.h).
std::string with_platform_data_home(std::string help);

// "kl8-export 1.0.0\n" (KL8_VERSION), then the engine that matches the draw rows:
// "regular expressions: built-in PCRE2\n". The same words under every locale.
std::string version_text();

// The export's first line on standard error, in the locale's language: "regular expressions: "
// and the engine's name.
std::string engine_line(RegexEngineKind kind);

}  // namespace kl8
