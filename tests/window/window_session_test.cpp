// The window's session without a display: a shell that writes down what it is told, a real
// record file, and the local draw-list site (or a silent loopback server) for the harvests.
// The test thread plays the UI thread: it runs what the workers post.

#include "window/window_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/codepage.h"
#include "foundation/gbk_literals.h"
#include "harvest/harvest_runner.h"
#include "record/record_file.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/site_process.h"
#include "tests/support/temp_files.h"
#include "tests/support/unwritable_folder.h"
#include "web/draw_site.h"
#include "window/window_date_text.h"
#include "window/window_words.h"

namespace kl8 {
namespace {

using namespace test;

// A guard against a hang, not a time any case expects: far above what an event takes.
constexpr std::chrono::seconds EVENT_BOUND{120};

// Converts a GBK-encoded C string to UTF-8 through Text, so the gbk constants and byte strings can
// be compared with the notice and progress texts the shell records.
std::string utf8(const char* gbk) { return text_to_utf8(Text(gbk)); }

// The current day with its time of day dropped, so add_days offsets land on whole days that line
// up with the site's --today argument.
DateTime today() { return date_only(now_datetime()); }

// Formats as year-month-day with zero padding, so a month of 3 prints as 03; a year past four
// digits widens the text, and snprintf cuts it to fit the 16-byte buffer.
std::string iso_day(DateTime day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year_of(day), month_of(day), day_of(day));
    return text;
}

// Counts CR LF pairs only: a last piece with no CR LF, or a bare LF, is not counted, so
// "a\r\nb\r\nc" gives 2.
int count_lines(const std::string& bytes) {
    int lines = 0;
    for (std::size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    return lines;
}

// One show_notice call as data; nothing runs on_closed but the test, which calls it to play the
// user closing the notice.
struct Notice {
    std::string text;
    std::function<void()> on_closed;
};

// The shell's side as data, and the UI thread's queue.
class RecordingShell : public WindowShell {
   public:
    // Keeps the callback instead of showing anything, so each test decides whether and when the
    // notice counts as closed.
    void show_notice(const std::string& text, std::function<void()> on_closed) override {
        notices.push_back({text, std::move(on_closed)});
    }
    void show_progress(const std::string& text) override { progress.push_back(text); }
    // Every argument is kept in order, so a test can check the whole sequence, such as {false,
    // true} for disabled at start and enabled after the notice.
    void enable_start(bool enabled) override { start_enabled.push_back(enabled); }
    void hide() override { hidden = true; }
    void destroy() override { destroyed = true; }

    // Any thread, as the session's UiPost.
    UiPost poster() {
        // The lambda captures this, so the shell must outlive the session and any worker that
        // still posts through it; the lock is needed because workers push while the test thread
        // pops.
        return [this](std::function<void()> action) {
            {
                std::lock_guard lock(mutex_);
                posted_.push_back(std::move(action));
            }
            // Notified after the lock is released, so the waiting thread can take the mutex as
            // soon as it wakes.
            arrived_.notify_all();
        };
    }
    // Runs what was posted, in order, until done() holds; false when it did not within the
    // bound.
    template <typename Done>
    bool run_until(Done done) {
        // One deadline covers the whole run, not each action, so a slow chain of posts still fails
        // within EVENT_BOUND.
        const auto deadline = std::chrono::steady_clock::now() + EVENT_BOUND;
        // done() is checked before each action, so nothing runs when it already holds, and actions
        // posted after it holds stay queued for a later run_posted.
        while (!done()) {
            std::function<void()> action;
            {
                std::unique_lock lock(mutex_);
                // The predicate form rechecks the queue on every wakeup; it returns false only
                // when the queue is still empty at the deadline.
                if (!arrived_.wait_until(lock, deadline, [this] { return !posted_.empty(); }))
                    return false;
                // The action is taken out under the lock but run after the lock is released, so an
                // action that posts again does not block on mutex_.
                action = std::move(posted_.front());
                posted_.pop_front();
            }
            action();
        }
        return true;
    }

    // Runs what has been posted so far.
    void run_posted() {
        // The swap takes only what is queued at this moment; anything these actions post lands in
        // the emptied queue and is not run by this call.
        std::deque<std::function<void()>> actions;
        {
            std::lock_guard lock(mutex_);
            actions.swap(posted_);
        }
        for (auto& action : actions) action();
    }

    std::vector<Notice> notices;
    std::vector<std::string> progress;
    std::vector<bool> start_enabled;
    bool hidden = false;
    bool destroyed = false;

   private:
    // Guards posted_ alone; the public record fields above are read and written without it.
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> posted_;
};

// Each session stops its own harvest as it goes.
class WindowSessionTest : public ::testing::Test {
   protected:
    TempDir dir{"kl8-window-session"};
    // Declared after dir, so it is destroyed first; sessions made inside a test body are destroyed
    // before either, so the shell outlives them.
    RecordingShell shell;
};

TEST_F(WindowSessionTest, SaysAtStartWhatCannotWorkAndTheWindowWorksOn) {
    struct Case {
        std::string content;  // the record file's bytes; "<dir>" for a directory in its place
        std::string site;
        std::string note_starts;
        std::string note_has;
        const char* why;
    };
    // Both notes are followed by CR LF and more lines, so the cases check only how a notice
    // starts.
    const std::string no_file = utf8(gbk::NO_RECORD_FILE_NOTE) + "\r\n";
    const std::string bad_site = utf8(gbk::BAD_SITE_NOTE) + "\r\n";
    const Case cases[] = {
        {"", "127.0.0.1:8543", "", "", "a new file and a usable site: nothing to say"},
        {"<dir>", "127.0.0.1:8543", no_file, "", "a directory where the file should be"},
        {"a\nb\n", "127.0.0.1:8543", no_file, "", "not a record file: left as it was"},
        {"", "127.0.0.1:", bad_site, "127.0.0.1:", "a site address without its port"},
    };
    // Each case gets its own folder and shell, so files and notices from one case never reach the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempDir here{"kl8-window-session-case"};
        const std::filesystem::path record = here / "彩票信息.txt";
        // "<dir>" puts a directory where the record file should be, so opening it fails; an empty
        // content writes nothing and leaves the session to make the file.
        if (c.content == "<dir>") {
            std::filesystem::create_directories(record);
        } else if (!c.content.empty()) {
            ASSERT_TRUE(write_file(record, c.content));
        }
        RecordingShell case_shell;
        {
            // The session lives in this inner block, so it is destroyed, releasing the record
            // file, before the case's folder goes at the end of the loop body.
            WindowSession session(case_shell, case_shell.poster(), record, Text(c.site));
            session.open();
            EXPECT_TRUE(case_shell.notices.empty()) << "not before the window shows";
            // Called twice on purpose: the assertion below needs exactly one notice, so the notes
            // must be shown only once.
            session.show_startup_notes();
            session.show_startup_notes();
            if (c.note_starts.empty()) {
                EXPECT_TRUE(case_shell.notices.empty());
                // Leaving the block here also destroys the session before the next case begins.
                continue;
            }
            ASSERT_EQ(case_shell.notices.size(), 1u) << "shown once";
            const std::string note = case_shell.notices[0].text;
            // rfind(x, 0) == 0 is a starts-with test; when note_has is empty the find on the next
            // line matches at 0, so it passes trivially.
            EXPECT_EQ(note.rfind(c.note_starts, 0), 0u) << note;
            EXPECT_NE(note.find(c.note_has), std::string::npos) << note;
            if (c.content != "<dir>" && !c.content.empty()) {
                EXPECT_EQ(read_file(record), c.content) << "left as it was";
            }
            // 开始 after a bad address says so again and makes no request.
            if (c.note_starts == bad_site) {
                // start_enabled empty means enable_start was never called: 开始 was not disabled,
                // because no harvest began.
                session.start(add_days(today(), -1));
                ASSERT_EQ(case_shell.notices.size(), 2u);
                EXPECT_EQ(case_shell.notices[1].text, note);
                EXPECT_FALSE(session.harvesting());
                EXPECT_TRUE(case_shell.start_enabled.empty());
            }
        }
    }
}

TEST_F(WindowSessionTest, AHarvestShowsProgressThenTheFinishNoticeAndStartComesBackAfterIt) {
    DrawSiteProcess site({"--today", iso_day(today()), "--rows-per-day", "5"});
    ASSERT_TRUE(site.ok()) << site.error();
    const std::filesystem::path record = dir / "彩票信息.txt";
    WindowSession session(shell, shell.poster(), record, Text(site.host_port()));
    session.open();

    // Two days before today: four days up to tomorrow, three of them with draws.
    session.start(add_days(today(), -2));
    // enable_start(false) is called within start itself, before any posted action has run.
    EXPECT_EQ(shell.start_enabled, std::vector<bool>{false}) << "disabled while it runs";
    ASSERT_TRUE(shell.run_until([&] { return !shell.notices.empty(); }));

    EXPECT_EQ(shell.notices[0].text, utf8(gbk::FINISH_NOTICE));
    // One progress line a day but the last; tomorrow, the last day, is not reported.
    const std::string prefix = utf8(gbk::PROGRESS_PREFIX);
    // The progress lines reach the shell only through posted actions, which run_until has already
    // run.
    EXPECT_EQ(shell.progress, (std::vector<std::string>{
                                  prefix + date_box_text(add_days(today(), -2)),
                                  prefix + date_box_text(add_days(today(), -1)),
                                  prefix + date_box_text(today()),
                              }));
    // 15 lines are the three days with draws, five rows each.
    EXPECT_EQ(count_lines(read_file(record)), 15);
    EXPECT_EQ(shell.start_enabled, std::vector<bool>{false}) << "until the notice is closed";

    // Playing the user closing the notice is what re-enables 开始; until then the sequence stays
    // {false}.
    shell.notices[0].on_closed();
    EXPECT_EQ(shell.start_enabled, (std::vector<bool>{false, true}));
}

TEST_F(WindowSessionTest, ABadSettingsFileIsSaidAndStartMakesNoRequest) {
    // Any reply would do here: the test only checks that the server receives no request.
    RawHttpServer site([](const ReceivedRequest&) { return Reply{"", false, true}; });
    const Text host("127.0.0.1:" + std::to_string(site.port()));
    const std::filesystem::path record = dir / "彩票信息.txt";
    WindowSession session(shell, shell.poster(), record, host);
    const std::string problem = "/x/kl8-export.ini:3: unknown key 'colour'";
    // Settings are given before open, so the problem is among the start-up notes.
    session.use_settings({problem, std::nullopt, dir / "kl8-export.ini"});
    session.open();
    session.show_startup_notes();
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].text, settings_problem_note(problem));
    // "设置文件有误" first.
    EXPECT_EQ(
        shell.notices[0].text.rfind(utf8("\xC9\xE8\xD6\xC3\xCE\xC4\xBC\xFE\xD3\xD0\xCE\xF3"), 0),
        0u);
    // 开始 repeats the same note instead of harvesting, and the server's request list stays empty.
    session.start(add_days(today(), -1));
    EXPECT_FALSE(session.harvesting());
    ASSERT_EQ(shell.notices.size(), 2u);
    EXPECT_EQ(shell.notices[1].text, settings_problem_note(problem));
    EXPECT_TRUE(site.requests().empty());
}

TEST_F(WindowSessionTest, AnUnreachableSiteNamesTheSettingsFileAndMakesIt) {
    // The port of a site whose process is stopped when this block ends, so start later finds
    // nothing listening there.
    int closed_port = 0;
    {
        DrawSiteProcess gone;
        ASSERT_TRUE(gone.ok()) << gone.error();
        closed_port = gone.port();
    }
    // The settings folder does not exist yet; the test expects the notice to name this path and
    // the file to appear there.
    const std::filesystem::path settings = dir / "settings" / "kl8-export.ini";
    WindowSession session(shell, shell.poster(), dir / "彩票信息.txt",
                          Text("127.0.0.1:" + std::to_string(closed_port)));
    session.use_settings({"", std::string(), settings});
    session.open();
    // One day, tomorrow, whose every try cannot connect (a write that never overwrites a file
    // is the settings file's own test's).
    session.start(add_days(today(), 1));
    ASSERT_TRUE(shell.run_until([&] { return !shell.notices.empty(); }));
    const std::string& notice = shell.notices[0].text;
    EXPECT_NE(notice.find("\r\n" + settings_file_note(settings.string(), true)), std::string::npos)
        << notice;
    // The made file holds a commented-out site line.
    EXPECT_NE(read_file(settings).find("#site = "), std::string::npos);
}

TEST_F(WindowSessionTest, WithoutAnEngineStartSaysWhyAndMakesNoRequest) {
    RawHttpServer site([](const ReceivedRequest&) { return Reply{"", false, true}; });
    const Text host("127.0.0.1:" + std::to_string(site.port()));
    const std::string reason = "the regular-expression object cannot be made (test)";
    int checks = 0;
    // Counts every check; a non-empty string is the reason the check failed.
    auto no_engine = [&] {
        ++checks;
        return reason;
    };
    const std::filesystem::path record = dir / "彩票信息.txt";
    // The false is the same flag that the installed-program tests pass as true; the last argument
    // replaces the check that open runs.
    WindowSession session(shell, shell.poster(), record, host, false, no_engine);
    session.open();
    EXPECT_EQ(checks, 1) << "checked once at start";
    session.show_startup_notes();
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].text, no_engine_note(reason));
    EXPECT_EQ(shell.notices[0].text.rfind(utf8("\xD5\xFD\xD4\xF2\xB1\xED\xB4\xEF\xCA\xBD"), 0), 0u)
        << "正则表达式 first";

    // Each click runs the failing check again: checks go to 2 then 3, and notices to 2 then 3.
    for (int click = 1; click <= 2; ++click) {
        SCOPED_TRACE(click);
        session.start(add_days(today(), -1));
        EXPECT_FALSE(session.harvesting());
        ASSERT_EQ(shell.notices.size(), 1u + click);
        EXPECT_EQ(shell.notices.back().text, no_engine_note(reason));
        EXPECT_EQ(checks, 1 + click) << "a failed check is made again";
    }
    EXPECT_TRUE(shell.start_enabled.empty()) << "开始 stays enabled";
    EXPECT_TRUE(site.requests().empty());
    // The record file exists and is empty: open made it, and the refused starts wrote nothing.
    EXPECT_EQ(read_file(record), "") << "the file is opened, nothing written";
}

TEST_F(WindowSessionTest, AnEngineMendedAfterStartLetsStartRunAndAPassedCheckIsNotMadeAgain) {
    DrawSiteProcess site({"--today", iso_day(today()), "--rows-per-day", "5"});
    ASSERT_TRUE(site.ok()) << site.error();
    int checks = 0;
    // Fails on its first call only; an empty string from the second call on means the check
    // passed.
    auto mended = [&] { return ++checks == 1 ? std::string("not yet") : std::string(); };
    const std::filesystem::path record = dir / "彩票信息.txt";
    WindowSession session(shell, shell.poster(), record, Text(site.host_port()), false, mended);
    session.open();
    // This start runs the check a second time; it passes, so the harvest begins.
    session.start(today());
    EXPECT_EQ(checks, 2);
    ASSERT_TRUE(session.harvesting());
    ASSERT_TRUE(shell.run_until([&] { return !shell.notices.empty(); }));
    EXPECT_EQ(shell.notices[0].text, utf8(gbk::FINISH_NOTICE));
    // Five lines: today and tomorrow are harvested, and only today has draws.
    EXPECT_EQ(count_lines(read_file(record)), 5);
    shell.notices[0].on_closed();
    session.start(today());
    EXPECT_EQ(checks, 2) << "a check that passed holds for the process";
    // The second harvest runs to its own finish notice without checking again.
    ASSERT_TRUE(shell.run_until([&] { return shell.notices.size() == 2; }));
}

// Another program holds the record file (its lock taken by a second open, as a second
// kl8-export would): the start-up note names it, 开始 tries again and makes no request while it
// is held, and runs once it is let go.
TEST_F(WindowSessionTest, ARecordFileHeldAtStartIsTriedAgainAtStartAndNothingIsFetchedWhileHeld) {
    // The site writes each request it gets to this log, so the test can count requests.
    const std::filesystem::path log = dir / "requests.log";
    DrawSiteProcess site(
        {"--today", iso_day(today()), "--rows-per-day", "5", "--log", log.string()});
    ASSERT_TRUE(site.ok()) << site.error();
    const std::filesystem::path record = dir / "彩票信息.txt";
    // A second open of the same path, held for as long as holder lives, keeps the session's own
    // open from taking the file.
    std::shared_ptr<RecordFile> holder = RecordFile::open(record);
    ASSERT_TRUE(holder->is_open()) << holder->error();

    WindowSession session(shell, shell.poster(), record, Text(site.host_port()));
    session.open();
    session.show_startup_notes();
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].text.rfind(utf8(gbk::NO_RECORD_FILE_NOTE) + "\r\n", 0), 0u);
    EXPECT_NE(shell.notices[0].text.find("in use by another program"), std::string::npos)
        << shell.notices[0].text;

    session.start(add_days(today(), -2));
    EXPECT_FALSE(session.harvesting());
    ASSERT_EQ(shell.notices.size(), 2u);
    const std::string& refused = shell.notices[1].text;
    EXPECT_EQ(refused.rfind(utf8("\xBC\xC7\xC2\xBC\xCE\xC4\xBC\xFE\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA"
                                 "\xA3\xAC\xC3\xBB\xD3\xD0\xB7\xA2\xB3\xF6"),
                            0),
              0u)
        << "记录文件无法打开，没有发出: " << refused;
    EXPECT_NE(refused.find("in use by another program"), std::string::npos) << refused;
    EXPECT_NE(refused.find(record.string()), std::string::npos) << refused;
    EXPECT_TRUE(shell.start_enabled.empty()) << "开始 stays enabled";
    EXPECT_TRUE(read_request_log(log).empty()) << "no request while the file is held";

    // Dropping the test's hold lets the next start open the file.
    holder.reset();
    session.start(add_days(today(), -2));
    ASSERT_TRUE(session.harvesting());
    ASSERT_TRUE(shell.run_until([&] { return shell.notices.size() == 3; }));
    EXPECT_EQ(shell.notices[2].text, utf8(gbk::FINISH_NOTICE)) << "nothing about the file";
    EXPECT_EQ(count_lines(read_file(record)), 15);
    // Four requests, one a day from two days back through tomorrow, although tomorrow has no
    // draws.
    EXPECT_EQ(read_request_log(log).size(), 4u) << "the four days up to tomorrow";
}

// The program runs from a folder it cannot write (Program Files, a read-only medium): the
// record file beside it cannot be made. The note names the folder and what to do, at start and
// at 开始, which makes no request; an installed program's data directory gets the plain note.
TEST_F(WindowSessionTest, AFolderThatRefusesTheRecordFileIsNamedWithWhatToDo) {
    RawHttpServer site([](const ReceivedRequest&) { return Reply{"", false, true}; });
    const Text host("127.0.0.1:" + std::to_string(site.port()));
    const std::filesystem::path folder = dir / "只读";
    std::filesystem::create_directories(folder);
    const std::filesystem::path record = folder / "彩票信息.txt";
    // Makes the folder unwritable for its lifetime; when that cannot be done here, the case is
    // skipped.
    UnwritableFolder unwritable(folder);
    if (!unwritable.ok()) GTEST_SKIP() << unwritable.why();

    // "程序所在的文件夹不能写入" and "请把程序移到您自己的文件夹"
    const std::string cannot_write = utf8(
        "\xB3\xCC\xD0\xF2\xCB\xF9\xD4\xDA\xB5\xC4\xCE\xC4\xBC\xFE\xBC\xD0\xB2\xBB\xC4\xDC\xD0\xB4"
        "\xC8\xEB");
    const std::string move_it = utf8(
        "\xC7\xEB\xB0\xD1\xB3\xCC\xD0\xF2\xD2\xC6\xB5\xBD\xC4\xFA\xD7\xD4\xBC\xBA\xB5\xC4\xCE\xC4"
        "\xBC\xFE\xBC\xD0");
    {
        // Scoped so this session is gone before the installed session below opens the same path.
        WindowSession session(shell, shell.poster(), record, host);
        session.open();
        session.show_startup_notes();
        session.start(add_days(today(), -1));
        EXPECT_FALSE(session.harvesting());
        ASSERT_EQ(shell.notices.size(), 2u);
        // The start-up note and the note at 开始 must both have this shape.
        for (const Notice& notice : shell.notices) {
            const std::string& text = notice.text;
            EXPECT_EQ(text.rfind(cannot_write, 0), 0u) << text;
            EXPECT_NE(text.find("\r\n" + folder.string() + "\r\n"), std::string::npos) << text;
            EXPECT_NE(text.find("\r\n" + move_it), std::string::npos) << text;
            EXPECT_NE(text.find("cannot open the record file " + record.string()),
                      std::string::npos)
                << "the system's words last: " << text;
        }
        EXPECT_TRUE(site.requests().empty());
        // Neither the start-up open nor 开始 made the file.
        EXPECT_FALSE(std::filesystem::exists(record));
    }
    RecordingShell installed;
    // With the installed flag set, the note is the plain one, without the advice to move the
    // program.
    WindowSession session(installed, installed.poster(), record, host, true);
    session.open();
    session.show_startup_notes();
    ASSERT_EQ(installed.notices.size(), 1u);
    EXPECT_EQ(installed.notices[0].text.rfind(utf8(gbk::NO_RECORD_FILE_NOTE) + "\r\n", 0), 0u)
        << installed.notices[0].text;
    EXPECT_EQ(installed.notices[0].text.find(move_it), std::string::npos);
}

TEST_F(WindowSessionTest, AStartAfterTomorrowGivesANoteAndNoHarvest) {
    WindowSession session(shell, shell.poster(), dir / "彩票信息.txt", Text(DEFAULT_SITE_HOST));
    session.open();
    // Two days ahead lies past tomorrow, the last day harvested, so start refuses with a note.
    session.start(add_days(today(), 2));
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].text, utf8(gbk::START_AFTER_END_NOTE));
    EXPECT_FALSE(session.harvesting());
    EXPECT_TRUE(shell.start_enabled.empty()) << "开始 stays enabled";
}

TEST_F(WindowSessionTest, AnInstalledProgramNamesTheDataDirectoryAndTheFile) {
    DrawSiteProcess site({"--today", iso_day(today()), "--rows-per-day", "5"});
    ASSERT_TRUE(site.ok()) << site.error();
    // HOME is saved so it can be restored; pointing it at the temp folder makes ~ resolve there.
    const char* saved_home = std::getenv("HOME");
    const std::string home = saved_home != nullptr ? saved_home : "";
    ::setenv("HOME", dir.path().c_str(), 1);
    const std::filesystem::path record = dir / ".local/share/kl8-export/彩票信息.txt";
    std::filesystem::create_directories(record.parent_path());
    {
        // Without the installed flag, the note is the plain label and there is no tooltip.
        WindowSession beside(shell, shell.poster(), record, Text(site.host_port()));
        EXPECT_EQ(beside.record_note(), utf8(gbk::LABEL2_TEXT));
        EXPECT_EQ(beside.record_note_tooltip(), "");
    }
    WindowSession session(shell, shell.poster(), record, Text(site.host_port()), true);
    const std::string note = session.record_note();
    // HOME is restored right after record_note and before any ASSERT can leave the test early.
    if (saved_home != nullptr)
        ::setenv("HOME", home.c_str(), 1);
    else
        ::unsetenv("HOME");
    EXPECT_NE(note.find("~/.local/share/kl8-export"), std::string::npos) << note;
    EXPECT_EQ(note.find(utf8(gbk::CURRENT_DIRECTORY)), std::string::npos) << note;
    EXPECT_EQ(session.record_note_tooltip(), record.string());

    session.open();
    session.start(today());
    ASSERT_TRUE(shell.run_until([&] { return !shell.notices.empty(); }));
    // For an installed program, the finish notice adds a line naming the record file's full path.
    EXPECT_EQ(shell.notices[0].text,
              utf8(gbk::FINISH_NOTICE) + "\r\n" + utf8(gbk::RECORD_FILE_LABEL) + record.string());
    EXPECT_EQ(count_lines(read_file(record)), 5);
}

TEST_F(WindowSessionTest, ClosingDuringAHarvestHidesTheWindowAndDestroysItOnceStopped) {
    // A site that takes the request and stays silent: the harvest is in flight until stopped.
    RawHttpServer silent([](const ReceivedRequest&) { return Reply{"", false, true}; });
    const Text host("127.0.0.1:" + std::to_string(silent.port()));
    {
        WindowSession session(shell, shell.poster(), dir / "彩票信息.txt", host);
        session.open();
        // With no harvest running, close asks for destruction at once.
        EXPECT_EQ(session.close(), WindowSession::CloseStep::destroy) << "nothing runs";
    }
    struct Case {
        bool can_wait;
        WindowSession::CloseStep step;
        const char* why;
    };
    const Case cases[] = {
        {true, WindowSession::CloseStep::wait, "hidden, stopped off the UI thread"},
        {false, WindowSession::CloseStep::destroy, "stopped before the close returns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RecordingShell case_shell;
        // The silent server is shared by both cases, so each case counts only requests made after
        // this point.
        const std::size_t requests = silent.requests().size();
        WindowSession session(case_shell, case_shell.poster(), dir / "彩票信息.txt", host);
        session.open();
        session.start(add_days(today(), -1));
        ASSERT_TRUE(session.harvesting());
        // The first request has reached the site.
        const auto deadline = std::chrono::steady_clock::now() + EVENT_BOUND;
        // Polls until a new request arrives, so the close happens while the harvest waits on a
        // reply that never comes.
        while (silent.requests().size() == requests &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GT(silent.requests().size(), requests);
        // If it may wait, the window hides and destruction comes later by a post; if not, the
        // harvest is stopped before close returns.
        EXPECT_EQ(session.close(c.can_wait), c.step);
        EXPECT_EQ(case_shell.hidden, c.can_wait);
        // A second close while the first is being handled is refused.
        EXPECT_EQ(session.close(c.can_wait), WindowSession::CloseStep::refuse) << "once only";
        if (c.can_wait) {
            ASSERT_TRUE(case_shell.run_until([&] { return case_shell.destroyed; }));
        }
        EXPECT_FALSE(session.harvesting());
        // The harvest's finish comes after the close: no notice, 开始 stays as it was.
        case_shell.run_posted();
        EXPECT_TRUE(case_shell.notices.empty());
        EXPECT_EQ(case_shell.start_enabled, std::vector<bool>{false});
    }
}

}  // namespace
}  // namespace kl8
