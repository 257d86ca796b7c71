#pragma once
// The export command's --help page and every command's --version line.

#include <string>

namespace kl8 {

// The --help page of the export, laid out for help2man: a usage block, then the sections
// "Options:", "Environment:", "Exit status:" and "Examples:", each a heading alone on its line.
std::string export_help();

// "kl8-export 1.0.0\n" (KL8_VERSION).
std::string version_text();

}  // namespace kl8
