#pragma once
// The local site's connections on its own socket loop under httplib's parser and writer, so
// that a handler can reach the raw connection: log the request exactly as received, or
// bypass httplib to stall, dribble, cut an answer short or close without a byte.

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace kl8 {

inline constexpr int READ_TIMEOUT_MS = 10000;
inline constexpr int WRITE_TIMEOUT_MS = 10000;
// Waits are cut into slices of this length so that stop() is seen promptly.
inline constexpr int WAIT_SLICE_MS = 100;

// One client connection as httplib's Stream: reads are buffered, and every byte handed to the
// request parser is kept in head() so that the log shows the request exactly as received.
// After abandon(), httplib's own writes fail, which makes it end the connection.
class Connection final : public httplib::Stream {
   public:
    Connection(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    bool is_readable() const override { return pos_ < len_ || wait(POLLIN, READ_TIMEOUT_MS); }
    bool is_writable() const override { return !abandoned_ && wait(POLLOUT, WRITE_TIMEOUT_MS); }

    ssize_t read(char* ptr, std::size_t size) override;

    ssize_t write(const char* ptr, std::size_t size) override;

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            address_text(addr, ip, port);
        }
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            address_text(addr, ip, port);
        }
    }
    socket_t socket() const override { return fd_; }

    // Writes all of data, bypassing httplib; false when the client is gone or too slow.
    bool send_all(std::string_view data);
    void abandon() { abandoned_ = true; }
    bool abandoned() const { return abandoned_; }

    // Between requests: true once the next request's first byte (or the client's close) is
    // there, false after timeout_ms of silence or on stop.
    bool wait_for_request(int timeout_ms) const { return pos_ < len_ || wait(POLLIN, timeout_ms); }
    void start_request() { head_.clear(); }
    const std::string& head() const { return head_; }

    // Returns when the client closes its side or the server stops; what the client still
    // sends is read and dropped.
    void wait_for_hangup();

   private:
    static void address_text(const sockaddr_storage& addr, std::string& ip, int& port);

    // Polls in slices so that a stop is noticed; true when the event came.
    bool wait(short events, int timeout_ms) const;

    int fd_;
    const std::atomic<bool>& stopping_;
    char buffer_[16384];
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    std::string head_;
    bool abandoned_ = false;
};

// The connection the calling pool thread is serving, nullptr outside a request.
Connection* current_connection();

// httplib's server with our own per-connection loop: process_request (httplib's parser,
// router and writer) runs over a Connection that the handlers can reach.
class SiteHttpServer final : public httplib::Server {
   public:
    explicit SiteHttpServer(const std::atomic<bool>& stopping) : stopping_(stopping) {}

    // Server::stop() acts only once listen_after_bind has marked the server running, so a
    // stop that comes right after bind() would be lost. Closing the listening socket ourselves
    // works at any time: the accept loop ends on an invalid socket whether it is already
    // running or not.
    void close_listener() {
        const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
        if (sock != INVALID_SOCKET) {
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
        }
    }

   private:
    bool process_and_close_socket(socket_t sock) override;

    const std::atomic<bool>& stopping_;
};

}  // namespace kl8
