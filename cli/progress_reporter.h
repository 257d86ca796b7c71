#pragma once
// The export's progress on standard error: a bar redrawn in place on a terminal, otherwise at
// most one line a second; what went wrong with a day always, also when quiet.

#include <chrono>
#include <mutex>

#include "foundation/text.h"
#include "harvest/harvest_runner.h"

namespace kl8 {

// Called on the worker threads and, for long_wait, on the thread fetching the next day
// meanwhile; the main thread ends the open line.
class ProgressReporter {
   public:
    using Clock = std::chrono::steady_clock;

    // quiet: only what went wrong, no progress lines.
    explicit ProgressReporter(bool quiet);

    void day_done(const DayReport& day, const HarvestSummary& so_far);

    // A try of the day waits as long as the site asked: said on a line of its own, so that a
    // still progress line does not look like a hang.
    void long_wait(const Text& day, std::chrono::seconds wait);

    void finish_line();

   private:
    void end_open_line();
    void progress_line(const std::string& utf8);

    std::mutex mutex_;
    bool quiet_;
    bool terminal_;
    bool open_line_ = false;
    Clock::time_point start_;
    Clock::time_point last_print_{};
};

}  // namespace kl8
