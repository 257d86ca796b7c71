/*
 * Starts a program with posix_spawn, with standard input on /dev/null and standard output and
 * error each sent to its file, closed or duplicated from a descriptor of the test's, and keeps
 * track of how it ended. The constructor builds argv and the environment before the spawn. wait
 * polls with WNOHANG until the child ends or the bound passes, and stores the outcome in status_.
 * The destructor reads status_ to tell whether the child still has to be killed and reaped. out
 * and err read back the two files, which only the file kind fills.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>
#include <thread>

#include "tests/support/temp_files.h"

extern char** environ;

namespace kl8::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& dir, const std::vector<std::string>& env,
                           const ChildStreams& streams)
    : out_(dir / "child.out"), err_(dir / "child.err") {
    // The pointers borrow from program and args, which outlive the spawn; posix_spawn takes
    // non-const char pointers, so const is cast away, and the strings are not written.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The environment is put together here, not in the child: after a fork in a process with
    // threads (the window tests run wx) only async-signal-safe calls are sound.
    // A name given in env replaces the test's own value (getenv would find the first one).
    auto overridden = [&env](std::string_view entry) {
        // The name keeps its '=': "PATH=/bin" gives "PATH=", so an override of PATH does not also
        // drop "PATHEXT=...". An entry without '=' gives an empty name, and that matches any entry
        // whenever env is not empty.
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        for (const std::string& e : env) {
            if (e.compare(0, name.size(), name) == 0) return true;
        }
        return false;
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!overridden(*e)) environment.emplace_back(*e);
    }
    // The overrides go last, after the test's own entries under other names.
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    // envp points into environment, which must not change until posix_spawn has returned.
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const struct {
        int fd;
        const ChildStream& stream;
        const std::filesystem::path& file;
    } outputs[] = {{STDOUT_FILENO, streams.out, out_}, {STDERR_FILENO, streams.err, err_}};
    for (const auto& [fd, stream, file] : outputs) {
        switch (stream.kind) {
            case ChildStream::Kind::file:
                posix_spawn_file_actions_addopen(&actions, fd, file.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
                break;
            case ChildStream::Kind::closed:
                // The child starts without this descriptor open.
                posix_spawn_file_actions_addclose(&actions, fd);
                break;
            case ChildStream::Kind::descriptor:
                // The child gets a copy of the test's descriptor on fd; the test's own stays open.
                posix_spawn_file_actions_adddup2(&actions, stream.fd, fd);
                break;
        }
    }
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        // With pid_ at -1, signal and the destructor do nothing and wait returns -1.
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    // status_ stays -1 only while the child has not been reaped; a wait that timed out leaves -2.
    if (status_ == -1 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ChildProcess::signal(int sig) const {
    if (pid_ > 0) ::kill(pid_, sig);
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (status_ != -1) return status_;
    if (pid_ <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int raw = 0;
        pid_t got = ::waitpid(pid_, &raw, WNOHANG);
        if (got == pid_) {
            // For example, exit(3) gives 3, and a death by SIGKILL (9) gives 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return status_;
        }
        // The deadline is checked after the non-blocking waitpid, so a child that ends right at
        // the bound still reports its status.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            // -2 marks a child that was killed and reaped, so the destructor does not kill it
            // again.
            status_ = -2;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ChildProcess::out() const { return read_file(out_); }
std::string ChildProcess::err() const { return read_file(err_); }

}  // namespace kl8::test
