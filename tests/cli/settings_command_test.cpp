// The settings file end to end: build/kl8-export against build/kl8-drawsite, the file named by
// KL8_SETTINGS.

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/site_process.h"
#include "tests/support/temp_files.h"

namespace kl8 {
namespace {

// Starts a test draw site that logs every request, and runs the export binary with KL8_SETTINGS
// pointing at a file in a temporary folder.
class SettingsTest : public testing::Test {
   protected:
    void SetUp() override {
        // The site serves four rows per day up to 2014-01-10 and writes each request it gets to
        // requests.log, which the tests count.
        site_ = std::make_unique<test::DrawSiteProcess>(
            std::vector<std::string>{"--today", "2014-01-10", "--rows-per-day", "4", "--log",
                                     (dir_ / "requests.log").string()});
        ASSERT_TRUE(site_->ok()) << site_->error();
        // A port where nothing listens: the site's own, once it is gone.
        test::DrawSiteProcess gone;
        ASSERT_TRUE(gone.ok()) << gone.error();
        closed_site_ = gone.host_port();
    }
    void write_settings(const std::string& text) { ASSERT_TRUE(test::write_file(settings_, text)); }
    // KL8_SETTINGS is added after the caller's variables, so every child reads this test's
    // settings file.
    test::ChildProcess run(std::vector<std::string> args, std::vector<std::string> env = {}) {
        env.push_back("KL8_SETTINGS=" + settings_.string());
        return test::ChildProcess(KL8_EXPORT_PATH, args, dir_.path(), env);
    }
    // Two days from the site, so a successful export makes exactly two requests.
    std::vector<std::string> days_args() {
        return {"--from", "2014-01-01",  "--to",          "2014-01-02",
                "--out",  out_.string(), "--retry-delay", "20"};
    }
    std::vector<std::string> requests() { return test::read_request_log(dir_ / "requests.log"); }

    test::TempDir dir_{"settings"};
    std::filesystem::path settings_ = dir_ / "kl8-export.ini";
    std::filesystem::path out_ = dir_ / "record.txt";
    std::unique_ptr<test::DrawSiteProcess> site_;
    std::string closed_site_;
};

TEST_F(SettingsTest, TheFilesSiteIsUsedAndTheCommandLineAndEnvironmentWin) {
    struct Case {
        std::string file_site;
        std::vector<std::string> extra_args;
        std::vector<std::string> env;
        const char* why;
    };
    const Case cases[] = {
        {site_->host_port(), {}, {}, "the file's site reaches the site"},
        {closed_site_, {"--site", site_->host_port()}, {}, "--site wins over the file"},
        {closed_site_, {}, {"KL8_SITE=" + site_->host_port()}, "KL8_SITE wins over the file"},
    };
    // Running total of logged requests; each case must add exactly two, which shows the export
    // reached the live site.
    std::size_t requests_before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The record is removed so the export fetches both days again and does not skip them as
        // already held.
        std::filesystem::remove(out_);
        // The file names the closed site in two cases, so success there shows that --site or
        // KL8_SITE took its place.
        write_settings("# the test's\n[kl8-export]\nsite = " + c.file_site + "\n");
        std::vector<std::string> args = days_args();
        args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
        test::ChildProcess p = run(args, c.env);
        ASSERT_EQ(p.wait(), 0) << p.err();
        EXPECT_EQ(requests().size(), requests_before + 2);
        requests_before = requests().size();
    }
}

TEST_F(SettingsTest, SettingsCommandNamesEachValuesOrigin) {
    test::TempDir folder{"settings-folder"};
    write_settings("site = " + site_->host_port() + "\n\nfolder = " + folder.path().string() +
                   "\n");
    test::ChildProcess shown = run({"settings"});
    ASSERT_EQ(shown.wait(), 0) << shown.err();
    const std::string at = "(file " + settings_.string() + ":";
    EXPECT_NE(shown.out().find("settings file " + settings_.string() + "\n"), std::string::npos)
        << shown.out();
    EXPECT_NE(shown.out().find("site = " + site_->host_port()), std::string::npos);
    EXPECT_NE(shown.out().find(at + "1)\n"), std::string::npos) << shown.out();
    EXPECT_NE(shown.out().find("folder = " + folder.path().string()), std::string::npos);
    EXPECT_NE(shown.out().find(at + "3)\n"), std::string::npos) << shown.out();
    // A key absent from the file is still shown, with its built-in value.
    EXPECT_NE(shown.out().find("proxy = (none: direct)"), std::string::npos) << shown.out();

    test::ChildProcess environment = run({"settings"}, {"KL8_SITE=10.0.0.5:80"});
    ASSERT_EQ(environment.wait(), 0) << environment.err();
    EXPECT_NE(environment.out().find("site = 10.0.0.5:80"), std::string::npos);
    // The environment variable is named as the value's origin.
    EXPECT_NE(environment.out().find("(KL8_SITE)"), std::string::npos) << environment.out();

    // The export without --out writes into the file's folder, and says where.
    test::ChildProcess p = run({"--from", "2014-01-01", "--to", "2014-01-01", "-q"});
    ASSERT_EQ(p.wait(), 0) << p.err();
    EXPECT_EQ(test::read_file(folder.path() / "彩票信息.txt").size() > 0, true);

    std::filesystem::remove(settings_);
    test::ChildProcess none = run({"settings"});
    ASSERT_EQ(none.wait(), 0) << none.err();
    EXPECT_NE(none.out().find("(none yet)"), std::string::npos) << none.out();
    EXPECT_NE(none.out().find("(default)"), std::string::npos) << none.out();
    // The settings command only reads the settings file, so after the file is removed it must not
    // be created again.
    EXPECT_FALSE(std::filesystem::exists(settings_)) << "showing the settings makes no file";
}

TEST_F(SettingsTest, ABadLineIsRefusedBeforeAnyRequest) {
    struct Case {
        std::string text;
        std::string err_has;
        const char* why;
    };
    const Case cases[] = {
        {"site = " + site_->host_port() + "\ncolour = red\n", ":2: unknown key 'colour'",
         "an unknown key"},
        {"\nsite draws.example.com\n", ":2: the line is neither", "no '='"},
        {"folder = relative\n", ":1: the folder 'relative' is not an absolute path",
         "a relative folder"},
        {"proxy = socks5://127.0.0.1:1080\n", ":1) is not an HTTP proxy", "a bad proxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        write_settings(c.text);
        // Each bad file must stop both the export and the settings command with exit 2, and both
        // must name the path and line.
        for (const std::string& command : {std::string(), std::string("settings")}) {
            std::vector<std::string> args = days_args();
            args.push_back("--site");
            args.push_back(site_->host_port());
            // The settings command runs with no other arguments; the export gets a valid --site,
            // so only the settings file can cause the refusal.
            test::ChildProcess p = run(command.empty() ? args : std::vector{command});
            EXPECT_EQ(p.wait(), 2) << p.err();
            EXPECT_NE(p.err().find(settings_.string() + c.err_has), std::string::npos) << p.err();
        }
    }
    // No request was logged and no record was written, so the settings are checked before any
    // network use.
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(std::filesystem::exists(out_));
}

TEST_F(SettingsTest, AnUnreachableSiteNamesTheSettingsFileAndMakesIt) {
    // A year of days against a port with nothing listening; exit 3 is the result checked when the
    // site cannot be reached.
    const std::vector<std::string> args = {"--from",        "2013-01-01", "--to",  "2014-01-01",
                                           "--site",        closed_site_, "--out", out_.string(),
                                           "--retry-delay", "20"};
    test::ChildProcess first = run(args);
    EXPECT_EQ(first.wait(), 3) << first.err();
    EXPECT_NE(first.err().find("edit the settings file " + settings_.string() +
                               " (made now, every key commented out)"),
              std::string::npos)
        << first.err();
    // SetUp wrote no settings file, so the first run created it with every key commented out.
    const std::string made = test::read_file(settings_);
    EXPECT_NE(made.find("#site = "), std::string::npos) << made;

    // An existing file is named, never written over.
    write_settings("# mine\n");
    test::ChildProcess second = run(args);
    EXPECT_EQ(second.wait(), 3) << second.err();
    EXPECT_NE(second.err().find("edit the settings file " + settings_.string() + "\n"),
              std::string::npos)
        << second.err();
    // The second run names the existing file in its hint but leaves its bytes alone.
    EXPECT_EQ(test::read_file(settings_), "# mine\n");
}

}  // namespace
}  // namespace kl8
