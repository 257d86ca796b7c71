// RawHttpServer's sockets on Winsock (tests/support/raw_socket.h). The stop "pipe" is a
// connected pair of loopback sockets; one byte written to it wakes every wait for good.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "tests/support/raw_socket.h"

namespace kl8::test::raw_socket {

namespace {

// Winsock must be started once before the first socket. If WSAStartup throws, call_once does not
// count the call as done, so the next call tries again.
void start_winsock() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup");
    });
}

// SOCKET is an unsigned handle; it is kept in an int so the platform-neutral interface can hold
// it.
SOCKET as_socket(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }
int as_int(SOCKET s) { return static_cast<int>(s); }

}  // namespace

int bound_loopback(int* port) {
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
    return as_int(s);
}

void start_listening(int fd) { listen(as_socket(fd), 64); }

int accept_connection(int listen_fd) {
    const SOCKET s = accept(as_socket(listen_fd), nullptr, nullptr);
    return s == INVALID_SOCKET ? -1 : as_int(s);
}

// WSAPoll waits on sockets only, so the stop pair is a loopback TCP connection: a listener on a
// free port, a writer connected to it and the accepted reader.
void stop_pair(int pair[2]) {
    int port = 0;
    const SOCKET listener = as_socket(bound_loopback(&port));
    // A backlog of 1 is enough for the single connect.
    listen(listener, 1);
    const SOCKET writer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    // The blocking connect completes against the listener's backlog before accept is called.
    if (writer == INVALID_SOCKET ||
        connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("connect");
    }
    const SOCKET reader = accept(listener, nullptr, nullptr);
    // The listener is closed once the pair is connected.
    closesocket(listener);
    if (reader == INVALID_SOCKET) throw std::runtime_error("accept");
    // As with a pipe, pair[0] is the end that is read and pair[1] the end that is written.
    pair[0] = as_int(reader);
    pair[1] = as_int(writer);
}

void signal_stop(int write_end) {
    const char stop = 's';
    send(as_socket(write_end), &stop, 1, 0);
}

bool wait_readable(int fd, int stop_fd) {
    WSAPOLLFD fds[2] = {{as_socket(fd), POLLRDNORM, 0}, {as_socket(stop_fd), POLLRDNORM, 0}};
    while (true) {
        if (WSAPoll(fds, 2, -1) < 0) continue;
        // The stop is checked first, so once it is signalled the wait returns false even when fd
        // is readable too.
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

void wait_for_stop(int stop_fd) {
    WSAPOLLFD stop{as_socket(stop_fd), POLLRDNORM, 0};
    while (WSAPoll(&stop, 1, -1) <= 0) {
    }
}

long receive(int fd, char* buffer, std::size_t size) {
    // recv takes an int length, so the size is capped at 2^30 bytes.
    return recv(as_socket(fd), buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send takes an int length, so the bytes go out in chunks of at most 1 MiB.
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
        const int n = send(as_socket(fd), bytes.data(), chunk, 0);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void shutdown_both(int fd) { shutdown(as_socket(fd), SD_BOTH); }
void shutdown_send(int fd) { shutdown(as_socket(fd), SD_SEND); }
void close_socket(int fd) { closesocket(as_socket(fd)); }

}  // namespace kl8::test::raw_socket
