#pragma once
// A real HTTP forward proxy on loopback for the tests: Debian's tinyproxy (package
// tinyproxy-bin, from scripts/packages.txt), run in the foreground as the current user with its
// own configuration and log in a temporary directory (POSIX).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_files.h"

namespace kl8::test {

class ForwardProxy {
   public:
    // Starts tinyproxy on a free loopback port. ok() is false, error() says why, when the
    // program is missing or does not come up within 2 minutes.
    ForwardProxy();
    ~ForwardProxy();  // stops it (SIGTERM, then SIGKILL)
    ForwardProxy(const ForwardProxy&) = delete;
    ForwardProxy& operator=(const ForwardProxy&) = delete;

    bool ok() const { return port_ > 0; }
    const std::string& error() const { return error_; }
    // "127.0.0.1:PORT".
    std::string host_port() const { return "127.0.0.1:" + std::to_string(port_); }

    // The request lines the proxy received, in order, as its log names them: "GET
    // http://127.0.0.1:8543/lottery/... HTTP/1.1". The proxy's threads may write a line a
    // little after the client had its answer: at least this many are waited for, up to 2
    // minutes.
    std::vector<std::string> requests(std::size_t at_least = 0) const;

   private:
    static std::vector<std::string> request_lines(const std::string& log);

    TempDir dir_{"proxy"};
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
    std::string error_;
};

}  // namespace kl8::test
