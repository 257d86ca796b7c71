/*
 * Tests how the program chooses the directory for its record file. On POSIX, data_home_directory
 * turns an XDG-style variable and a home directory into a kl8-export folder. is_installed_layout
 * treats a tree as installed only when a regular file sits at the marker path, looked up from the
 * bin directory. record_home_for sends an installed program to that data folder, creating it or
 * filling problem with a message, and sends a program without the marker to its own folder.
 * installed_program_folder builds the marker both platform tests need, and ScopedVariable restores
 * the environment so cases don't leak into each other.
 */
#include "record/record_home.h"

#include <gtest/gtest.h>

#ifdef _WIN32
// windows.h before the headers that build on it.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on
#else
#include <cstdlib>
#endif

#include <optional>
#include <string>

#include "record/record_file.h"
#include "record/record_io.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

#ifndef _WIN32
// The XDG data directory and the marker of an installed tree are POSIX's.
TEST(RecordHomeTest, DataHomeFollowsTheVariableThenTheHomeDirectory) {
    // A null pointer stands for an unset variable, and an empty expected path means no directory
    // can be chosen.
    struct Case {
        const char* xdg_data_home;
        const char* home;
        std::filesystem::path expected;
        const char* why;
    };
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data/kl8-export", "the variable wins over the home directory"},
        {"/x/data/", "/home/u", "/x/data/kl8-export", "a trailing slash adds no empty part"},
        {nullptr, "/home/u", "/home/u/.local/share/kl8-export", "unset: the default under home"},
        {"", "/home/u", "/home/u/.local/share/kl8-export", "empty counts as unset"},
        {"data", "/home/u", "/home/u/.local/share/kl8-export",
         "a relative value is ignored, as the convention says"},
        {"/数据", "/home/u", "/数据/kl8-export", "a UTF-8 name is kept as it is"},
        {nullptr, "relative", "", "no absolute directory at all: none"},
        {nullptr, nullptr, "", "neither given: none"},
        {"/x", nullptr, "/x/kl8-export", "the variable alone is enough"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both sides are lexically normalized before comparing, so only the location counts, not
        // its spelling. An empty result must stay empty to match the cases that expect none.
        EXPECT_EQ(data_home_directory(c.xdg_data_home, c.home).lexically_normal(),
                  c.expected.lexically_normal());
    }
}

TEST(RecordHomeTest, AnInstalledTreeIsKnownByItsMarkerBesideBin) {
    test::TempDir root("installed");
    // Only bin exists, with no share tree beside it.
    std::filesystem::create_directories(root / "usr/bin");
    EXPECT_FALSE(is_installed_layout(root / "usr/bin")) << "no marker yet";
    // A directory at the marker's exact path, to show that the name alone is not enough.
    std::filesystem::create_directories(root / "usr/share/kl8-export/installed");
    EXPECT_FALSE(is_installed_layout(root / "usr/bin")) << "a directory is not the marker";
    // The empty directory is removed so a regular file can take its place.
    std::filesystem::remove(root / "usr/share/kl8-export/installed");
    // ASSERT, since the checks that follow mean nothing unless the marker file exists.
    ASSERT_TRUE(test::write_file(root / "usr/share/kl8-export/installed", "marker\n"));
    EXPECT_TRUE(is_installed_layout(root / "usr/bin"));
    // The tree's parent must fail, so the marker is found relative to the bin directory and not to
    // any ancestor.
    EXPECT_FALSE(is_installed_layout(root / "usr")) << "only from the bin directory";
}
#endif

// A program folder holding the installer's marker (bin/ beside share/ on POSIX systems).
std::filesystem::path installed_program_folder(const test::TempDir& root) {
#ifdef _WIN32
    // On Windows the marker is looked up from the program folder itself.
    const std::filesystem::path program = root.path();
#else
    const std::filesystem::path program = root / "bin";
#endif
    // Normalizing removes any ".." steps before parent_path is taken, so create_directories gets a
    // plain path.
    const std::filesystem::path marker = (program / INSTALLED_MARKER).lexically_normal();
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(marker.parent_path());
    EXPECT_TRUE(test::write_file(marker, "")) << "an empty marker is a marker";
    // The folder is returned, not the marker, because record_home_for takes the program's
    // location.
    return program;
}

#ifdef _WIN32
TEST(RecordHomeTest, AnInstalledProgramKeepsTheFileInTheLocalApplicationDataFolder) {
    test::TempDir root("installed");
    const std::filesystem::path program = installed_program_folder(root);
    wchar_t* folder = nullptr;
    // The shell allocates the folder string; it is copied into a path and then released with
    // CoTaskMemFree.
    ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)));
    const std::filesystem::path expected = std::filesystem::path(folder) / "kl8-export";
    CoTaskMemFree(folder);

    const RecordHome home = record_home_for(program);
    EXPECT_TRUE(home.problem.empty()) << home.problem;
    EXPECT_TRUE(home.in_data_home);
    EXPECT_EQ(home.directory, expected);
    // record_home_for must create the folder when it is missing, not just name it.
    EXPECT_TRUE(std::filesystem::is_directory(expected)) << "made when missing";
    EXPECT_EQ(default_record_path(home).parent_path(), expected);

    // On Windows program equals root, so this deletes the marker that installed_program_folder
    // wrote.
    std::filesystem::remove(root / INSTALLED_MARKER);
    const RecordHome portable = record_home_for(program);
    EXPECT_FALSE(portable.in_data_home) << "without the marker the program is portable";
    EXPECT_EQ(portable.directory, program);
}
#else
// Sets an environment variable for the scope, putting the old value back.
class ScopedVariable {
   public:
    // The old value is copied into a std::string before setenv runs, because setenv may invalidate
    // the pointer getenv returned.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        // A variable that was unset is removed rather than set to empty, which keeps the "unset"
        // state distinct.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Copies are deleted so a single change is never restored twice.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

   private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(RecordHomeTest, AnInstalledProgramKeepsTheFileInTheDataDirectoryOrNamesWhyItCannot) {
    test::TempDir root("installed");
    const std::filesystem::path program = installed_program_folder(root);
    {
        const ScopedVariable data("XDG_DATA_HOME", (root / "data").string());
        const RecordHome home = record_home_for(program);
        EXPECT_TRUE(home.problem.empty()) << home.problem;
        EXPECT_TRUE(home.in_data_home);
        EXPECT_EQ(home.directory, root / "data" / "kl8-export");
        EXPECT_TRUE(std::filesystem::is_directory(root / "data" / "kl8-export"))
            << "made with the directory above it";
    }
    {
        // A regular file used as the data home, so creating kl8-export beneath it must fail.
        ASSERT_TRUE(test::write_file(root / "a-file", "x"));
        const ScopedVariable data("XDG_DATA_HOME", (root / "a-file").string());
        const RecordHome home = record_home_for(program);
        // The choice of home stands even on failure; the message names the target path and points
        // to --out.
        EXPECT_TRUE(home.in_data_home);
        EXPECT_NE(home.problem.find((root / "a-file" / "kl8-export").string()), std::string::npos)
            << home.problem;
        EXPECT_NE(home.problem.find("--out"), std::string::npos) << home.problem;
    }
    {
        // A file where the program's own directory should be.
        std::filesystem::create_directories(root / "data2");
        // Here a file occupies kl8-export itself. The message must give that path and the reason
        // "Not a directory", which comes from the platform's error text.
        ASSERT_TRUE(test::write_file(root / "data2" / "kl8-export", "x"));
        const ScopedVariable data("XDG_DATA_HOME", (root / "data2").string());
        const RecordHome home = record_home_for(program);
        EXPECT_NE(home.problem.find((root / "data2" / "kl8-export").string() +
                                    " for the record file: Not a directory"),
                  std::string::npos)
            << home.problem;
    }
}
#endif

// The test binary has no marker beside it, so both record_home and default_record_path fall back
// to run_directory.
TEST(RecordHomeTest, AProgramRunFromItsBuildFolderKeepsTheFileBesideItself) {
    const RecordHome home = record_home();
    EXPECT_FALSE(home.in_data_home);
    EXPECT_EQ(home.directory, run_directory());
    EXPECT_EQ(default_record_path().parent_path(), run_directory());
}

}  // namespace
}  // namespace kl8
