/*
 * Starts kl8-drawsite as a child process with its stdout on a pipe, and reads its first line a
 * byte at a time until it finds "listening on HOST:PORT". The port is parsed from after the last
 * colon. Any failure leaves a message in error_ and stops the child, so ok() turns false. stop()
 * kills and reaps the child once and keeps its exit status, and the destructor calls it before
 * closing the pipe. read_request_log turns the site's escaped log back into the raw request heads.
 */
#include "tests/support/site_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tests/support/temp_files.h"

extern char** environ;

namespace kl8::test {
namespace {

// Guards against a hang only: the line comes within a second even from a sanitizer build.
constexpr int STARTUP_LIMIT_MS = 120000;
constexpr std::string_view LISTENING = "listening on ";

}  // namespace

DrawSiteProcess::DrawSiteProcess(std::vector<std::string> extra_args, SiteBreaks breaks) {
    // Port 0 lets the site pick a free port; the one it got comes back in its first line.
    std::vector<std::string> args = {KL8_DRAWSITE_PATH, "--port", "0"};
    // "--breaks none" is added only when the test gave no --breaks of its own, so the command line
    // never carries two.
    const bool own_breaks =
        std::find(extra_args.begin(), extra_args.end(), "--breaks") != extra_args.end();
    if (breaks == SiteBreaks::none && !own_breaks) {
        args.push_back("--breaks");
        args.push_back("none");
    }
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive and unchanged until
    // posix_spawn returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int fds[2];
    // Close-on-exec on both ends keeps the pipe's own descriptors out of the child; only the dup2
    // copy survives exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy: only the child's stdout stays open in it.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // Set before the rc check so that the destructor closes the read end even when the spawn
    // failed.
    stdout_fd_ = fds[0];
    if (rc != 0) {
        // With pid_ at -1, stop() neither signals nor waits.
        pid_ = -1;
        error_ = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return;
    }

    std::string line;
    // Only 100 ms poll time-outs are counted, so the limit is 120 s of silence; time spent reading
    // bytes is not counted.
    for (int waited = 0; waited < STARTUP_LIMIT_MS;) {
        pollfd p{stdout_fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r == 0) {
            waited += 100;
            continue;
        }
        // A poll interrupted by a signal is retried without counting it as waiting.
        if (r < 0 && errno == EINTR) continue;
        char c;
        const ssize_t n = ::read(stdout_fd_, &c, 1);
        // The parent closed its write end above, so read returns 0 once the child exits or closes
        // stdout, and the loop ends early instead of waiting out the limit.
        if (n <= 0) break;
        if (c == '\n') break;
        line += c;
    }
    // rfind at position 0 is a prefix test: the line must begin with "listening on ".
    if (line.rfind(LISTENING, 0) != 0) {
        error_ = "kl8-drawsite did not start (first line: \"" + line + "\")";
        stop();
        return;
    }
    host_port_ = line.substr(LISTENING.size());
    // The last colon, so a bracketed IPv6 host such as "[::1]:5000" still yields 5000.
    const std::size_t colon = host_port_.rfind(':');
    // atoi gives 0 for text that is not a number, so a missing or malformed port becomes the error
    // below.
    port_ = colon == std::string::npos ? 0 : std::atoi(host_port_.c_str() + colon + 1);
    if (port_ <= 0) {
        error_ = "kl8-drawsite printed no port: \"" + line + "\"";
        stop();
    }
}

DrawSiteProcess::~DrawSiteProcess() {
    stop();
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

std::string DrawSiteProcess::day_url(std::string_view day_text) const {
    return "http://" + host_port_ + "/lottery/draw/list/543?d=" + std::string(day_text);
}

int DrawSiteProcess::stop(int signal) {
    if (pid_ > 0) {
        ::kill(pid_, signal);
        int status = 0;
        // waitpid is retried when a signal interrupts it, so the child is always reaped before its
        // status is read.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // A child killed by the signal itself gives -1; one that catches SIGTERM and exits 0 gives
        // 0.
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        // ok() reads port_, so it turns false once the child is stopped.
        port_ = 0;
    }
    // Once pid_ is -1, later calls skip the block and return the status kept from the first call.
    return exit_status_;
}

std::vector<std::string> read_request_log(const std::filesystem::path& log_file) {
    std::vector<std::string> requests;
    std::istringstream lines(read_file(log_file));
    // Log records are split on raw newlines, so the CR and LF inside a request can only appear in
    // escaped form.
    for (std::string line; std::getline(lines, line);) {
        std::string raw;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // A backslash at the very end of a line has nothing to escape and is kept as it is.
            if (line[i] != '\\' || i + 1 == line.size()) {
                raw += line[i];
                continue;
            }
            const char e = line[++i];
            if (e == 'r') {
                raw += '\r';
            } else if (e == 'n') {
                raw += '\n';
            } else if (e == 'x' && i + 2 < line.size()) {
                raw += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                // Any other escaped character stands for itself, so "\\\\" in the log gives one
                // backslash.
                raw += e;
            }
        }
        requests.push_back(std::move(raw));
    }
    return requests;
}

}  // namespace kl8::test
