// The record file's default directory on POSIX systems: beside the executable, or in the user's
// data directory for an installed program.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "harvest/record_home.h"
#include "harvest/record_io.h"

namespace kl8 {

namespace {

// HOME, or the password database's home directory when HOME is unset.
const char* home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    const struct passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? entry->pw_dir : nullptr;
}

}  // namespace

RecordHome record_home() {
    const std::filesystem::path exe_directory = run_directory();
    if (!is_installed_layout(exe_directory)) return {exe_directory, false};
    std::filesystem::path directory =
        data_home_directory(std::getenv("XDG_DATA_HOME"), home_directory());
    if (directory.empty()) return {exe_directory, false};
    std::error_code ec;
    if (!std::filesystem::is_directory(directory, ec)) {
        std::filesystem::create_directories(directory.parent_path(), ec);
        ::mkdir(directory.c_str(), 0700);
    }
    return {std::move(directory), true};
}

}  // namespace kl8
