// RawHttpServer on Winsock. Socket handles are kept in the header's int fields: Windows
// kernel handles have 32 significant bits, so the narrowing loses nothing. The stop "pipe" is
// a connected pair of loopback sockets; one byte written to it wakes every wait for good.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>

#include "tests/support/raw_http_server.h"

namespace kl8::test {

namespace {

void start_winsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup");
    });
}

SOCKET as_socket(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }
int as_int(SOCKET s) { return static_cast<int>(s); }

SOCKET bound_socket(int* port) {
    start_winsock();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) throw std::runtime_error("socket");
    // Unlike SO_REUSEADDR on Linux, Windows' SO_REUSEADDR would let two sockets share a port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        throw std::runtime_error("bind");
    }
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return s;
}

// A connected pair of loopback sockets.
void socket_pair(int pair[2]) {
    int port = 0;
    const SOCKET listener = bound_socket(&port);
    listen(listener, 1);
    const SOCKET writer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    if (writer == INVALID_SOCKET ||
        connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("connect");
    }
    const SOCKET reader = accept(listener, nullptr, nullptr);
    closesocket(listener);
    if (reader == INVALID_SOCKET) throw std::runtime_error("accept");
    pair[0] = as_int(reader);
    pair[1] = as_int(writer);
}

// Waits until fd is readable; false when the stop socket fires first.
bool wait_readable(int fd, int stop_fd) {
    WSAPOLLFD fds[2] = {{as_socket(fd), POLLRDNORM, 0}, {as_socket(stop_fd), POLLRDNORM, 0}};
    while (true) {
        if (WSAPoll(fds, 2, -1) < 0) continue;
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

std::size_t content_length(const std::string& head) {
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return std::stoul(lower.substr(at + 17));
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
        const int n = send(as_socket(fd), bytes.data(), chunk, 0);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string http_reply(std::string_view status, const std::vector<std::string>& headers,
                       std::string_view body) {
    std::string out = "HTTP/1.1 " + std::string(status) + "\r\n";
    for (const std::string& line : headers) out += line + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

Reply ok_reply(std::string_view body) { return Reply{http_reply("200 OK", {}, body)}; }

RawHttpServer::RawHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = as_int(bound_socket(&port_));
    listen(as_socket(listen_fd_), 64);
    socket_pair(stop_pipe_);
    acceptor_ = std::thread([this] { accept_loop(); });
}

RawHttpServer::~RawHttpServer() {
    const char stop = 's';
    send(as_socket(stop_pipe_[1]), &stop, 1, 0);
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : open_fds_) shutdown(as_socket(fd), SD_BOTH);
    }
    for (std::thread& t : threads_) t.join();
    closesocket(as_socket(listen_fd_));
    closesocket(as_socket(stop_pipe_[0]));
    closesocket(as_socket(stop_pipe_[1]));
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
    while (wait_readable(listen_fd_, stop_pipe_[0])) {
        const SOCKET s = accept(as_socket(listen_fd_), nullptr, nullptr);
        if (s == INVALID_SOCKET) continue;
        const int fd = as_int(s);
        std::lock_guard lock(mutex_);
        open_fds_.push_back(fd);
        const int connection = ++connections_;
        threads_.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

void RawHttpServer::serve(int fd, int connection) {
    std::string pending;
    std::string buffer(65536, '\0');
    auto read_more = [&]() {
        if (!wait_readable(fd, stop_pipe_[0])) return false;
        const int n = recv(as_socket(fd), buffer.data(), static_cast<int>(buffer.size()), 0);
        if (n <= 0) return false;
        pending.append(buffer.data(), static_cast<std::size_t>(n));
        return true;
    };
    bool open = true;
    while (open) {
        std::size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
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
        while (pending.size() < request.head.size() + body_size && (open = read_more())) {
        }
        if (!open) break;
        request.body = pending.substr(request.head.size(), body_size);
        request.raw = request.head + request.body;
        pending.erase(0, request.raw.size());
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Reply reply = handler_(request);
        if (!write_all(fd, reply.bytes) || reply.close) break;
        if (reply.stall) {
            WSAPOLLFD stop{as_socket(stop_pipe_[0]), POLLRDNORM, 0};
            while (WSAPoll(&stop, 1, -1) <= 0) {
            }
            break;
        }
    }
    // Closed under the lock, so the destructor never shuts down a handle already reused.
    shutdown(as_socket(fd), SD_SEND);
    std::lock_guard lock(mutex_);
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
    closesocket(as_socket(fd));
}

int closed_port() {
    int port = 0;
    closesocket(bound_socket(&port));
    return port;
}

}  // namespace kl8::test
