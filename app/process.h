#pragma once
// What the command line needs from the operating system besides files and the network: its
// arguments as UTF-8, the stop request (Ctrl-C), and the allocator's habits. One file per
// platform: process_posix.cpp (signals), process_win32.cpp (SetConsoleCtrlHandler).

#include <chrono>
#include <string>
#include <vector>

namespace kl8 {

// The arguments after the program name, as UTF-8: argv as given on POSIX; on Windows the
// wide command line (argv there is in the ANSI code page and loses Chinese file names).
std::vector<std::string> command_line_args(int argc, char** argv);

// Ctrl-C (and on POSIX SIGINT and SIGTERM) no longer ends the process; each becomes a stop
// request that wait_for_stop() reports. Call on the main thread before any other thread
// starts: on POSIX the signals are blocked, and threads started later inherit that, so a stop
// never lands in the middle of a write.
void take_stop_requests();

enum class StopWait {
    stop,       // Ctrl-C (SIGINT) came
    terminate,  // a termination request came (SIGTERM); the exit code then says so (143)
    woken,      // wake_stop_waiter() was called
    timeout,    // neither within the time given
};
// Waits on the main thread for a stop request or a wake-up, at most `most`.
StopWait wait_for_stop(std::chrono::milliseconds most);
// Ends a wait_for_stop() at once (or the next one); callable from any thread.
void wake_stop_waiter();

// Memory habits for a harvest, whose pages and their copies (0.5-1 MiB each) are short lived.
void tune_allocator_for_pages();

}  // namespace kl8
