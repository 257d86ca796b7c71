#pragma once
// Runs a program as a child process with its output in files, for the end-to-end tests.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kl8::test {

// Where a child's standard output or error goes: its file in dir (child.out, child.err),
// nowhere (the descriptor closed, as a shell's ">&-" leaves it) or a descriptor of the test's
// (a pipe's writing end; the child gets a copy).
struct ChildStream {
    enum class Kind { file, closed, descriptor };
    Kind kind = Kind::file;
    int fd = -1;  // for Kind::descriptor
};
struct ChildStreams {
    ChildStream out;
    ChildStream err;
};

class ChildProcess {
   public:
    // Starts program with args and the test's environment plus env ("NAME=value"); standard
    // input is /dev/null, standard output and error go where streams says (by default to
    // files in dir: child.out, child.err). A program that cannot be started waits as -1.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::filesystem::path& dir, const std::vector<std::string>& env = {},
                 const ChildStreams& streams = {});
    ~ChildProcess();  // kills a child that has not been waited for
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    pid_t pid() const { return pid_; }
    void signal(int sig) const;
    // The exit status (0-255), 128 + signal for a death by a signal, -1 after timeout (the
    // child is then killed).
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(120));
    std::string out() const;
    std::string err() const;

   private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::filesystem::path out_, err_;
};

}  // namespace kl8::test
