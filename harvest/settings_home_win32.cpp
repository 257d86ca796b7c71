// The settings file's place for an installed program on Windows, and the template's platform
// parts.

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>

#include "foundation/file_path.h"
#include "harvest/settings.h"

namespace kl8 {

std::filesystem::path installed_settings_path(const SettingsEnvironment& environment) {
    // %APPDATA% (the roaming profile's Application Data): the environment's value is the
    // shell's folder (SHGetKnownFolderPath(FOLDERID_RoamingAppData)) for every process a
    // user starts. The environment is read as UTF-8 (the wide environment, cli/process).
    if (const char* appdata = environment("APPDATA"); appdata != nullptr) {
        const std::filesystem::path base = path_from_utf8(appdata);
        if (base.is_absolute()) return base / "kl8-export" / "kl8-export.ini";
    }
    return {};
}

const char* process_variable(const char* name) {
    // Names are ASCII; the value is converted from the wide environment and kept per name.
    thread_local std::map<std::string, std::string> values;
    const std::wstring wide_name(name, name + std::strlen(name));
    const wchar_t* value = ::_wgetenv(wide_name.c_str());
    if (value == nullptr) return nullptr;
    const int wide_length = static_cast<int>(std::wcslen(value));
    std::string& out = values[name];
    out.assign(static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, value, wide_length,
                                                              nullptr, 0, nullptr, nullptr)),
               '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, value, wide_length, out.data(), static_cast<int>(out.size()),
                          nullptr, nullptr);
    return out.c_str();
}

const char* settings_folder_example() { return "D:\\lottery"; }

std::string with_system_line_ends(std::string text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace kl8
