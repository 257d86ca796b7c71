/*
 * Per-connection socket I/O for the site's HTTP server, with every wait bounded. Connection reads
 * through a private buffer and appends each byte it hands out to head_, writes with MSG_NOSIGNAL,
 * and polls in WAIT_SLICE_MS slices so that setting stopping_ ends any wait within one slice.
 * process_and_close_socket runs the keep-alive loop and publishes its Connection through a
 * thread-local pointer, so current_connection reaches it from code running inside a request.
 */
#include "tools/drawsite/site_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kl8 {
namespace {

// Non-null only while process_and_close_socket's Connection is alive on this thread.
thread_local Connection* serving = nullptr;

}  // namespace

Connection* current_connection() { return serving; }

ssize_t Connection::read(char* ptr, std::size_t size) {
    // The buffer is refilled only once drained; 0 from recv (the peer closed) is passed on as 0,
    // and a timeout or stop gives -1.
    if (pos_ == len_) {
        if (!wait(POLLIN, READ_TIMEOUT_MS)) return -1;
        ssize_t n;
        do {
            n = ::recv(fd_, buffer_, sizeof buffer_, 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return n;
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
    }
    // Copies at most what is buffered, so a read may return fewer bytes than size.
    const std::size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buffer_ + pos_, n);
    head_.append(ptr, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t Connection::write(const char* ptr, std::size_t size) {
    if (abandoned_ || !wait(POLLOUT, WRITE_TIMEOUT_MS)) return -1;
    ssize_t n;
    do {
        // MSG_NOSIGNAL: a client that has gone away is an error result, not SIGPIPE.
        n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool Connection::send_all(std::string_view data) {
    while (!data.empty()) {
        if (!wait(POLLOUT, WRITE_TIMEOUT_MS)) return false;
        const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte send counts as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void Connection::wait_for_hangup() {
    char scratch[4096];
    // Reads and discards whatever arrives until the peer hangs up, an error occurs, or the server
    // stops.
    while (!stopping_) {
        pollfd p{fd_, POLLIN | POLLRDHUP, 0};
        const int r = ::poll(&p, 1, WAIT_SLICE_MS);
        if (r < 0 && errno != EINTR) return;
        if (r <= 0) continue;
        if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return;
        const ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
    }
}

void Connection::address_text(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
        ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
        ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    }
    // For any other address family ip is left empty and port is not touched.
    ip = text;
}

bool Connection::wait(short events, int timeout_ms) const {
    // The timeout is waited out in slices, the last one cut to what is left, so stopping_ is
    // checked between slices.
    for (int waited = 0; waited < timeout_ms && !stopping_; waited += WAIT_SLICE_MS) {
        pollfd p{fd_, events, 0};
        const int r = ::poll(&p, 1, std::min(WAIT_SLICE_MS, timeout_ms - waited));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
    return false;
}

bool SiteHttpServer::process_and_close_socket(socket_t sock) {
    bool ok = false;
    {
        Connection connection(sock, stopping_);
        serving = &connection;
        // Counts the requests still allowed on this connection; process_request is told when the
        // current one is the last.
        std::size_t left = keep_alive_max_count_;
        while (svr_sock_ != INVALID_SOCKET && !stopping_ && left > 0 &&
               connection.wait_for_request(static_cast<int>(keep_alive_timeout_sec_) * 1000)) {
            connection.start_request();
            bool connection_closed = false;
            ok = process_request(connection, left == 1, connection_closed, nullptr);
            if (!ok || connection_closed || connection.abandoned()) break;
            --left;
        }
        // Cleared before the Connection is destroyed, so current_connection never returns a
        // dangling pointer.
        serving = nullptr;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace kl8
