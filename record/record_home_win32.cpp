// The record file's default directory on Windows: beside the executable (a portable program,
// such as the unpacked zip), or in the user's local application data folder for a program the
// installer put in place.

// windows.h before the headers that build on it.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include <system_error>
#include <vector>

#include "foundation/file_path.h"
#include "foundation/translate.h"
#include "record/record_home.h"
#include "record/record_io.h"

namespace kl8 {

namespace {

// The user's local application data folder (%LOCALAPPDATA%, as the shell knows it, not as the
// environment says); empty with reason set when the shell cannot tell.
std::filesystem::path local_app_data(std::string& reason) {
    wchar_t* folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    std::filesystem::path path;
    if (SUCCEEDED(result) && folder != nullptr) {
        path = folder;
    } else {
        SetLastError(static_cast<DWORD>(result));
        reason = system_error_text();
    }
    CoTaskMemFree(folder);
    return path;
}

// Makes directory and the directories above it that are missing: the one that could not be
// made, with the system's reason, or an empty path.
std::filesystem::path make_directories(const std::filesystem::path& directory,
                                       std::string& reason) {
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = directory;; at = at.parent_path()) {
        if (const DWORD attributes = GetFileAttributesW(at.c_str());
            attributes != INVALID_FILE_ATTRIBUTES) {
            // A file where the folder itself should be: there is no CreateDirectoryW to say
            // so (one above it is named by the CreateDirectoryW below it).
            if (at == directory && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                SetLastError(ERROR_DIRECTORY);
                reason = system_error_text();
                return at;
            }
            break;
        }
        missing.push_back(at);
        if (!at.has_relative_path() || at.parent_path() == at) break;
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        if (!CreateDirectoryW(at->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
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
    if (!is_installed_layout(exe_directory)) return home;
    std::string reason;
    const std::filesystem::path base = local_app_data(reason);
    if (base.empty()) {
        home.problem = format_message(_("the user's local application data folder is unknown "
                                        "(%s), so neither is the record file's place; name the "
                                        "file with --out"),
                                      reason);
        return home;
    }
    home.directory = base / DATA_HOME_NAME;
    home.in_data_home = true;
    std::error_code ec;
    if (std::filesystem::is_directory(home.directory, ec)) return home;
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
