#pragma once
// The settings file's lines, read into a SettingsFile (harvest/settings.h) with
// Boost.PropertyTree's INI reader (settings_reader.cpp).

#include <string>
#include <string_view>

#include "harvest/settings.h"

namespace kl8 {

// bytes: the file's bytes, its byte order mark taken off; where: the file's path for messages.
// Lines end in LF, CR LF or CR alone; each line is UTF-8 when its bytes are well-formed UTF-8,
// else code page 936 (GBK), and is read in UTF-8. Sets file's values, or file.problem for the
// first bad line (the reading stops there).
void read_settings_lines(std::string_view bytes, const std::string& where, SettingsFile& file);

}  // namespace kl8
