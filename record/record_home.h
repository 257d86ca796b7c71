#pragma once
// Where the record file lives when the user names none.
//
// A program run from its build folder, or from a copy of its own (the Windows zip), keeps the
// file beside the executable. An installed program (the Debian package puts kl8-export into
// /usr/bin) cannot write there, so it keeps the file in the user's data directory:
// $XDG_DATA_HOME/kl8-export, ~/.local/share/kl8-export when that variable is unset or not an
// absolute path; on Windows %LOCALAPPDATA%\kl8-export (the installer puts the program into
// %LOCALAPPDATA%\Programs\kl8-export, which the user could write, but an uninstall or an
// update replaces that folder).
//
// The program knows it is installed by a marker the package installs with its data,
// INSTALLED_MARKER relative to the executable's directory (/usr/share/kl8-export/installed for
// /usr/bin/kl8-export). Found relative to the executable, it holds for an installed package
// and for a package unpacked into any other root alike. The Windows installer writes its
// marker beside the program (kl8-export.installed); the release zip has none, so an unpacked
// zip stays portable.

#include <filesystem>
#include <string>

namespace kl8 {

#ifdef _WIN32
inline constexpr const char INSTALLED_MARKER[] = "kl8-export.installed";
#else
inline constexpr const char INSTALLED_MARKER[] = "../share/kl8-export/installed";
#endif
// The directory of the program's own under the user's data directory.
inline constexpr const char DATA_HOME_NAME[] = "kl8-export";

struct RecordHome {
    std::filesystem::path directory;
    // The user's data directory (an installed program), not the executable's.
    bool in_data_home = false;
    // Why the file cannot be kept there, in the user's words with what to do instead; empty
    // when it can. Then directory is the executable's when the data directory is unknown,
    // else the data directory that could not be made.
    std::string problem;
};

// The installed program's directory: xdg_data_home / "kl8-export" when xdg_data_home is an
// absolute path, else home / ".local/share/kl8-export"; empty when home is not absolute either.
// Null arguments count as unset.
std::filesystem::path data_home_directory(const char* xdg_data_home, const char* home);

// Whether exe_directory is the bin directory of an installed tree: the marker exists.
bool is_installed_layout(const std::filesystem::path& exe_directory);

// Where this process keeps its record file by default: record_home_for(run_directory()).
RecordHome record_home();

// Where a program in exe_directory keeps its record file by default. For an installed program
// the data directory is created when it is missing. On POSIX systems it is
// data_home_directory's (mode 0700, as the data directory's convention asks; the directories
// above it as the umask says), and a problem is named when neither XDG_DATA_HOME nor HOME
// (the password database's home directory when HOME is unset or empty) is an absolute path.
// On Windows it is "kl8-export" in the user's local application data folder (the shell's
// FOLDERID_LocalAppData, %LOCALAPPDATA%), and a problem is named when the shell cannot tell
// that folder. Either names a directory that cannot be made, with the system's reason (a
// read-only home, a home that is a file, ...).
RecordHome record_home_for(const std::filesystem::path& exe_directory);

}  // namespace kl8
