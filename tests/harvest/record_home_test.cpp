/*
 * Checks where the record file lives. data_home_directory takes the data-home variable and the
 * home directory as plain arguments, so a table drives every combination without touching the
 * process environment. is_installed_layout is probed against a real temporary tree that is built
 * up step by step. record_home and default_record_path are checked for a test binary run from its
 * build folder.
 */
#include "harvest/record_home.h"

#include <gtest/gtest.h>

#include "harvest/record_file.h"
#include "harvest/record_io.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

TEST(RecordHomeTest, DataHomeFollowsTheVariableThenTheHomeDirectory) {
    // nullptr stands for an unset variable, which differs from "". An empty expected path means
    // that no directory can be chosen.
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
        // Both sides are lexically normalised, so "/x/data/" and "/x/data" lead to the same
        // expected "/x/data/kl8-export".
        EXPECT_EQ(data_home_directory(c.xdg_data_home, c.home).lexically_normal(),
                  c.expected.lexically_normal());
    }
}

TEST(RecordHomeTest, AnInstalledTreeIsKnownByItsMarkerBesideBin) {
    test::TempDir root("installed");
    std::filesystem::create_directories(root / "usr/bin");
    // The marker is looked for at ../share/kl8-export/installed relative to the bin directory, and
    // the bin directory alone does not count.
    EXPECT_FALSE(is_installed_layout(root / "usr/bin")) << "no marker yet";
    std::filesystem::create_directories(root / "usr/share/kl8-export/installed");
    EXPECT_FALSE(is_installed_layout(root / "usr/bin")) << "a directory is not the marker";
    // The directory is removed first, so that a regular file can be written at the same path.
    std::filesystem::remove(root / "usr/share/kl8-export/installed");
    ASSERT_TRUE(test::write_file(root / "usr/share/kl8-export/installed", "marker\n"));
    EXPECT_TRUE(is_installed_layout(root / "usr/bin"));
    // Asked from "usr" instead of "usr/bin", the relative marker path points elsewhere, so the
    // same tree is not recognised.
    EXPECT_FALSE(is_installed_layout(root / "usr")) << "only from the bin directory";
}

TEST(RecordHomeTest, AProgramRunFromItsBuildFolderKeepsTheFileBesideItself) {
    const RecordHome home = record_home();
    // The test binary sits in a build folder with no marker beside it, so the home falls back to
    // the run directory and not the data home.
    EXPECT_FALSE(home.in_data_home);
    EXPECT_EQ(home.directory, run_directory());
    EXPECT_EQ(default_record_path().parent_path(), run_directory());
}

}  // namespace
}  // namespace kl8
