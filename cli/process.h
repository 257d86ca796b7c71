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

// Makes the standard streams safe to write before any file is opened: a stream the process was
// started without (a launcher's "2>&-"; on Windows a missing or dead standard handle) is
// opened on the null device, so that no file opened later takes its place and gets the
// program's messages. On POSIX a write to a pipe whose reader has gone (progress piped into
// head) then fails with EPIPE instead of ending the process with SIGPIPE. Call first in main.
void prepare_standard_streams();

// Ctrl-C (and on POSIX SIGINT, SIGTERM and SIGHUP) no longer ends the process; each becomes a
// stop request that wait_for_stop() reports. Call on the main thread before any other thread
// starts: on POSIX the signals are blocked, and threads started later inherit that, so a stop
// never lands in the middle of a write.
void take_stop_requests();

enum class StopWait {
    stop,       // Ctrl-C (SIGINT) came
    terminate,  // a termination request came (SIGTERM); the exit code then says so (143)
    hangup,     // the terminal went away (SIGHUP, POSIX only); ends as a termination (129)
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
