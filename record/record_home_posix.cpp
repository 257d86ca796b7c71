// The record file's default directory on POSIX systems: beside the executable, or in the user's
// data directory for an installed program.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "foundation/file_path.h"
#include "foundation/translate.h"
#include "record/record_home.h"
#include "record/record_io.h"

namespace kl8 {

namespace {

// HOME, or the password database's home directory when HOME is unset.
const char* home_directory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    const struct passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr ? entry->pw_dir : nullptr;
}

// Makes directory and the directories above it that are missing: the one that could not be
// made, with the system's reason, or an empty path. mkdir itself says why (a read-only file
// system, a file where a directory should be, no permission), so it is asked, not stat.
std::filesystem::path make_directories(const std::filesystem::path& directory,
                                       std::string& reason) {
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = directory;; at = at.parent_path()) {
        struct stat about {};
        if (::stat(at.c_str(), &about) == 0) {
            // A file where the directory itself should be: there is no mkdir to say so (one
            // above it is named by the mkdir below it).
            if (at == directory && !S_ISDIR(about.st_mode)) {
                reason = std::strerror(ENOTDIR);
                return at;
            }
            break;
        }
        missing.push_back(at);
        if (!at.has_relative_path()) break;
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        const ::mode_t mode = *at == directory ? 0700 : 0777;
        if (::mkdir(at->c_str(), mode) != 0 && errno != EEXIST) {
            reason = system_error_text();
            return *at;
        }
    }
    return {};
}

}  // namespace

RecordHome record_home_for(const std::filesystem::path& exe_directory) {
    RecordHome home;
    home.directory = exe_directory;
    if (!is_installed_layout(home.directory)) return home;
    const char* home_variable = home_directory();
    std::filesystem::path directory =
        data_home_directory(std::getenv("XDG_DATA_HOME"), home_variable);
    if (directory.empty()) {
        // A relative HOME would put the file wherever the program happens to start; the
        // password database's home is not taken instead, as a file found in a place other
        // than the one HOME names would surprise whoever set it.
        home.problem =
            home_variable == nullptr
                ? _("no home directory is known (HOME is not set and the password database "
                    "names none), so neither is the record file's place; set HOME, or name "
                    "the file with --out")
                : format_message(_("HOME (%s) is not an absolute path, so the record file's "
                                   "place under it is unknown; set HOME to the home "
                                   "directory's full path, or name the file with --out"),
                                 std::string_view(home_variable));
        return home;
    }
    home.directory = std::move(directory);
    home.in_data_home = true;
    std::error_code ec;
    if (std::filesystem::is_directory(home.directory, ec)) return home;
    std::string reason;
    if (const std::filesystem::path failed = make_directories(home.directory, reason);
        !failed.empty()) {
        home.problem = format_message(_("cannot make the directory %s for the record file: %s; "
                                        "name a file elsewhere with --out"),
                                      path_to_utf8(failed), reason);
    }
    return home;
}

RecordHome record_home() { return record_home_for(run_directory()); }

}  // namespace kl8
