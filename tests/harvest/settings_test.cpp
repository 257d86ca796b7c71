/*
 * Exercises the settings file from raw bytes to a resolved run. parse_settings turns bytes and a
 * display name into a SettingsFile whose entries carry a value and the line it came from.
 * read_settings adds the file-system side: a missing file, something that is not a regular file,
 * and the size cap. settings_path picks where the file lives from an injected environment lookup
 * and the installed flag. resolve_settings merges the command line, environment, file and default
 * into RunSettings, and records each value's origin.
 */
#include "harvest/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "foundation/file_path.h"
#include "harvest/harvest_runner.h"
#include "record/record_io.h"
#include "tests/support/temp_files.h"
#ifndef _WIN32
#include "tests/support/unwritable_folder.h"
#endif
#include "web/draw_site.h"

namespace kl8 {
namespace {

#ifdef _WIN32
// "D:\彩票" in UTF-8 and in code page 936.
constexpr const char FOLDER_UTF8[] = "D:\\\xE5\xBD\xA9\xE7\xA5\xA8";
// The tests expect parse_settings to turn these bytes back into exactly FOLDER_UTF8.
constexpr const char FOLDER_GBK[] = "D:\\\xB2\xCA\xC6\xB1";
// Written with the platform's own separator, so it is relative on either platform and must be
// refused as a folder.
constexpr const char RELATIVE_FOLDER[] = "lottery\\draws";
#else
// "/srv/彩票" in UTF-8 and in code page 936.
constexpr const char FOLDER_UTF8[] = "/srv/\xE5\xBD\xA9\xE7\xA5\xA8";
constexpr const char FOLDER_GBK[] = "/srv/\xB2\xCA\xC6\xB1";
constexpr const char RELATIVE_FOLDER[] = "lottery/draws";
#endif

// Each optional holds the entry() text "value@line", and nullopt means the key stays unset.
struct Expected {
    std::optional<std::string> site;
    std::optional<std::string> proxy;
    std::optional<std::string> folder;
    std::string problem;  // a part of the problem; empty: none
};

struct Case {
    std::string bytes;
    Expected expected;
    const char* why;
};

std::string entry(const std::optional<SettingsEntry>& e) {
    return e ? e->value + "@" + std::to_string(e->line) : "-";
}
// This overload is for Expected's plain strings, which already carry the "@line" suffix.
std::string entry(const std::optional<std::string>& e) { return e ? *e : "-"; }

TEST(SettingsFile, ReadsEachKeyCommentsSectionsAndEncodings) {
    const std::string folder = FOLDER_UTF8;
    const std::string gbk_folder = FOLDER_GBK;
    // Line numbers count comment and blank lines too: "draws.example.com@5" sits after four such
    // lines. Whenever a problem is reported, all three entries are expected to be empty, even
    // those from good lines.
    const Case cases[] = {
        {"", {}, "an empty file sets nothing"},
        {"site = 10.0.0.5:80\n", {"10.0.0.5:80@1", {}, {}, ""}, "the site"},
        {"proxy = http://u:pw@127.0.0.1:3128/\n",
         {{}, "http://u:pw@127.0.0.1:3128/@1", {}, ""},
         "the proxy as --proxy takes it"},
        {"proxy =\n", {{}, "@1", {}, ""}, "an empty proxy: a direct connection"},
        {"folder = " + folder + "\n", {{}, {}, folder + "@1", ""}, "the folder, UTF-8"},
        {"# comment\n; another\n\n   \nsite=draws.example.com\r\n\r\n  proxy = [::1]:8080\t\n",
         {"draws.example.com@5", "[::1]:8080@7", {}, ""},
         "comments, blank lines, CR LF, spaces and tabs around a line"},
        {"site = 127.0.0.1 ; the test's\n",
         {{}, {}, {}, "settings.ini:1) is not a usable address"},
         "a comment takes a whole line: \" ;\" after a value is part of it"},
        {"site: 127.0.0.1\n",
         {{}, {}, {}, "settings.ini:1: the line is neither"},
         "\"key: value\""},
        {"[kl8-export]\nsite = 127.0.0.1\n", {"127.0.0.1@2", {}, {}, ""}, "the program's section"},
        {"\xEF\xBB\xBFsite = 127.0.0.1:1\nfolder = " + folder + "\n",
         {"127.0.0.1:1@1", {}, folder + "@2", ""},
         "UTF-8 with a byte order mark"},
        {"# \xB2\xCA\xC6\xB1\nfolder = " + gbk_folder + "\r\n",
         {{}, {}, folder + "@2", ""},
         "code page 936 (GBK): the folder comes out in UTF-8"},
        {"site = 127.0.0.1\nthis is no setting\n",
         {{}, {}, {}, "settings.ini:2: the line is neither"},
         "a line without '='"},
        {"[kl8-export\nsite = 127.0.0.1\n", {{}, {}, {}, "settings.ini:1:"}, "a broken header"},
        {"site = 127.0.0.1\ncolour = red\n",
         {{}, {}, {}, "settings.ini:2: unknown key 'colour'"},
         "an unknown key, which also drops the good values"},
        {"[other]\nsite = 127.0.0.1\n",
         {{}, {}, {}, "settings.ini:2: the key 'site' stands in the section [other]"},
         "another section"},
        {"site = 127.0.0.1\nsite = 127.0.0.2\n",
         {{}, {}, {}, "settings.ini:2: 'site' is given a second time (first on line 1)"},
         "a key twice"},
        {"[kl8-export]\nsite = 127.0.0.1\n[other]\n[kl8-export]\nproxy = 127.0.0.1:8080\n",
         {"127.0.0.1@2", "127.0.0.1:8080@5", {}, ""},
         "an empty other section, then the program's again"},
        {"[kl8-export]\n[other]\nsite = 127.0.0.1\n",
         {{}, {}, {}, "settings.ini:3: the key 'site' stands in the section [other]"},
         "the section that counts is the last header's"},
        {"\n\nsite = http://127.0.0.1/\n",
         {{}, {}, {}, "settings.ini:3) is not a usable address"},
         "a site that is not HOST[:PORT]"},
        {"site =\n", {{}, {}, {}, "settings.ini:1: site has no value"}, "an empty site"},
        {"proxy = socks5://127.0.0.1:1080\n",
         {{}, {}, {}, "(settings.ini:1) is not an HTTP proxy"},
         "a proxy of another scheme"},
        {"proxy = 127.0.0.1:\n",
         {{}, {}, {}, "(settings.ini:1) is not a usable address"},
         "a proxy without its port"},
        {std::string("folder = ") + RELATIVE_FOLDER + "\n",
         {{}, {}, {}, "settings.ini:1: the folder 'lottery"},
         "a folder that is not absolute"},
        {"folder =\n", {{}, {}, {}, "settings.ini:1: the folder '' is not"}, "an empty folder"},
        {"# " + std::string(3000, 'x') + "\nsite = 127.0.0.1\n",
         {"127.0.0.1@2", {}, {}, ""},
         "a long comment"},
        {"=127.0.0.1\n", {{}, {}, {}, "settings.ini:1: the line is neither"}, "no key"},
        {std::string("site = 127.0.0.1\nproxy = 1\0x\n", 28),
         {{}, {}, {}, "settings.ini:2: the line holds a zero byte"},
         "a zero byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const SettingsFile file = parse_settings(c.bytes, "settings.ini");
        // Bytes were handed over, so the file always counts as existing here.
        EXPECT_TRUE(file.exists);
        if (c.expected.problem.empty()) {
            EXPECT_EQ(file.problem, "");
        } else {
            // Only a fragment of the message is required, and the full text is printed when it is
            // missing.
            EXPECT_NE(file.problem.find(c.expected.problem), std::string::npos) << file.problem;
        }
        EXPECT_EQ(entry(file.site), entry(c.expected.site));
        EXPECT_EQ(entry(file.proxy), entry(c.expected.proxy));
        EXPECT_EQ(entry(file.folder), entry(c.expected.folder));
    }
}

TEST(SettingsFile, LineEndsEncodingsPerLineAndControlCharacters) {
    const std::string folder = FOLDER_UTF8;
    const std::string gbk_folder = FOLDER_GBK;
    const std::string three = "site = 127.0.0.1\nproxy = 127.0.0.1:3128\nfolder = " + folder;
    // Replaces each LF with the given end. The next search starts at at + end.size(), so the LF of
    // an inserted CR LF is not found and replaced again: with "\r\n" inserted at 16, the search
    // resumes at 18.
    auto with_ends = [&](const std::string& end) {
        std::string text = three + "\n";
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + end.size()))
            text.replace(at, 1, end);
        return text;
    };
    const Expected all_three{"127.0.0.1@1", "127.0.0.1:3128@2", folder + "@3", ""};
    const Case cases[] = {
        {with_ends("\n"), all_three, "LF"},
        {with_ends("\r\n"), all_three, "CR LF"},
        {with_ends("\r"), all_three, "CR alone (once every key went into the first value)"},
        {"site = 127.0.0.1\r\nproxy = 127.0.0.1:3128\rfolder = " + folder + "\n", all_three,
         "the three mixed"},
        {"\r\r\nsite = 127.0.0.1\r", {"127.0.0.1@3", {}, {}, ""}, "a CR, then CR LF: two lines"},
        {three, all_three, "no end after the last line"},
        {"# \xE5\xBD\xA9\xE7\xA5\xA8 (UTF-8)\nfolder = " + gbk_folder + "\n",
         {{}, {}, folder + "@2", ""},
         "a GBK line after a UTF-8 one"},
        {"folder = " + gbk_folder + "\n# \xE5\xBD\xA9\xE7\xA5\xA8\nsite = 127.0.0.1\n",
         {"127.0.0.1@3", {}, folder + "@1", ""},
         "a UTF-8 line after a GBK one"},
        {"# \xB2\xCA\nfolder = " + folder + "\n",
         {{}, {}, folder + "@2", ""},
         "one GBK byte pair in a comment leaves the UTF-8 value as it is"},
        {"site = 127.0.0.1\nfolder = /srv/a\x01"
         "b\n",
         {{}, {}, {}, "settings.ini:2: the value of 'folder' holds the control character 0x01"},
         "a C0 control character"},
        {"folder = /srv/a\tb\n",
         {{}, {}, {}, "settings.ini:1: the value of 'folder' holds the control character 0x09"},
         "a tab inside a value"},
        {"proxy = 127.0.0.1:3128\x7F\n",
         {{}, {}, {}, "settings.ini:1: the value of 'proxy' holds the control character 0x7F"},
         "DEL"},
        {"folder = /srv/a\xC2\x85\n",
         {{}, {}, {}, "settings.ini:1: the value of 'folder' holds the control character 0x85"},
         "a C1 control character (U+0085) in UTF-8"},
        {"folder = /srv/a\x1B[31m\n",
         {{}, {}, {}, "the control character 0x1B"},
         "an escape sequence"},
        {"site =\t127.0.0.1\t\n",
         {"127.0.0.1@1", {}, {}, ""},
         "tabs around a value are no part of it"},
    };
    // The same checks as the first table, without the exists check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const SettingsFile file = parse_settings(c.bytes, "settings.ini");
        if (c.expected.problem.empty()) {
            EXPECT_EQ(file.problem, "");
        } else {
            EXPECT_NE(file.problem.find(c.expected.problem), std::string::npos) << file.problem;
        }
        EXPECT_EQ(entry(file.site), entry(c.expected.site));
        EXPECT_EQ(entry(file.proxy), entry(c.expected.proxy));
        EXPECT_EQ(entry(file.folder), entry(c.expected.folder));
    }
}

TEST(SettingsFile, AtMost64KiBAndNotReadPastThat) {
    const test::TempDir dir;
    // 2 bytes of "# ", 98 'x' and one LF make 101 bytes.
    const std::string line = "# " + std::string(98, 'x') + "\n";  // 101 bytes
    std::string full;
    while (full.size() + line.size() <= MAX_SETTINGS_BYTES) full += line;
    full += std::string(MAX_SETTINGS_BYTES - full.size() - 17, '#') + "\nsite = 127.0.0.1";
    ASSERT_EQ(full.size(), MAX_SETTINGS_BYTES);
    struct SizeCase {
        std::string bytes;
        std::optional<std::uintmax_t> sparse_size;  // made sparse to this size afterwards
        bool refused;
        const char* why;
    };
    const SizeCase cases[] = {
        {full, {}, false, "exactly 64 KiB"},
        {"\xEF\xBB\xBF" + full, {}, false, "64 KiB after a byte order mark"},
        {full + "\n", {}, true, "one byte more"},
        {"site = 127.0.0.1\n", std::uintmax_t{3} << 30, true, "a sparse file of 3 GiB"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.why);
        const std::filesystem::path path = test::file_with(dir.path() / "big.ini", c.bytes);
        if (c.sparse_size) {
            std::error_code ec;
            std::filesystem::resize_file(path, *c.sparse_size, ec);
            // Some file systems cannot grow a file this way, and then the case cannot be run.
            if (ec) GTEST_SKIP() << "no sparse file here: " << ec.message();
        }
        const SettingsFile file = read_settings(path);
        EXPECT_TRUE(file.exists);
        if (c.refused) {
            EXPECT_EQ(file.problem,
                      path_to_utf8(path) + ": the settings file is larger than 64 KiB");
            EXPECT_FALSE(file.site);
        } else {
            EXPECT_EQ(file.problem, "");
            EXPECT_EQ(entry(file.site),
                      "127.0.0.1@" + std::to_string(MAX_SETTINGS_BYTES / 101 + 2));
        }
    }
}

TEST(SettingsFile, MissingUnreadableAndTemplate) {
    const test::TempDir dir;
    // A missing file is not a problem: it only sets exists to false.
    const SettingsFile missing = read_settings(dir.path() / "kl8-export.ini");
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.problem, "");
    EXPECT_FALSE(missing.site || missing.proxy || missing.folder);

    // A directory exists but cannot be read as settings.
    const SettingsFile folder = read_settings(dir.path());
    EXPECT_TRUE(folder.exists);
    EXPECT_NE(folder.problem.find("not a regular file"), std::string::npos) << folder.problem;

    // The template sets nothing and is read without a problem; it is written only where no
    // file is, never over one.
    const std::filesystem::path made = dir.path() / "new" / "folder" / "kl8-export.ini";
    std::string problem;
    // The parent folders "new/folder" do not exist beforehand, so writing the template also
    // creates them.
    ASSERT_EQ(write_settings_template(made, problem), TemplateWrite::created) << problem;
    const SettingsFile read = read_settings(made);
    EXPECT_EQ(read.problem, "");
    EXPECT_FALSE(read.site || read.proxy || read.folder);
    for (const char* key : {"#site = ", "#proxy = ", "#folder = ", "[kl8-export]"}) {
        EXPECT_NE(settings_template().find(key), std::string::npos) << key;
    }
    { std::ofstream(made, std::ios::binary) << "site = 127.0.0.1\n"; }
    EXPECT_EQ(write_settings_template(made, problem), TemplateWrite::existed);
    std::ifstream in(made, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "site = 127.0.0.1\n");
}

#ifndef _WIN32
// The template that cannot be made gives the system's reason for it: in a folder that refuses
// new files, the reason the file could not be created, not the one of a later look for it.
TEST(SettingsFile, TemplateInAFolderThatRefusesNewFilesGivesTheSystemsReason) {
    const test::TempDir dir;
    const std::filesystem::path folder = dir.path() / "read-only";
    std::filesystem::create_directory(folder);
    const test::UnwritableFolder unwritable(folder);
    if (!unwritable.ok()) GTEST_SKIP() << unwritable.why();
    // What the system says when a file is created there, asked the same way.
    std::string expected;
    {
        // "wbx" asks for an exclusive create in a folder that refuses new files, so the probe must
        // fail and leave the system's error text to compare.
        const StdioFile probe = open_stdio_file(folder / "probe", "wbx");
        ASSERT_FALSE(probe);
        expected = system_error_text();
    }
    const std::filesystem::path path = folder / "kl8-export.ini";
    std::string problem;
    EXPECT_EQ(write_settings_template(path, problem), TemplateWrite::failed);
    // The problem is "cannot create <path>: " followed by that same system text.
    EXPECT_EQ(problem, "cannot create " + path.string() + ": " + expected);
    // A message from a later existence check of the file would read "No such file" instead of the
    // reason the create failed.
    EXPECT_EQ(problem.find("No such file"), std::string::npos) << problem;
    // The advice shown for the settings file carries the same reason.
    EXPECT_NE(settings_file_advice(path).find(expected), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));
}
#endif

// An environment of the test's own.
struct Environment {
    std::map<std::string, std::string> values;
    // The returned callable captures this, so the Environment must outlive it. It gives nullptr
    // for an unset name and the stored text otherwise, so "" stays distinct from unset.
    SettingsEnvironment lookup() const {
        return [this](const char* name) -> const char* {
            const auto found = values.find(name);
            return found == values.end() ? nullptr : found->second.c_str();
        };
    }
};

TEST(SettingsFile, PlaceByLayoutAndKl8Settings) {
    // The program's folder, with a non-ASCII name taken through UTF-8.
    const std::filesystem::path exe = path_from_utf8(FOLDER_UTF8);
    Environment env;
    // Not installed: the file sits beside the program as kl8-export.ini.
    EXPECT_EQ(settings_path(env.lookup(), exe, false), exe / "kl8-export.ini");
#ifdef _WIN32
    env.values["APPDATA"] = "C:\\Users\\u\\AppData\\Roaming";
    EXPECT_EQ(settings_path(env.lookup(), exe, true),
              path_from_utf8("C:\\Users\\u\\AppData\\Roaming\\kl8-export\\kl8-export.ini"));
#else
    env.values["HOME"] = "/home/u";
    // Installed on POSIX: with no XDG_CONFIG_HOME, the file goes under HOME/.config.
    EXPECT_EQ(settings_path(env.lookup(), exe, true), "/home/u/.config/kl8-export/config");
    env.values["XDG_CONFIG_HOME"] = "relative";
    // A relative XDG_CONFIG_HOME is ignored as if unset.
    EXPECT_EQ(settings_path(env.lookup(), exe, true), "/home/u/.config/kl8-export/config");
    env.values["XDG_CONFIG_HOME"] = "/cfg";
    EXPECT_EQ(settings_path(env.lookup(), exe, true), "/cfg/kl8-export/config");
#endif
    // Not installed, the place beside the program holds whatever the environment says.
    EXPECT_EQ(settings_path(env.lookup(), exe, false), exe / "kl8-export.ini");
    // KL8_SETTINGS is taken as given, even when relative, and overrides both layouts.
    env.values["KL8_SETTINGS"] = "other.ini";
    EXPECT_EQ(settings_path(env.lookup(), exe, true), "other.ini");
    EXPECT_EQ(settings_path(env.lookup(), exe, false), "other.ini");
    // An empty KL8_SITE-style value counts as unset, so the default place comes back.
    env.values["KL8_SETTINGS"] = "";
    EXPECT_EQ(settings_path(env.lookup(), exe, false), exe / "kl8-export.ini");
}

TEST(SettingsFile, CommandLineThenEnvironmentThenFileThenDefault) {
    const std::string folder = FOLDER_UTF8;
    const SettingsFile file = parse_settings(
        "site = 10.0.0.5:80\nproxy = 127.0.0.1:3128\nfolder = " + folder + "\n", "s.ini");
    ASSERT_EQ(file.problem, "");
    const std::filesystem::path default_folder = "default-folder";
    struct OrderCase {
        GivenSettings given;
        std::map<std::string, std::string> environment;
        bool with_file;
        // Each Setting pairs a value with its origin: "--site" or "--proxy", a variable's name,
        // "file NAME:LINE" or "default".
        Setting site, proxy;
        const char* why;
    };
    const OrderCase cases[] = {
        {{},
         {},
         true,
         {"10.0.0.5:80", "file s.ini:1"},
         {"127.0.0.1:3128", "file s.ini:2"},
         "the file's values"},
        {{}, {}, false, {DEFAULT_SITE_HOST, "default"}, {"", "default"}, "no file: the defaults"},
        {{},
         {{"KL8_SITE", "10.1.1.1"}, {"http_proxy", "http://10.2.2.2:8080/"}},
         true,
         {"10.1.1.1", "KL8_SITE"},
         {"10.2.2.2:8080", "http_proxy"},
         "the environment wins over the file"},
        {{"10.9.9.9:81", ""},
         {{"KL8_SITE", "10.1.1.1"}, {"http_proxy", "10.2.2.2:8080"}},
         true,
         {"10.9.9.9:81", "--site"},
         {"", "--proxy"},
         "the command line wins over both; --proxy '' connects directly"},
        {{},
         {{"no_proxy", "10.0.0.5"}},
         true,
         {"10.0.0.5:80", "file s.ini:1"},
         {"", "no_proxy"},
         "no_proxy sends the site direct past the file's proxy"},
        {{},
         {{"KL8_SITE", ""}},
         true,
         {"10.0.0.5:80", "file s.ini:1"},
         {"127.0.0.1:3128", "file s.ini:2"},
         "an empty KL8_SITE counts as unset"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.why);
        Environment env{c.environment};
        const RunSettings run = resolve_settings(
            c.given, env.lookup(), c.with_file ? file : SettingsFile{}, default_folder);
        EXPECT_EQ(run.problem, "");
        EXPECT_EQ(run.site.value, c.site.value);
        EXPECT_EQ(run.site.origin, c.site.origin);
        EXPECT_EQ(run.proxy.value, c.proxy.value);
        EXPECT_EQ(run.proxy.origin, c.proxy.origin);
        EXPECT_EQ(run.folder.value, c.with_file ? folder : path_to_utf8(default_folder));
        EXPECT_EQ(run.folder.origin, c.with_file ? "file s.ini:3" : "default");
    }
    // A bad line is the problem whatever the command line gives; so is a bad KL8_SITE.
    Environment env{{{"KL8_SITE", "bad site"}}};
    EXPECT_NE(resolve_settings({}, env.lookup(), parse_settings("x\n", "s.ini"), {})
                  .problem.find("s.ini:1:"),
              std::string::npos);
    // A KL8_SITE that is not a usable address is a problem naming the variable, even when the file
    // is good.
    EXPECT_NE(resolve_settings({}, env.lookup(), file, {}).problem.find("KL8_SITE"),
              std::string::npos);
}

// Reports unreachable when the harvest ended early for that reason, or when every day done failed
// to connect: 2 days done with 2 could_not_connect failures is true, while 3 days done means one
// succeeded.
TEST(SettingsFile, SiteUnreachable) {
    HarvestSummary summary;
    EXPECT_FALSE(site_unreachable(summary));
    summary.early_end = EarlyEnd::unreachable;
    EXPECT_TRUE(site_unreachable(summary));
    summary.early_end = EarlyEnd::none;
    summary.days_done = 2;
    summary.failed_days = {Text("2024/1/1"), Text("2024/1/2")};
    DayFailure refused;
    refused.outcome = FetchOutcome::could_not_connect;
    summary.failure_causes = {{refused, 2}};
    EXPECT_TRUE(site_unreachable(summary)) << "every day failed to connect";
    summary.days_done = 3;
    EXPECT_FALSE(site_unreachable(summary)) << "one day came";
}

}  // namespace
}  // namespace kl8
