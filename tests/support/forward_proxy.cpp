#include "tests/support/forward_proxy.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace kl8::test {
namespace {

constexpr const char* TINYPROXY = "/usr/bin/tinyproxy";
// Guards against a hang only: the start and the log lines come far sooner on any machine.
constexpr std::chrono::minutes START_BOUND{2};
constexpr std::chrono::minutes LOG_BOUND{2};

// A port the system gives out as free now. tinyproxy cannot be told to take port 0 and say
// which it got, so a port is picked this way and the start is tried again when another
// program took it meanwhile.
int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

}  // namespace

ForwardProxy::ForwardProxy() {
    if (::access(TINYPROXY, X_OK) != 0) {
        error_ = std::string(TINYPROXY) + " is missing: scripts/setup installs tinyproxy-bin";
        return;
    }
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const int port = free_loopback_port();
        const std::filesystem::path log = dir_ / "proxy.log";
        std::filesystem::remove(log);
        // Info is the level at which tinyproxy logs each request line.
        const std::string config = "Port " + std::to_string(port) +
                                   "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                                   "LogLevel Info\nLogFile \"" +
                                   log.string() + "\"\nAllow 127.0.0.1\n";
        if (!write_file(dir_ / "proxy.conf", config)) {
            error_ = "cannot write the proxy's configuration";
            return;
        }
        process_ = std::make_unique<ChildProcess>(
            TINYPROXY, std::vector<std::string>{"-d", "-c", (dir_ / "proxy.conf").string()},
            dir_.path());
        const auto deadline = std::chrono::steady_clock::now() + START_BOUND;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = read_file(log);
            if (text.find("Accepting connections") != std::string::npos) {
                port_ = port;
                break;
            }
            // A port taken meanwhile: tinyproxy says so on standard error and exits.
            if (const std::string why = process_->err();
                why.find("Could not") != std::string::npos) {
                error_ = "tinyproxy did not start: " + why;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (port_ == 0) process_.reset();
    }
    if (port_ > 0) error_.clear();
    if (port_ == 0 && error_.empty()) error_ = "tinyproxy did not start within 2 minutes";
}

ForwardProxy::~ForwardProxy() {
    if (!process_) return;
    process_->signal(SIGTERM);
    process_->wait(std::chrono::seconds(5));  // kills it when it does not stop
}

std::vector<std::string> ForwardProxy::requests(std::size_t at_least) const {
    const auto deadline = std::chrono::steady_clock::now() + LOG_BOUND;
    std::vector<std::string> lines = request_lines(read_file(dir_ / "proxy.log"));
    while (lines.size() < at_least && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines = request_lines(read_file(dir_ / "proxy.log"));
    }
    return lines;
}

std::vector<std::string> ForwardProxy::request_lines(const std::string& text) {
    std::vector<std::string> lines;
    const std::string mark = "]: Request (file descriptor ";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        const std::size_t start = text.find("): ", at) + 3;
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        at = end;
    }
    return lines;
}

}  // namespace kl8::test
