#pragma once
// kl8-export settings: the values a run would use, each with where it came from, and the
// settings file's place (harvest/settings.h).

#include <filesystem>
#include <string>
#include <vector>

namespace kl8 {

// args: the arguments after "settings" (only --help and --version). Prints to standard
// output; exit 0, or 2 for bad arguments or a settings file with a bad line (named on
// standard error).
int run_settings_command(const std::vector<std::string>& args);

// The record file's default place when no --out is given: the settings file's folder when it
// names one, else default_record_path(). problem: set (exit 2) when the settings file cannot
// be used; the path is then empty.
std::filesystem::path record_path_of_settings(std::string& problem);

}  // namespace kl8
