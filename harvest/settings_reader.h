#pragma once
// The settings file's lines, read into a SettingsFile (harvest/settings.h): inih's reader
// (settings_reader_inih.cpp), or, in a Windows build made where Debian's source of inih could
// not be had (scripts/windows/libraries/inih.sh), none (settings_reader_unavailable.cpp), which
// refuses every settings file that exists.

#include <string>
#include <string_view>

#include "harvest/settings.h"

namespace kl8 {

// utf8: the file's text, its byte order mark taken off; where: the file's path for messages.
// Sets file's values, or file.problem for the first bad line.
void read_settings_lines(std::string_view utf8, const std::string& where, SettingsFile& file);

}  // namespace kl8
