// RawHttpServer's HTTP framing, the same on every platform: requests split at their empty line
// and Content-Length, replies written as the handler gives them. The sockets are the
// platform's (tests/support/raw_socket.h).

#include "tests/support/raw_http_server.h"

#include <algorithm>
#include <string>

#include "foundation/ascii.h"
#include "tests/support/raw_socket.h"

namespace kl8::test {

namespace {

// The leading CR LF keeps a header whose name only ends in content-length from matching. The
// request line always comes before the first header, so every header line follows a CR LF. The 17
// skips "\r\ncontent-length:", and stoul skips the spaces and stops at the CR. Without the header
// the body is empty.
std::size_t content_length(const std::string& head) {
    const std::string lower = ascii_lower(head);
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return std::stoul(lower.substr(at + 17));
}

}  // namespace

std::string http_reply(std::string_view status, const std::vector<std::string>& headers,
                       std::string_view body) {
    // The header lines come without their CR LF.
    std::string out = "HTTP/1.1 " + std::string(status) + "\r\n";
    for (const std::string& line : headers) out += line + "\r\n";
    // Content-Length always follows body.size(); a handler that needs a different or missing one
    // builds its Reply bytes itself.
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

Reply ok_reply(std::string_view body) { return Reply{http_reply("200 OK", {}, body)}; }

// The listening socket and the stop pair must exist before the acceptor thread starts using them.
RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = raw_socket::bound_loopback(&port_);
    raw_socket::start_listening(listen_fd_);
    raw_socket::stop_pair(stop_pipe_);
    acceptor_ = std::thread([this] { accept_loop(); });
}

RawHttpServer::~RawHttpServer() {
    // The stop byte wakes the acceptor and every wait in serve. The acceptor is joined first so
    // threads_ stops growing. Shutting down the open sockets then ends any connection still
    // blocked, and the threads are joined before the descriptors they use are closed.
    raw_socket::signal_stop(stop_pipe_[1]);
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_fds_) raw_socket::shutdown_both(fd);
    }
    for (std::thread& t : threads_) t.join();
    raw_socket::close_socket(listen_fd_);
    raw_socket::close_socket(stop_pipe_[0]);
    raw_socket::close_socket(stop_pipe_[1]);
}

std::string RawHttpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<ReceivedRequest> RawHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int RawHttpServer::connection_count() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

int RawHttpServer::tls_attempts() const {
    std::lock_guard lock(mutex_);
    return tls_attempts_;
}

void RawHttpServer::accept_loop() {
    // Returns false once the stop is signalled, which ends the loop.
    while (raw_socket::wait_readable(listen_fd_, stop_pipe_[0])) {
        const int fd = raw_socket::accept_connection(listen_fd_);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        open_fds_.push_back(fd);
        // Connections are numbered under the lock, from 1.
        const int connection = ++connections_;
        threads_.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

void RawHttpServer::serve(int fd, int connection) {
    std::string pending;
    std::string buffer(65536, '\0');
    auto read_more = [&]() {
        if (!raw_socket::wait_readable(fd, stop_pipe_[0])) return false;
        const long n = raw_socket::receive(fd, buffer.data(), buffer.size());
        if (n <= 0) return false;
        pending.append(buffer.data(), static_cast<std::size_t>(n));
        return true;
    };
    bool open = true;
    while (open) {
        std::size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
            // 0x16 is the first byte of a TLS handshake record. Such a connection is counted and
            // closed without a reply.
            if (!pending.empty() && pending[0] == '\x16') {
                std::lock_guard lock(mutex_);
                ++tls_attempts_;
                open = false;
                break;
            }
            if (!read_more()) {
                open = false;
                break;
            }
        }
        if (!open) break;
        ReceivedRequest request;
        request.connection = connection;
        request.head = pending.substr(0, head_end + 4);
        const std::size_t body_size = content_length(request.head);
        // Reads until the whole body is in pending; open turns false when the peer closes or the
        // stop is signalled.
        while (pending.size() < request.head.size() + body_size && (open = read_more())) {
        }
        if (!open) break;
        request.body = pending.substr(request.head.size(), body_size);
        request.raw = request.head + request.body;
        // Only this request's bytes are erased, so a pipelined next request stays in pending.
        pending.erase(0, request.raw.size());
        {
            // The request is recorded before the handler runs, so a test sees it even when the
            // reply stalls.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // The handler runs on the connection's thread, outside the lock.
        const Reply reply = handler_(request);
        if (!raw_socket::send_all(fd, reply.bytes) || reply.close) break;
        // A stalled connection stays open and silent until the destructor signals the stop.
        if (reply.stall) {
            raw_socket::wait_for_stop(stop_pipe_[0]);
            break;
        }
    }
    // Closed under the lock, so the destructor never shuts down a socket number already
    // reused.
    raw_socket::shutdown_send(fd);
    std::lock_guard lock(mutex_);
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
    raw_socket::close_socket(fd);
}

// The socket is bound to get a free port and then closed without listening, so a connection to
// that port is refused.
int closed_port() {
    int port = 0;
    raw_socket::close_socket(raw_socket::bound_loopback(&port));
    return port;
}

}  // namespace kl8::test
