// The harvest as an object its caller owns: stopping it, or letting it go, leaves nothing of
// the chain behind, and two harvests over two files do not share a thing.
#include "harvest/harvest_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "record/record_file.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/temp_files.h"
#include "web/fetch.h"

namespace kl8 {
namespace {

// The summary a chain's finished callback hands over, and a wait for it.
struct FinishedSummary {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<HarvestSummary> summary;

    HarvestFrontEnd front_end() {
        HarvestFrontEnd front_end;
        front_end.finished = [this](const HarvestSummary& s) {
            std::lock_guard lock(mutex);
            summary = s;
            done.notify_all();
        };
        return front_end;
    }
    bool wait() {
        std::unique_lock lock(mutex);
        // A bound for a hung chain only: a working one ends at once.
        return done.wait_for(lock, std::chrono::minutes(2), [this] { return summary.has_value(); });
    }
};

// Polls for a condition another thread brings about; false when it never came.
template <typename Condition>
bool poll_until(Condition condition) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

HarvestSettings settings_for(std::shared_ptr<RecordFile> file, int port) {
    HarvestSettings settings;
    settings.record_file = std::move(file);
    settings.site_host = Text("127.0.0.1:" + std::to_string(port));
    settings.proxy = Text();
    settings.start_day = make_datetime(2014, 3, 1);
    settings.end_day = make_datetime(2014, 3, 2);
    settings.now = make_datetime(2020, 1, 1);
    settings.max_tries = 1;
    return settings;
}

TEST(HarvestTest, StoppedOrLetGoItLeavesTheRecordFileFree) {
    web_global_init();
    // The first request is taken and never answered: the chain waits until it is stopped.
    test::RawHttpServer silent([](const test::ReceivedRequest&) {
        return test::Reply{.bytes = "", .close = false, .stall = true};
    });
    for (const bool by_destructor : {false, true}) {
        SCOPED_TRACE(by_destructor ? "the owner lets the harvest go" : "the owner stops it");
        test::TempDir dir("harvest");
        const auto path = dir.path() / "records.txt";
        FinishedSummary finished;
        {
            auto harvest = std::make_unique<Harvest>();
            HarvestSettings settings = settings_for(RecordFile::open(path), silent.port());
#ifdef _WIN32
            // Under Wine closing the request's handle does not end a read in progress: the
            // time-out does, and the stop then finds the chain ending.
            settings.idle_timeout = std::chrono::seconds(1);
#else
            settings.idle_timeout = std::chrono::minutes(5);
#endif
            const int before = silent.connection_count();
            ASSERT_EQ(harvest->start(settings, finished.front_end()), StartResult::started);
            settings.record_file.reset();
            EXPECT_TRUE(harvest->running());
            ASSERT_TRUE(poll_until([&] { return silent.connection_count() > before; }));
            EXPECT_EQ(harvest->start(settings_for(nullptr, silent.port()), HarvestFrontEnd{}),
                      StartResult::already_running)
                << "one chain at a time for one Harvest";
            if (!by_destructor) {
                harvest->stop();
                EXPECT_FALSE(harvest->running());
            }
            harvest.reset();
        }
        ASSERT_TRUE(finished.wait());
        EXPECT_TRUE(finished.summary->stopped);
        // The lock is gone with the last reference: a second open in this process would be
        // refused while the chain still held the file.
        const auto again = RecordFile::open(path);
        EXPECT_TRUE(again->is_open()) << again->error();
    }
}

// Holds the chain in its letting go (the front end's callbacks go with the chain) until the test
// opens it, so that a start comes in that moment.
struct LetGoGate {
    std::mutex mutex;
    std::condition_variable opened_cv;
    bool opened = false;
    void open() {
        std::lock_guard lock(mutex);
        opened = true;
        opened_cv.notify_all();
    }
};
struct HeldUntilOpened {
    std::shared_ptr<LetGoGate> gate;
    ~HeldUntilOpened() {
        if (!gate) return;
        std::unique_lock lock(gate->mutex);
        gate->opened_cv.wait(lock, [this] { return gate->opened; });
    }
};

// The finished report is the front end's sign that a new harvest may start (the window enables
// 开始 with it): a start right after it is never refused as already running while the chain is
// still letting go of what it held. A start from inside the report is.
TEST(HarvestTest, AStartRightAfterTheFinishedReportIsTaken) {
    web_global_init();
    test::RawHttpServer site(
        [](const test::ReceivedRequest&) { return test::ok_reply("<html>no draws</html>"); });
    test::TempDir dir("harvest");
    Harvest harvest;
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        FinishedSummary finished;
        auto gate = std::make_shared<LetGoGate>();
        std::optional<StartResult> from_the_report;
        // Only the chain holds it: it waits as the chain lets go of its callbacks.
        auto held = std::make_shared<HeldUntilOpened>();
        held->gate = gate;
        HarvestFrontEnd front_end;
        front_end.finished = [&harvest, &from_the_report, report = finished.front_end().finished,
                              held = std::move(held)](const HarvestSummary& summary) {
            from_the_report = harvest.start(HarvestSettings{}, HarvestFrontEnd{});
            report(summary);
        };
        HarvestSettings settings = settings_for(
            RecordFile::open(dir / ("records-" + std::to_string(run) + ".txt")), site.port());
        settings.end_day = settings.start_day;
        ASSERT_EQ(harvest.start(settings, std::move(front_end)), StartResult::started);
        settings.record_file.reset();
        ASSERT_TRUE(finished.wait());
        EXPECT_EQ(from_the_report, StartResult::already_running);
        // Another file: this run's is still held.
        settings.record_file = RecordFile::open(dir / ("again-" + std::to_string(run) + ".txt"));
        ASSERT_TRUE(settings.record_file->is_open()) << settings.record_file->error();
        gate->open();
        const StartResult again = harvest.start(settings, HarvestFrontEnd{});
        settings.record_file.reset();
        EXPECT_EQ(again, StartResult::started);
        harvest.stop();
    }
}

TEST(HarvestTest, TwoHarvestsOverTwoFilesRunSideBySide) {
    web_global_init();
    // The first request of each harvest is held until both harvests have sent one.
    std::mutex mutex;
    std::condition_variable both_in;
    int waiting = 0;
    test::RawHttpServer site([&](const test::ReceivedRequest&) {
        std::unique_lock lock(mutex);
        ++waiting;
        both_in.notify_all();
        both_in.wait(lock, [&] { return waiting >= 2; });
        return test::ok_reply("<html><body>no draws</body></html>");
    });
    test::TempDir dir("harvest");
    FinishedSummary first_finished;
    FinishedSummary second_finished;
    Harvest first;
    Harvest second;
    ASSERT_EQ(first.start(settings_for(RecordFile::open(dir.path() / "a.txt"), site.port()),
                          first_finished.front_end()),
              StartResult::started);
    ASSERT_EQ(second.start(settings_for(RecordFile::open(dir.path() / "b.txt"), site.port()),
                           second_finished.front_end()),
              StartResult::started);
    ASSERT_TRUE(first_finished.wait());
    ASSERT_TRUE(second_finished.wait());
    for (const FinishedSummary* finished : {&first_finished, &second_finished}) {
        EXPECT_EQ(finished->summary->days_done, 2);
        EXPECT_TRUE(finished->summary->failed_days.empty());
        EXPECT_FALSE(finished->summary->stopped);
    }
}

// The chain works its days on one thread of its own, in day order, with one request at a time
// (each day's page asked for once, in day order), and reports its end once, after the last day.
TEST(HarvestTest, TheDaysRunInOrderOnOneWorkerThread) {
    web_global_init();
    std::mutex mutex;
    std::vector<std::string> asked;
    int in_handler = 0;
    int most_in_handler = 0;
    test::RawHttpServer site([&](const test::ReceivedRequest& request) {
        {
            std::lock_guard lock(mutex);
            most_in_handler = std::max(most_in_handler, ++in_handler);
            const std::size_t from = request.head.find("d=");
            asked.push_back(request.head.substr(from + 2, request.head.find(' ', from) - from - 2));
        }
        test::Reply reply = test::ok_reply("<html><body>no draws</body></html>");
        std::lock_guard lock(mutex);
        --in_handler;
        return reply;
    });
    test::TempDir dir("harvest");
    std::vector<std::string> done_days;
    std::vector<std::thread::id> done_threads;
    int finished_count = 0;
    int done_before_finished = -1;
    FinishedSummary finished;
    HarvestFrontEnd front_end = finished.front_end();
    front_end.day_done = [&](const DayReport& day, const HarvestSummary&) {
        done_days.push_back(day.day_text.str());
        done_threads.push_back(std::this_thread::get_id());
    };
    front_end.finished = [&, report = front_end.finished](const HarvestSummary& summary) {
        ++finished_count;
        done_before_finished = static_cast<int>(done_days.size());
        report(summary);
    };
    HarvestSettings settings = settings_for(RecordFile::open(dir.path() / "a.txt"), site.port());
    settings.end_day = make_datetime(2014, 3, 9);
    settings.rowless_days_limit = 0;  // pages without draws, every day of them fetched
    Harvest harvest;
    ASSERT_EQ(harvest.start(settings, std::move(front_end)), StartResult::started);
    settings.record_file.reset();
    ASSERT_TRUE(finished.wait());
    harvest.stop();
    const std::vector<std::string> days = {"2014/3/1", "2014/3/2", "2014/3/3",
                                           "2014/3/4", "2014/3/5", "2014/3/6",
                                           "2014/3/7", "2014/3/8", "2014/3/9"};
    EXPECT_EQ(done_days, days);
    EXPECT_EQ(asked, days);
    EXPECT_EQ(most_in_handler, 1);
    EXPECT_EQ(finished.summary->days_done, 9);
    EXPECT_EQ(finished_count, 1);
    EXPECT_EQ(done_before_finished, 9);
    ASSERT_EQ(done_threads.size(), days.size());
    for (const std::thread::id id : done_threads) {
        EXPECT_EQ(id, done_threads.front()) << "one worker for the whole chain";
    }
    EXPECT_NE(done_threads.front(), std::this_thread::get_id());
}

}  // namespace
}  // namespace kl8
