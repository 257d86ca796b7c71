// RawHttpServer's sockets on POSIX (tests/support/raw_socket.h). The stop pair is a pipe.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/raw_socket.h"

namespace kl8::test::raw_socket {

int bound_loopback(int* port) {
    // SOCK_CLOEXEC keeps the server's sockets out of programs the tests spawn.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    const int on = 1;
    // On Linux this only lets the port be bound again while old connections on it are in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("bind");
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

void start_listening(int fd) { listen(fd, 64); }

int accept_connection(int listen_fd) { return accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC); }

void stop_pair(int pair[2]) {
    if (pipe2(pair, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

void signal_stop(int write_end) {
    const char stop = 's';
    (void)!write(write_end, &stop, 1);
}

bool wait_readable(int fd, int stop_fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    while (true) {
        // A failed poll, such as one interrupted by a signal, is retried.
        if (poll(fds, 2, -1) < 0) continue;
        // The stop byte is never read, so the pipe stays readable and every later wait returns
        // false as well.
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

void wait_for_stop(int stop_fd) {
    pollfd stop{stop_fd, POLLIN, 0};
    while (poll(&stop, 1, -1) <= 0) {
    }
}

long receive(int fd, char* buffer, std::size_t size) { return recv(fd, buffer, size, 0); }

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // A partial send leaves the rest for the next round of the loop.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void shutdown_both(int fd) { shutdown(fd, SHUT_RDWR); }
void shutdown_send(int fd) { shutdown(fd, SHUT_WR); }
void close_socket(int fd) { close(fd); }

}  // namespace kl8::test::raw_socket
