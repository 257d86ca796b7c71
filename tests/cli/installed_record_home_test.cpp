// The installed program's record file in the user's data directory, under homes it cannot use:
// the run names the real cause in one line and exits 2 before any request. The program is
// copied into an installed tree of its own (usr/bin with the marker in usr/share/kl8-export)
// and run against kl8-drawsite. A program that is not installed keeps the file beside itself:
// run from a folder it cannot write, it names the folder and what to do.

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/program_folder.h"
#include "tests/support/record_checks.h"
#include "tests/support/site_process.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

namespace fs = std::filesystem;

TEST(InstalledRecordHome, AHomeThatCannotHoldTheFileIsNamedWithItsCause) {
    test::DrawSiteProcess site({"--today", "2014-01-10", "--rows-per-day", "3"});
    ASSERT_TRUE(site.ok()) << site.error();
    test::TempDir dir{"installed"};
    // Another user reads and runs what is in here (the read-only home's case, below).
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path program = dir / "usr" / "bin" / "kl8-export";
    fs::create_directories(program.parent_path());
    fs::copy_file(KL8_EXPORT_PATH, program);
    fs::create_directories(dir / "usr" / "share" / "kl8-export");
    test::file_with(dir / "usr" / "share" / "kl8-export" / "installed", "");
    const fs::path home = dir / "home";
    const fs::path home_file = test::file_with(dir / "home-file", "not a directory\n");
    const fs::path read_only_home = dir / "read-only-home";
    fs::create_directory(read_only_home);
    fs::permissions(read_only_home, fs::perms(0555));
    const fs::path chosen = dir / "chosen.txt";
    const fs::path record_name = u8"彩票信息.txt";

    struct Case {
        std::string home;
        std::vector<std::string> extra_args;
        bool other_user;  // run as a user other than root, whom permissions do not stop
        int code;
        std::string err_has;
        fs::path written;  // the record file the run writes; none when it fails
        const char* why;
    };
    const Case cases[] = {
        {home.string(),
         {},
         false,
         0,
         "kl8-export: record file " + (home / ".local/share/kl8-export" / record_name).string(),
         home / ".local/share/kl8-export" / record_name,
         "an absolute home: the data directory is made and holds the file"},
        {"home",
         {},
         false,
         2,
         "kl8-export: HOME (home) is not an absolute path, so the record file's place under it "
         "is unknown; set HOME to the home directory's full path, or name the file with --out\n",
         {},
         "a relative home, which would depend on the current directory"},
        {"home", {"--out", chosen.string()}, false, 0, "", chosen, "--out needs no home"},
        {home_file.string(),
         {},
         false,
         2,
         "kl8-export: cannot make the directory " + (home_file / ".local").string() +
             " for the record file: Not a directory; name a file elsewhere with --out\n",
         {},
         "a home that is a file"},
        {read_only_home.string(),
         {},
         true,
         2,
         "kl8-export: cannot make the directory " + (read_only_home / ".local").string() +
             " for the record file: Permission denied; name a file elsewhere with --out\n",
         {},
         "a read-only home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> args = {"--from", "2014-01-09",     "--to",          "2014-01-09",
                                         "--site", site.host_port(), "--retry-delay", "20"};
        args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
        // Started in a directory of its own, where a relative HOME would point.
        const fs::path cwd = dir / "cwd";
        fs::create_directories(cwd);
        args.insert(args.begin(), {"--chdir=" + cwd.string(), program.string()});
        std::string runner = "/usr/bin/env";
        if (c.other_user && ::geteuid() == 0) {
            args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", runner});
            runner = "/usr/bin/setpriv";
        }
        test::ChildProcess p(
            runner, args, dir.path(),
            {"HOME=" + c.home, "XDG_DATA_HOME=", "LANG=C", "LC_ALL=C", "LANGUAGE="});
        EXPECT_EQ(p.wait(), c.code) << p.err();
        EXPECT_NE(p.err().find(c.err_has), std::string::npos) << p.err();
        if (c.code != 0) {
            EXPECT_EQ(test::count_lines(p.err()), 1) << p.err();
            EXPECT_EQ(p.out(), "") << "no summary: no day was asked for";
        }
        if (!c.written.empty()) {
            EXPECT_EQ(test::count_lines(test::read_file(c.written)), 3) << c.written;
            fs::remove(c.written);
        }
        // Nothing lands beside the program or under the current directory instead.
        EXPECT_FALSE(fs::exists(program.parent_path() / record_name));
        EXPECT_FALSE(fs::exists(cwd / "home"));
        EXPECT_FALSE(fs::exists(cwd / record_name));
    }
}

// A copy of the program in a folder that refuses new files (as Program Files does, or a
// read-only medium), run as a user whom the folder's mode stops (root is not stopped by modes:
// the run is then another user's, through setpriv).
TEST(ProgramFolderRecord, AFolderTheProgramCannotWriteIsNamedWithWhatToDo) {
    test::DrawSiteProcess site({"--today", "2014-01-10", "--rows-per-day", "3"});
    ASSERT_TRUE(site.ok()) << site.error();
    const test::ProgramFolder folder(KL8_EXPORT_PATH, "read-only-folder");
    fs::copy_file(test::catalog_beside(KL8_EXPORT_PATH), folder.catalog);
    fs::permissions(folder.root.path(), fs::perms(0755));
    const fs::path bin = folder.program.parent_path();
    for (const fs::path& p : {bin / "locale", bin / "locale/zh_CN", folder.catalog.parent_path()})
        fs::permissions(p, fs::perms(0755));
    fs::permissions(folder.catalog, fs::perms(0644));
    fs::permissions(bin, fs::perms(0555));
    const fs::path record = bin / u8"彩票信息.txt";
    const fs::path other = bin / "other.txt";
    const std::string cannot_open =
        "kl8-export: cannot open the record file " + record.string() + ": Permission denied\n";

    struct Case {
        std::vector<std::string> extra_args;
        std::vector<std::string> locale;
        std::string err;  // the whole of standard error; "" to check err_has only
        std::string err_has;
        const char* why;
    };
    const Case cases[] = {
        {{},
         {"LANG=C", "LC_ALL=C", "LANGUAGE="},
         cannot_open + "kl8-export: the program cannot create files in the folder it runs from, " +
             bin.string() +
             ": move the program into a folder of your own (extract it first if it was opened "
             "inside a zip archive) and run it from there, or name a record file elsewhere with "
             "--out\n",
         "",
         "the default place: the folder and what to do"},
        {{},
         {"LOCPATH=" KL8_TEST_LOCALES, "LANG=zh_CN.UTF-8",
          "LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LC_CTYPE="},
         "",
         "kl8-export：程序无法在它所在的文件夹 " + bin.string() + " 中创建文件：请把程序移到",
         "the same in Chinese"},
        {{"--out", other.string()},
         {"LANG=C", "LC_ALL=C", "LANGUAGE="},
         "kl8-export: cannot open the record file " + other.string() + ": Permission denied\n",
         "",
         "--out keeps its one line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> args = {
            folder.program.string(), "--from", "2014-01-09", "--to", "2014-01-09", "--site",
            site.host_port()};
        args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
        std::string runner = "/usr/bin/env";
        if (::geteuid() == 0) {
            args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", runner});
            runner = "/usr/bin/setpriv";
        }
        test::ChildProcess p(runner, args, folder.root.path(), c.locale);
        EXPECT_EQ(p.wait(), 2) << p.err();
        if (!c.err.empty()) {
            EXPECT_EQ(p.err(), c.err);
        }
        EXPECT_NE(p.err().find(c.err_has), std::string::npos) << p.err();
        EXPECT_EQ(p.out(), "") << "no day was asked for";
        EXPECT_FALSE(fs::exists(record));
    }
    fs::permissions(bin, fs::perms(0755));
}

}  // namespace
}  // namespace kl8
