// The record file under sudden death: kl8-export is killed at chosen moments of a harvest, again
// and again on the same file. After every kill the file must hold whole lines only, each one a
// line the site served, in the order of an uninterrupted run (a kill inside a write may leave
// the start of a line after the last CR LF, which the next run cuts); a last run must complete it
// to exactly the file an uninterrupted run gives.
//
// Where the kills fall must not depend on how fast the machine is, so two of the four ways of
// stopping a run are tied to the file's bytes rather than to time: a file-size limit
// (RLIMIT_FSIZE, through prlimit) lets the kernel write up to a chosen byte and then ends the
// process with SIGXFSZ, exactly as a kill between the pages of one write leaves the file. The
// other two are SIGKILL, once the file has grown and at a random moment of the run.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "tests/reliability/reliability_run.h"
#include "tests/support/record_checks.h"

namespace kl8 {
namespace {

using namespace std::chrono_literals;

// True once the child has ended, without reaping it (ChildProcess::wait does that).
bool has_ended(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

std::uintmax_t size_of(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

// The seed: KL8_CRASH_SEED when set, else a fresh one; printed either way.
std::uint32_t crash_seed() {
    if (const char* s = std::getenv("KL8_CRASH_SEED"))
        return static_cast<std::uint32_t>(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
}

// How a run is stopped.
enum class Stop {
    at_byte,      // a file-size limit a random number of bytes past the file's end
    first_write,  // a file-size limit at the end of the file's whole lines: the run opens the
                  // file, cuts a partial last line, skips the days held, fetches, and dies at
                  // its first write
    on_growth,    // SIGKILL once the file has grown by a random number of bytes
    at_time,      // SIGKILL a random time after the start, within an uninterrupted run's length
};

// The program, run with its file size limited to limit bytes (and no core file).
test::ChildProcess start_limited(std::uintmax_t limit, const std::vector<std::string>& args,
                                 const std::filesystem::path& dir) {
    std::vector<std::string> limited = {"--fsize=" + std::to_string(limit), "--core=0", "--",
                                        KL8_EXPORT_PATH};
    limited.insert(limited.end(), args.begin(), args.end());
    // Quiet: standard output and error are files too, and only the record file is to reach the
    // limit.
    limited.emplace_back("--quiet");
    return test::ChildProcess("/usr/bin/prlimit", limited, dir);
}

// Where the kills fell, for the line the test prints and the kinds it asserts.
struct KillCounts {
    int kills = 0;
    int inside_a_day = 0;   // the file then ended between two lines of one day
    int partial_line = 0;   // ... or inside a line
    int over_cut_tail = 0;  // a first-write death in a run that found a partial last line
    int after_skips = 0;    // a first-write death in a run that found whole days to skip
    int by_signal[4] = {};  // per Stop
};

TEST(CrashSafety, KilledRunsLeaveWholeLinesAndARerunCompletesTheFile) {
    const DateTime today = make_datetime(2014, 2, 10);
    const std::string expected = record_text(make_datetime(2014, 1, 1), make_datetime(2014, 1, 30),
                                             today, DEFAULT_ROWS_PER_DAY);
    test::TempDir dir("crash");
    test::DrawSiteProcess site({"--today", "2014-02-10"});
    ASSERT_TRUE(site.ok()) << site.error();
    const std::filesystem::path out = dir / "record.txt";
    const auto args = test::export_args("2014-01-01", "2014-01-30", site, out, 5000);

    // The same run uninterrupted, into a fresh file: the bytes every killed series must end
    // with, and how long a whole run takes on this machine now (the range of the timed kills).
    const std::filesystem::path fresh = dir / "fresh.txt";
    const test::RunResult whole = test::run_export(
        test::export_args("2014-01-01", "2014-01-30", site, fresh, 5000), dir.path());
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    ASSERT_TRUE(test::same_bytes(test::read_file(fresh), expected));
    const auto whole_us = std::max<long long>(1000, static_cast<long long>(whole.seconds * 1e6));

    const std::uint32_t seed = crash_seed();
    std::cout << "crash seed " << seed << " (set KL8_CRASH_SEED to repeat)\n";
    testing::Test::RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);
    // Half a day to a day (a day is about 1/30 of the file): the file grows at least that much in
    // every run stopped at a chosen byte, so that it holds whole days to skip after a few runs.
    std::uniform_int_distribution<std::uintmax_t> growth(expected.size() / 60,
                                                         expected.size() / 30);
    std::uniform_int_distribution<int> extra_us(0, 150);
    std::uniform_int_distribution<long long> after_us(0, whole_us);

    // Where each day's lines end in the file: a kill that leaves the file elsewhere fell in the
    // middle of a day's writes.
    std::vector<std::size_t> day_ends;
    for (DateTime day = make_datetime(2014, 1, 1); day.value <= make_datetime(2014, 1, 30).value;
         day = add_days(day, 1)) {
        day_ends.push_back((day_ends.empty() ? 0 : day_ends.back()) +
                           test::lines_of(served_draws(day, today, DEFAULT_ROWS_PER_DAY)).size());
    }
    ASSERT_EQ(day_ends.back(), expected.size());
    const auto is_day_end = [&day_ends](std::size_t size) {
        return size == 0 || std::find(day_ends.begin(), day_ends.end(), size) != day_ends.end();
    };

    // The runs go on until the wanted number of kills, from an empty file at first; whenever a
    // run completes the file, a new series starts. A fast machine therefore makes more series,
    // not fewer kills.
    const int wanted_kills = 40;
    const int most_runs = 400;
    KillCounts counts;
    int runs = 0;
    int completed_series = 0;
    while (counts.kills < wanted_kills && runs < most_runs) {
        SCOPED_TRACE("run " + std::to_string(runs + 1));
        const std::string before = test::read_file(out);
        const std::size_t whole_lines =
            before.rfind("\r\n") == std::string::npos ? 0 : before.rfind("\r\n") + 2;
        const bool found_partial = whole_lines != before.size();
        const bool found_held_days = whole_lines >= day_ends[1];

        Stop stop = static_cast<Stop>(runs % 4);
        // A limit at an empty file's end would stop the first byte of any output, not the
        // record's: until the file holds a whole day, the limit goes past its end instead.
        // A line that ends in its CR gets its LF at the start, past such a limit.
        if (stop == Stop::first_write && (whole_lines < day_ends[0] || before.back() == '\r'))
            stop = Stop::at_byte;
        ++runs;

        const std::uintmax_t limit =
            stop == Stop::first_write ? whole_lines : before.size() + growth(random);
        const bool limited = stop == Stop::at_byte || stop == Stop::first_write;
        test::ChildProcess p = limited ? start_limited(limit, args, dir.path())
                                       : test::ChildProcess(KL8_EXPORT_PATH, args, dir.path());
        ASSERT_GT(p.pid(), 0);
        if (!limited) {
            const auto started = std::chrono::steady_clock::now();
            const auto kill_after = std::chrono::microseconds(after_us(random));
            const auto delay = std::chrono::microseconds(extra_us(random));
            while (!has_ended(p.pid())) {
                const bool due = stop == Stop::on_growth
                                     ? size_of(out) >= limit
                                     : std::chrono::steady_clock::now() >= started + kill_after;
                if (due) {
                    // A busy wait: a day's lines take well under a millisecond to write.
                    const auto kill_time = std::chrono::steady_clock::now() + delay;
                    while (stop == Stop::on_growth &&
                           std::chrono::steady_clock::now() < kill_time) {
                    }
                    p.signal(SIGKILL);
                    break;
                }
                std::this_thread::sleep_for(20us);
            }
        }
        const int status = p.wait(120s);
        const std::string record = test::read_file(out);
        const int death = limited ? 128 + SIGXFSZ : 128 + SIGKILL;
        if (status == death) {
            ++counts.kills;
            ++counts.by_signal[static_cast<int>(stop)];
            counts.inside_a_day += !is_day_end(record.size());
            counts.partial_line +=
                !record.empty() && record.compare(record.size() - 2, 2, "\r\n") != 0;
            if (limited) {
                // The kernel wrote up to the limit exactly: the kill fell on the chosen byte.
                EXPECT_EQ(record.size(), limit) << p.err();
            }
            if (stop == Stop::first_write) {
                // The partial line is cut and nothing else touched before the first write.
                EXPECT_TRUE(test::same_bytes(record, before.substr(0, whole_lines)));
                counts.over_cut_tail += found_partial;
                counts.after_skips += found_held_days;
            }
        } else {
            ASSERT_EQ(status, 0) << "a run that was not killed must finish: " << p.err();
        }
        // The lines of an uninterrupted run, in its order. A day's lines go out in one write
        // call, so a kill inside it may leave the start of a line after the last CR LF; the
        // next run's start cuts it, which the completing run below shows.
        ASSERT_TRUE(test::same_bytes(record, expected.substr(0, record.size())))
            << "after kill " << counts.kills;
        if (record.size() == expected.size() && counts.kills < wanted_kills) {
            // Again from a random prefix of the complete file (any prefix is what a kill can
            // leave), past its second day so that the next runs have held days to skip.
            ++completed_series;
            std::uniform_int_distribution<std::size_t> cut(day_ends[1], expected.size() / 2);
            test::file_with(out, expected.substr(0, cut(random)));
        }
    }
    std::cout << counts.kills << " kills in " << runs << " runs (" << counts.by_signal[0]
              << " at a chosen byte, " << counts.by_signal[1] << " at the first write, "
              << counts.by_signal[2] << " on growth, " << counts.by_signal[3] << " at a time), "
              << counts.inside_a_day << " of them in the middle of a day's lines, "
              << counts.partial_line << " leaving part of a line, " << counts.over_cut_tail
              << " after cutting a partial line, " << counts.after_skips
              << " after skipping held days; " << completed_series
              << " series completed the file; the file then " << size_of(out) << " of "
              << expected.size() << " bytes\n";
    EXPECT_GE(counts.kills, wanted_kills);
    EXPECT_GE(counts.inside_a_day, 5);
    EXPECT_GE(counts.partial_line, 1);
    EXPECT_GE(counts.over_cut_tail, 1);
    EXPECT_GE(counts.after_skips, 1);
    EXPECT_GE(counts.by_signal[static_cast<int>(Stop::on_growth)] +
                  counts.by_signal[static_cast<int>(Stop::at_time)],
              1)
        << "no run was stopped by SIGKILL";

    const test::RunResult last = test::run_export(args, dir.path());
    ASSERT_EQ(last.exit_code, 0) << last.err;
    EXPECT_TRUE(test::same_bytes(test::read_file(out), expected));
}

}  // namespace
}  // namespace kl8
