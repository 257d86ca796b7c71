// The export with its standard streams as launchers leave them: closed (">&-", "2>&-") or a
// pipe whose reader has gone (progress piped into head). The record file gets the same bytes
// as in a run with both streams in files, and the exit code is a normal run's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/record_checks.h"
#include "tests/support/site_process.h"
#include "tests/support/temp_files.h"
#include "tools/drawsite/draw_data.h"

namespace kl8 {
namespace {

using Kind = test::ChildStream::Kind;

constexpr int ROWS_PER_DAY = 3;

class StandardStreamsTest : public testing::Test {
   protected:
    void SetUp() override {
        site_ = std::make_unique<test::DrawSiteProcess>(std::vector<std::string>{
            "--today", "2014-01-10", "--rows-per-day", std::to_string(ROWS_PER_DAY)});
        ASSERT_TRUE(site_->ok()) << site_->error();
    }
    // The export of 2014-01-01 to 2014-01-03 into a fresh record file; its exit code.
    int export_days(const test::ChildStreams& streams) {
        std::filesystem::remove(record_);
        test::ChildProcess p(KL8_EXPORT_PATH,
                             {"--from", "2014-01-01", "--to", "2014-01-03", "--site",
                              site_->host_port(), "--out", record_.string()},
                             dir_.path(), {"LC_ALL=C"}, streams);
        return p.wait();
    }
    std::string summary() { return test::read_file(dir_ / "child.out"); }

    test::TempDir dir_{"streams"};
    std::filesystem::path record_ = dir_ / "record.txt";
    std::unique_ptr<test::DrawSiteProcess> site_;
    const std::string expected_ = record_text(make_datetime(2014, 1, 1), make_datetime(2014, 1, 3),
                                              make_datetime(2014, 1, 10), ROWS_PER_DAY);
};

TEST_F(StandardStreamsTest, ClosedStreamsNeverWriteIntoTheRecordFile) {
    ASSERT_EQ(export_days({}), 0);
    const std::string normal = test::read_file(record_);
    ASSERT_TRUE(test::same_bytes(normal, expected_));

    struct Case {
        Kind out;
        Kind err;
        const char* why;
    };
    const Case cases[] = {
        {Kind::closed, Kind::file, "standard output closed (>&-)"},
        {Kind::file, Kind::closed, "standard error closed (2>&-)"},
        {Kind::closed, Kind::closed, "both closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove(dir_ / "child.out");
        EXPECT_EQ(export_days({{c.out}, {c.err}}), 0);
        EXPECT_TRUE(test::same_bytes(test::read_file(record_), normal));
        if (c.out == Kind::file) {
            EXPECT_EQ(summary().rfind("days 3, ", 0), 0u) << "the summary still goes out";
        }
    }
}

TEST_F(StandardStreamsTest, AReaderThatHasGoneDoesNotEndTheHarvest) {
    struct Case {
        bool out_to_pipe;
        const char* why;
    };
    const Case cases[] = {
        {false, "progress into the pipe (2>&1 >file | head)"},
        {true, "progress and summary into the pipe (2>&1 | head)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The reader is gone before the first write: every write to the pipe fails.
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        const test::ChildStream pipe{Kind::descriptor, ends[1]};
        std::filesystem::remove(dir_ / "child.out");
        const int code = export_days({c.out_to_pipe ? pipe : test::ChildStream{}, pipe});
        ::close(ends[1]);
        EXPECT_EQ(code, 0) << "141 is a death by SIGPIPE";
        EXPECT_TRUE(test::same_bytes(test::read_file(record_), expected_));
        if (!c.out_to_pipe) {
            EXPECT_EQ(summary().rfind("days 3, ", 0), 0u) << summary();
        }
    }
}

}  // namespace
}  // namespace kl8
