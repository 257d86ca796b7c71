#pragma once
// The settings file's lines, read into a SettingsFile (harvest/settings.h) with
// Boost.PropertyTree's INI reader (settings_reader.cpp).

#include <string>
#include <string_view>

#include "harvest/settings.h"

namespace kl8 {

// utf8: the file's text, its byte order mark taken off; where: the file's path for messages.
// Sets file's values, or file.problem for the first bad line (the reading stops there).
void read_settings_lines(std::string_view utf8, const std::string& where, SettingsFile& file);

}  // namespace kl8
