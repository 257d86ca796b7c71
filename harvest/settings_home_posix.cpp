// The settings file's place for an installed program on POSIX systems, and the template's
// platform parts.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "foundation/file_path.h"
#include "harvest/settings.h"

namespace kl8 {

std::filesystem::path installed_settings_path(const SettingsEnvironment& environment) {
    // As the data directory (record/record_home.h): a relative XDG_CONFIG_HOME is ignored.
    if (const char* config = environment("XDG_CONFIG_HOME"); config != nullptr) {
        const std::filesystem::path base = path_from_utf8(config);
        if (base.is_absolute()) return base / "kl8-export" / "config";
    }
    const char* home = environment("HOME");
    if (home == nullptr || *home == '\0') {
        const struct passwd* entry = ::getpwuid(::getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home != nullptr) {
        const std::filesystem::path base = path_from_utf8(home);
        if (base.is_absolute()) return base / ".config" / "kl8-export" / "config";
    }
    return {};
}

const char* process_variable(const char* name) { return std::getenv(name); }

const char* settings_folder_example() { return "/home/user/lottery"; }

std::string with_system_line_ends(std::string text) { return text; }

}  // namespace kl8
