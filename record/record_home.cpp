#include "record/record_home.h"

#include <system_error>

#include "foundation/file_path.h"

namespace kl8 {

std::filesystem::path data_home_directory(const char* xdg_data_home, const char* home) {
    // The convention ignores a relative XDG_DATA_HOME (it would depend on the current
    // directory), and so does this.
    if (xdg_data_home != nullptr) {
        const std::filesystem::path base = path_from_utf8(xdg_data_home);
        if (base.is_absolute()) return base / DATA_HOME_NAME;
    }
    if (home != nullptr) {
        const std::filesystem::path base = path_from_utf8(home);
        if (base.is_absolute()) return base / ".local" / "share" / DATA_HOME_NAME;
    }
    return {};
}

bool is_installed_layout(const std::filesystem::path& exe_directory) {
    std::error_code ec;
    return std::filesystem::is_regular_file(exe_directory / INSTALLED_MARKER, ec);
}

}  // namespace kl8
