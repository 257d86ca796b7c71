// The command line's process on POSIX systems: signals and glibc's allocator.

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "cli/process.h"

namespace kl8 {
namespace {

// SIGUSR1 is how another thread wakes the waiting main thread, instead of it noticing at the
// next tick.
sigset_t taken_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);
    return set;
}

}  // namespace

std::vector<std::string> command_line_args(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void prepare_standard_streams() {
    // open() gives the lowest free descriptor: with 0 to fd - 1 open, a closed fd is the one
    // /dev/null gets.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    // Every write to standard output and error is checked (foundation/console.h): a reader
    // that has gone is a failed write, not the end of a harvest.
    signal(SIGPIPE, SIG_IGN);
}

void take_stop_requests() {
    // Taken by the main thread alone, with sigtimedwait: the workers inherit the blocked mask.
    const sigset_t set = taken_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopWait wait_for_stop(std::chrono::milliseconds most) {
    const sigset_t set = taken_signals();
    const auto ms = most.count();
    timespec tick{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000 * 1000};
    const int sig = sigtimedwait(&set, nullptr, &tick);
    if (sig == SIGINT) return StopWait::stop;
    if (sig == SIGTERM) return StopWait::terminate;
    if (sig == SIGHUP) return StopWait::hangup;
    if (sig == SIGUSR1) return StopWait::woken;
    return StopWait::timeout;
}

void wake_stop_waiter() { kill(getpid(), SIGUSR1); }

void tune_allocator_for_pages() {
    // Above glibc's mmap threshold every page buffer is a fresh mapping, paid for in page
    // faults and zero-filling each day; below it the same heap pages are reused.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace kl8
