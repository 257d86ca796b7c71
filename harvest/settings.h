#pragma once
// The settings file: what a user sets once instead of on every run, read by the command line
// and the window alike.
//
// Keys, one "key = value" line each (spaces around the key and the value are dropped; a line
// starting with "#" or ";" is a comment, and a comment takes the whole line; blank lines are
// skipped):
//   site    the draw-list site, HOST[:PORT] as --site takes it
//   proxy   the HTTP proxy, as --proxy takes it; an empty value connects directly
//   folder  the record file's folder, an absolute path
// A section header is not needed; the keys may stand under [kl8-export] and under no other
// section. Each key may be given once.
//
// The file is at most MAX_SETTINGS_BYTES (without its byte order mark); its lines end in LF,
// CR LF or CR alone. It is UTF-8, with or without a byte order mark, or code page 936 (GBK),
// decided line by line: a line whose bytes are not well-formed UTF-8 is read as code page 936.
// Values are kept in UTF-8.
//
// What is refused, naming the file and the line (counted from 1): a line that is not
// "key = value" or a section header, an unknown key, a key under another section, a key given
// twice, a site that is not a usable address (web/site_address.h), a proxy that cannot be used
// (web/proxy_choice.h), a folder that is not an absolute path, an empty site or folder, a zero
// byte, a control character in a value (C0, DEL, C1). A larger file is refused whole, naming
// the file, and is not read past the limit.
//
// Where the file is (settings_path): the file KL8_SETTINGS names when it is set and not empty;
// else, for an installed program (record/record_home.h), the user's configuration directory
// (Linux: $XDG_CONFIG_HOME/kl8-export/config, ~/.config/kl8-export/config when that variable is
// unset or not absolute; Windows: %APPDATA%\kl8-export\kl8-export.ini); else kl8-export.ini
// beside the executable.
//
// Which value a run takes: the command line, then the environment (KL8_SITE; the proxy
// variables, web/proxy_choice.h), then the file, then the default (DEFAULT_SITE_HOST, a direct
// connection, the record file's default folder).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "record/record_home.h"

namespace kl8 {

inline constexpr std::size_t MAX_SETTINGS_BYTES = 64 * 1024;

// The section the keys may stand under.
inline constexpr const char SETTINGS_SECTION[] = "kl8-export";

// A value of the file, UTF-8, and its line.
struct SettingsEntry {
    std::string value;
    int line = 0;
};

struct SettingsFile {
    std::filesystem::path path;
    bool exists = false;
    std::optional<SettingsEntry> site;
    std::optional<SettingsEntry> proxy;  // the value as given; empty: a direct connection
    std::optional<SettingsEntry> folder;
    // For people: "PATH:LINE: what is wrong" for the first bad line, or "PATH: ..." when the
    // file cannot be read; empty when the file is usable (or missing). With a problem the
    // values are not to be used.
    std::string problem;
};

// The file's bytes as read from path (which only names it in messages).
SettingsFile parse_settings(std::string_view bytes, const std::filesystem::path& path);

// Reads the file at path: exists is false, without a problem, when there is no such file.
SettingsFile read_settings(const std::filesystem::path& path);

// getenv, for the process; tests give their own.
using SettingsEnvironment = std::function<const char*(const char* name)>;

// The process's environment variable name in UTF-8 (on Windows read from the wide
// environment, so that a profile folder with Chinese characters survives), nullptr when unset.
// The text stays valid until the variable is read again on the same thread.
const char* process_variable(const char* name);

// The settings file's place for a program in exe_directory, installed or not (see above).
std::filesystem::path settings_path(const SettingsEnvironment& environment,
                                    const std::filesystem::path& exe_directory, bool installed);
// The same for this process.
std::filesystem::path settings_path();

// The installed program's settings file (one file per platform); empty when the directory it
// goes into is unknown (no absolute HOME, XDG_CONFIG_HOME or APPDATA).
std::filesystem::path installed_settings_path(const SettingsEnvironment& environment);

// The platform's example of a full path for the template's folder line, and its line ends
// ("\r\n" on Windows, for Notepad's older versions): one file per platform.
const char* settings_folder_example();
std::string with_system_line_ends(std::string text);

// The file a user starts from: every key, commented out, each with a line saying what it does.
// UTF-8, in the system's line ends.
std::string settings_template();

enum class TemplateWrite { created, existed, failed };
// Writes settings_template() to path when no file is there (the folders above it made as
// needed); an existing file is never touched. problem: the reason, when it failed.
TemplateWrite write_settings_template(const std::filesystem::path& path, std::string& problem);

struct HarvestSummary;

// Whether a run's days failed without reaching the site or the proxy: the chain stopped early
// for it, or every day fetched failed so (a wrong address in the settings, most often).
bool site_unreachable(const HarvestSummary& summary);

// For people, after site_unreachable: the settings file to edit for the site and the proxy,
// without "kl8-export: " or a line end. Writes the template there when no file exists (and
// says so); an existing file is left as it is.
std::string settings_file_advice(const std::filesystem::path& path);

// One effective value and where it came from: "--site", "KL8_SITE", "http_proxy", ...,
// "file PATH:LINE", or "default".
struct Setting {
    std::string value;
    std::string origin;
};

// What the command line gave (nullopt: not given).
struct GivenSettings {
    std::optional<std::string> site;
    std::optional<std::string> proxy;
};

struct RunSettings {
    SettingsFile file;
    Setting site;    // HOST[:PORT]
    Setting proxy;   // the transfer layer's form; empty value: a direct connection
    Setting folder;  // the record file's folder
    // The bypass variable (no_proxy, NO_PROXY) that sent the requests direct, if one did.
    std::string proxy_bypass;
    // For people: the first value that cannot be used, naming where it came from (the file's
    // problem, a bad --site or KL8_SITE, a bad proxy); empty when all can.
    std::string problem;
};

// The values a run uses. default_folder: the record file's folder without a setting
// (record_home()).
RunSettings resolve_settings(const GivenSettings& given, const SettingsEnvironment& environment,
                             SettingsFile file, const std::filesystem::path& default_folder);

}  // namespace kl8
