#pragma once
// The exit codes of kl8-export, the same for every command (the export, check, chart and convert)
// and for main. --help of each command lists the ones it uses.

namespace kl8 {

enum ExitCode : int {
    EXIT_DONE = 0,           // every day fetched; check: the file shows no problem; chart written
    EXIT_PROBLEMS = 1,       // check: the file shows problems; convert: lines were not draws
    EXIT_REFUSED = 2,        // bad arguments, an unusable site, proxy or record file; no window
    EXIT_DAYS_FAILED = 3,    // a day failed, a row or line was not written, the file was changed
    EXIT_HANGUP = 129,       // 128 + SIGHUP
    EXIT_INTERRUPTED = 130,  // 128 + SIGINT: Ctrl-C
    EXIT_TERMINATED = 143,   // 128 + SIGTERM
};

}  // namespace kl8
