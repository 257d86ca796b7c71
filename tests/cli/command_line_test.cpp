// The program's command lines as a user meets them: --help, --version, --quiet, repeated and
// abbreviated options, run as build/kl8-export and build/kl8-drawsite.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kl8_version.h"
#include "tests/support/child_process.h"
#include "tests/support/record_checks.h"
#include "tests/support/site_process.h"
#include "tests/support/temp_files.h"
#include "tools/drawsite/draw_data.h"

namespace kl8 {
namespace {

using test::count_lines;

// The headings help2man turns into a manual page's sections, in this order, each alone on its
// line.
void expect_help_page(const std::string& page, const std::vector<std::string>& options) {
    // The page must begin with "Usage: ", which is what help2man expects.
    EXPECT_EQ(page.rfind("Usage: ", 0), 0u) << page;
    std::size_t at = 0;
    // Each search starts where the previous heading was found, so the headings must appear in this
    // order. Their enclosing newlines make each one stand alone on its line.
    for (const char* heading : {"\nOptions:\n", "\nExit status:\n", "\nExamples:\n"}) {
        SCOPED_TRACE(heading);
        const std::size_t found = page.find(heading, at);
        ASSERT_NE(found, std::string::npos) << page;
        at = found;
    }
    // Options may appear anywhere on the page; only their presence is checked.
    for (const std::string& option : options) {
        EXPECT_NE(page.find(option), std::string::npos) << option;
    }
}

class CommandLineTest : public testing::Test {
   protected:
    test::ChildProcess run(const std::vector<std::string>& a,
                           const std::vector<std::string>& env = {}) {
        // Each child runs in the test's own temporary folder, with env added to its environment.
        return test::ChildProcess(KL8_EXPORT_PATH, a, dir_.path(), env);
    }
    test::TempDir dir_{"cli"};
};

TEST_F(CommandLineTest, HelpListsEveryOptionWithDefaultsEnvironmentExitCodesAndExamples) {
    // "--he" is accepted as a unique abbreviation of --help.
    for (const char* flag : {"--help", "-h", "--he"}) {
        SCOPED_TRACE(flag);
        test::ChildProcess p = run({flag}, {"LANGUAGE=", "LC_ALL=C"});
        ASSERT_EQ(p.wait(), 0) << p.err();
        EXPECT_EQ(p.err(), "");
        expect_help_page(p.out(), {"--from DAY", "--to DAY", "--site HOST[:PORT]", "--out FILE",
                                   "--proxy HOST:PORT", "--refetch", "-q, --quiet",
                                   "--retry-delay MS", "--timeout MS", "-h, --help", "--version",
                                   "(default: 1000)", "(default: 60000)", "127.0.0.1:8543"});
        const std::string& page = p.out();
        // The variable names are searched only after the Environment heading, so a mention
        // elsewhere on the page does not count.
        const std::size_t environment = page.find("\nEnvironment:\n");
        ASSERT_NE(environment, std::string::npos);
        for (const char* name : {"KL8_SITE", "http_proxy", "https_proxy", "no_proxy", "LANG"}) {
            EXPECT_NE(page.find(name, environment), std::string::npos) << name;
        }
        // Each exit code starts an indented line of its own.
        for (const char* code : {"\n  0 ", "\n  2 ", "\n  3 ", "\n  130 "}) {
            EXPECT_NE(page.find(code), std::string::npos) << code;
        }
        // 11 is the length of "\nExamples:\n", so only the lines after the heading are counted.
        EXPECT_EQ(count_lines(page.substr(page.find("\nExamples:\n") + 11)), 4)
            << "two examples, each with its line of explanation";
    }
    // Help wins over the rest of the line, as with getopt_long's usual handling.
    test::ChildProcess late = run({"--from", "2014-01-01", "--help"});
    EXPECT_EQ(late.wait(), 0);
    EXPECT_EQ(late.out().rfind("Usage: ", 0), 0u);
}

TEST_F(CommandLineTest, CheckAndChartHaveTheirOwnHelp) {
    test::ChildProcess check = run({"check", "--help"}, {"LC_ALL=C"});
    ASSERT_EQ(check.wait(), 0) << check.err();
    expect_help_page(check.out(), {"--json", "-h, --help", "--version"});
    test::ChildProcess chart = run({"chart", "-h"}, {"LC_ALL=C"});
    ASSERT_EQ(chart.wait(), 0) << chart.err();
    expect_help_page(chart.out(), {"-o, --out FILE.svg", "--from DAY", "--to DAY", "--version"});
}

TEST_F(CommandLineTest, CheckAndChartRefuseRepeatedAndUnknownOptions) {
    struct Case {
        std::vector<std::string> args;
        std::string err_has;
        const char* why;
    };
    // A repeat is caught even when it is spelled differently: -o against --out=, or the
    // abbreviated --fr against --from.
    const Case cases[] = {
        {{"check", "--json", "--json"},
         "kl8-export check: option --json given more than once",
         "check: --json twice"},
        {{"check", "--jsn"}, "kl8-export check: unknown option '--jsn'", "check: a misspelling"},
        {{"check", "a.txt", "b.txt"},
         "kl8-export check: more than one file given",
         "check: two files"},
        {{"chart", "-o", "a.svg", "--out=b.svg"},
         "kl8-export chart: option --out given more than once",
         "chart: -o and --out"},
        {{"chart", "--out", "a.svg", "--fr", "2024-01-01", "--from", "2024-01-02"},
         "kl8-export chart: option --from given more than once",
         "chart: --from abbreviated, then whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::ChildProcess p = run(c.args, {"LC_ALL=C"});
        EXPECT_EQ(p.wait(), 2) << p.err();
        // The refusal must be the first line of stderr, followed by a hint.
        EXPECT_EQ(p.err().rfind(c.err_has + "\n", 0), 0u) << p.err();
        EXPECT_NE(p.err().find("Try 'kl8-export "), std::string::npos) << p.err();
        EXPECT_EQ(p.out(), "");
    }
    // No case may create its output file, so each refusal comes before any writing.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a.svg"));
}

TEST_F(CommandLineTest, VersionIsTheProjectsVersion) {
    const std::string expected =
        std::string("kl8-export ") + KL8_VERSION + "\nregular expressions: built-in PCRE2\n";
    // Abbreviating the option or adding a subcommand must not change the version text.
    for (const std::vector<std::string>& a : std::vector<std::vector<std::string>>{
             {"--version"}, {"--vers"}, {"check", "--version"}, {"chart", "--version"}}) {
        SCOPED_TRACE(a.back());
        test::ChildProcess p = run(a);
        ASSERT_EQ(p.wait(), 0) << p.err();
        EXPECT_EQ(p.out(), expected);
    }
    test::ChildProcess site(KL8_DRAWSITE_PATH, {"--version"}, dir_.path());
    ASSERT_EQ(site.wait(), 0) << site.err();
    // kl8-drawsite prints only its name and version.
    EXPECT_EQ(site.out(), std::string("kl8-drawsite ") + KL8_VERSION + "\n");
}

// This build has PCRE2 alone: any other engine the variable names is refused before the record
// file is made or a request is sent.
TEST_F(CommandLineTest, TheEngineVariableIsReadBeforeAnything) {
    struct Case {
        const char* value;
        int code;
        const char* err_has;
    };
    for (const Case& c : {Case{"regexp", 2, "this build has no RegExp object"},
                          Case{"perl", 2, "KL8_REGEX_ENGINE=perl names no engine"}}) {
        SCOPED_TRACE(c.value);
        // "bad site" would be refused as well, so the test requires the engine's own message and
        // not just exit code 2.
        test::ChildProcess p = run({"--from", "2025-01-01", "--site", "bad site", "--out", "r.txt"},
                                   {std::string("KL8_REGEX_ENGINE=") + c.value});
        EXPECT_EQ(p.wait(), c.code);
        EXPECT_NE(p.err().find(c.err_has), std::string::npos) << p.err();
        EXPECT_FALSE(std::filesystem::exists(dir_ / "r.txt"));
    }
}

TEST_F(CommandLineTest, DrawsiteHelpAndRefusals) {
    test::ChildProcess help(KL8_DRAWSITE_PATH, {"--help"}, dir_.path());
    ASSERT_EQ(help.wait(), 0) << help.err();
    expect_help_page(help.out(), {"--host ADDRESS", "--port PORT", "--today DAY",
                                  "--rows-per-day N", "--faults FILE", "--log FILE",
                                  "--fail-every N", "--stall-every M", "(default: 8543)"});
    struct Case {
        std::vector<std::string> args;
        std::string err_has;
        const char* why;
    };
    const Case cases[] = {
        {{"--port", "0", "--port", "0"}, "--port given more than once", "a repeated option"},
        {{"--bogus"}, "unknown option '--bogus'", "an unknown option"},
        {{"--port"}, "--port needs a value", "a value missing"},
        {{"extra"}, "unexpected argument extra", "an operand"},
        {{"--port=70000"}, "--port takes 0 to 65535", "a value out of range after ="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::ChildProcess p(KL8_DRAWSITE_PATH, c.args, dir_.path());
        EXPECT_EQ(p.wait(), 2) << p.err();
        EXPECT_NE(p.err().find(c.err_has), std::string::npos) << p.err();
        EXPECT_EQ(p.out(), "");
    }
}

TEST_F(CommandLineTest, CheckAndChartRefuseWhatIsNotARegularFile) {
    const std::filesystem::path fifo = dir_ / "fifo";
    // A FIFO with no writer makes an open for reading wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string svg = (dir_ / "chart.svg").string();
    struct Case {
        std::vector<std::string> args;
        std::string err;
        const char* why;
    };
    const Case cases[] = {
        {{"check", "/dev/zero"},
         "kl8-export check: cannot read /dev/zero: not a regular file\n",
         "a device without end"},
        {{"check", fifo.string(), "--json"},
         "kl8-export check: cannot read " + fifo.string() + ": not a regular file\n",
         "a FIFO without a writer"},
        {{"chart", "/dev/zero", "-o", svg},
         "kl8-export chart: cannot read /dev/zero: not a regular file\n",
         "chart of a device"},
        {{"chart", fifo.string(), "-o", svg},
         "kl8-export chart: cannot read " + fifo.string() + ": not a regular file\n",
         "chart of a FIFO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::ChildProcess p = run(c.args, {"LC_ALL=C"});
        // A reader of either would wait or read for ever: the bound only guards against that.
        EXPECT_EQ(p.wait(std::chrono::minutes(1)), 2) << p.err();
        EXPECT_EQ(p.err(), c.err);
        EXPECT_EQ(p.out(), "");
        // A refused chart must leave no SVG file behind.
        EXPECT_FALSE(std::filesystem::exists(svg));
    }
}

class CommandLineSiteTest : public CommandLineTest {
   protected:
    void SetUp() override {
        // The site reports 2014-01-10 as today, serves 3 rows per day and logs each request into
        // the test folder. The ASSERT ends the test if the site did not start.
        site_ = std::make_unique<test::DrawSiteProcess>(
            std::vector<std::string>{"--today", "2014-01-10", "--rows-per-day", "3", "--log",
                                     (dir_ / "requests.log").string()});
        ASSERT_TRUE(site_->ok()) << site_->error();
    }
    std::vector<std::string> requests() { return test::read_request_log(dir_ / "requests.log"); }
    std::string record_path() const { return (dir_ / "record.txt").string(); }
    std::unique_ptr<test::DrawSiteProcess> site_;
};

TEST_F(CommandLineSiteTest, ARepeatedOrUnknownOptionIsRefusedBeforeAnyRequest) {
    struct Case {
        std::vector<std::string> extra;
        std::string err_has;
        const char* why;
    };
    const Case cases[] = {
        {{"--from", "2014-01-02"}, "option --from given more than once", "--from twice"},
        {{"--from=2014-01-01"}, "option --from given more than once", "--from twice, with ="},
        {{"-q", "--quiet"}, "option --quiet given more than once", "short and long name"},
        {{"--site", "127.0.0.1:1"}, "option --site given more than once", "--site twice"},
        {{"--re"},
         "is ambiguous: it could be --refetch, --retry-delay",
         "an ambiguous abbreviation"},
        {{"--refetch=yes"}, "option --refetch takes no value", "a value for a flag"},
        {{"stray"}, "unexpected argument 'stray'", "an operand"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The base command is a valid export, so each case differs from success only by its extra
        // arguments.
        std::vector<std::string> a = {"--from", "2014-01-01",       "--to",  "2014-01-02",
                                      "--site", site_->host_port(), "--out", record_path()};
        a.insert(a.end(), c.extra.begin(), c.extra.end());
        test::ChildProcess p = run(a, {"LC_ALL=C"});
        EXPECT_EQ(p.wait(), 2) << p.err();
        EXPECT_EQ(p.err().rfind("kl8-export: ", 0), 0u) << p.err();
        EXPECT_NE(p.err().find(c.err_has), std::string::npos) << p.err();
        EXPECT_NE(p.err().find("Try 'kl8-export --help'"), std::string::npos) << p.err();
        EXPECT_EQ(p.out(), "");
    }
    // Across all cases no request reached the site and no record file was made.
    EXPECT_TRUE(requests().empty());
    EXPECT_FALSE(std::filesystem::exists(record_path()));
}

TEST_F(CommandLineSiteTest, EqualsFormsAbbreviationsAndQuietRunTheExport) {
    // The expected bytes are built from the same figures the site was started with: today
    // 2014-01-10 and 3 rows a day.
    const std::string expected = record_text(make_datetime(2014, 1, 1), make_datetime(2014, 1, 3),
                                             make_datetime(2014, 1, 10), 3);
    // Without --quiet: a progress line a second at most on a pipe, and the last one always.
    test::ChildProcess loud = run({"--from=2014-01-01", "--to=2014-01-03",
                                   "--si=" + site_->host_port(), "--ou", record_path()});
    ASSERT_EQ(loud.wait(), 0) << loud.err();
    EXPECT_NE(loud.err().find("3/3 days"), std::string::npos) << loud.err();
    EXPECT_TRUE(test::same_bytes(test::read_file(record_path()), expected));

    // The file is removed so the quiet run must write it again on its own.
    std::filesystem::remove(record_path());
    test::ChildProcess quiet = run({"-q", "--from", "2014-01-01", "--to", "2014-01-03", "--site",
                                    site_->host_port(), "--out", record_path()});
    ASSERT_EQ(quiet.wait(), 0) << quiet.err();
    EXPECT_EQ(quiet.err(), "") << "no progress";
    // Quiet drops only the progress lines; the summary still goes to stdout.
    EXPECT_EQ(quiet.out().rfind("days 3, ", 0), 0u) << "the summary stays";
    EXPECT_TRUE(test::same_bytes(test::read_file(record_path()), expected));

    // Quiet still names what went wrong.
    test::ChildProcess refused = run({"--quiet", "--from", "2014-01-01", "--to", "2014-01-01",
                                      "--site", "127.0.0.1:99999", "--out", record_path()});
    EXPECT_EQ(refused.wait(), 2);
    EXPECT_NE(refused.err().find("65535"), std::string::npos) << refused.err();
}

TEST_F(CommandLineSiteTest, DoubleDashEndsTheOptions) {
    test::ChildProcess p = run({"--from", "2014-01-01", "--to", "2014-01-01", "--site",
                                site_->host_port(), "--out", record_path(), "--", "--quiet"});
    EXPECT_EQ(p.wait(), 2);
    EXPECT_NE(p.err().find("unexpected argument '--quiet'"), std::string::npos) << p.err();
    EXPECT_TRUE(requests().empty());
}

TEST_F(CommandLineSiteTest, DaysAndTimeOutsAreCheckedBeforeAnyRequest) {
    struct Case {
        std::vector<std::string> extra;
        int code;
        std::string err;  // for a refusal: the line after "kl8-export: "
        const char* why;
    };
    // The first three cases are accepted spellings of the first draw day: ISO form, the site's own
    // text and full-width digits.
    const Case cases[] = {
        {{"--from", "2010-09-03", "--to", "2010-09-03"}, 0, "", "the first draw day"},
        {{"--from", "2010/9/3", "--to", "2010/9/3"}, 0, "", "the site's day text"},
        {{"--from", "２０１０年９月３日", "--to", "2010-09-03"}, 0, "", "the date box's text"},
        {{"--from", "02014-01-01", "--to", "2014-01-02"},
         2,
         "bad date for --from: '02014-01-01' is not a valid day",
         "a year of five digits, once read as 201 April"},
        {{"--from", "12014-01-01", "--to", "2014-01-02"},
         2,
         "bad date for --from: '12014-01-01' is not a valid day",
         "a year of five digits"},
        {{"--from", "214-01-01", "--to", "2014-01-02"},
         2,
         "bad date for --from: '214-01-01' is not a valid day",
         "a year of three digits"},
        {{"--from", "2024-01-019", "--to", "2024-01-02"},
         2,
         "bad date for --from: '2024-01-019' is not a valid day",
         "a digit after the day, once read as 09:00 of the day"},
        {{"--from", "202401011", "--to", "2024-01-02"},
         2,
         "bad date for --from: '202401011' is not a valid day",
         "nine digits"},
        {{"--from", "2024-01-01", "--to", "2024/1/1/1"},
         2,
         "bad date for --to: '2024/1/1/1' is not a valid day",
         "a field after the day"},
        {{"--from", "2010-09-02", "--to", "2014-01-02"},
         2,
         "bad date for --from: 2010-09-02 is before 2010-09-03, the first draw day",
         "the day before the first draw"},
        {{"--from", "2001-01-01", "--to", "2009-12-31"},
         2,
         "bad date for --from: 2001-01-01 is before 2010-09-03, the first draw day",
         "a range before the first draw"},
        {{"--to", "2010/9/2"},
         2,
         "bad date for --to: 2010/9/2 is before 2010-09-03, the first draw day",
         "--to"},
        {{"--from", "2014-01-01", "--to", "2014-01-02", "--timeout", "0"},
         2,
         "bad value for --timeout: '0', the time-out must be at least 1 millisecond",
         "no time to wait at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The old record is removed so the existence check below reflects only this case.
        std::filesystem::remove(record_path());
        std::vector<std::string> a = {"-q", "--site", site_->host_port(), "--out", record_path()};
        a.insert(a.end(), c.extra.begin(), c.extra.end());
        // The request log grows from case to case, so only the growth during this case is
        // compared.
        const std::size_t requests_before = requests().size();
        test::ChildProcess p = run(a, {"LC_ALL=C"});
        ASSERT_EQ(p.wait(), c.code) << p.err();
        if (c.code == 0) {
            EXPECT_EQ(requests().size(), requests_before + 1) << "one day, one request";
            // One day at 3 rows a day gives exactly 3 lines in the record.
            EXPECT_EQ(count_lines(test::read_file(record_path())), 3);
            continue;
        }
        // The whole stderr is compared: the refusal line, then the hint line, and nothing else.
        EXPECT_EQ(p.err(), "kl8-export: " + c.err +
                               "\nTry 'kl8-export --help' for more "
                               "information.\n");
        EXPECT_EQ(requests().size(), requests_before) << "no request";
        EXPECT_FALSE(std::filesystem::exists(record_path()));
    }
}

}  // namespace
}  // namespace kl8
