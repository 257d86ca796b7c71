#pragma once
// The socket calls under RawHttpServer (raw_http_server.cpp), one file per platform:
// raw_http_server_posix.cpp (BSD sockets) and raw_http_server_win32.cpp (Winsock). A socket is
// held as an int: Windows' socket handles have 32 significant bits, so nothing is lost.
// Failures to set a socket up throw std::runtime_error; the test fails with it.

#include <cstddef>
#include <string_view>

namespace kl8::test::raw_socket {

// A TCP socket bound to 127.0.0.1 on a free port, which goes into *port.
int bound_loopback(int* port);
void start_listening(int fd);
// A connection taken from a listening socket; -1 when none could be.
int accept_connection(int listen_fd);
// A connected pair: pair[0] becomes readable, for good, once one byte is written to pair[1]
// (signal_stop). It ends every wait below.
void stop_pair(int pair[2]);
void signal_stop(int write_end);
// Waits until fd is readable; false when the stop socket fires first.
bool wait_readable(int fd, int stop_fd);
// Waits until the stop socket fires.
void wait_for_stop(int stop_fd);
// Bytes received into buffer; 0 or less when the peer closed or the call failed.
long receive(int fd, char* buffer, std::size_t size);
// False when the peer is gone before every byte went out.
bool send_all(int fd, std::string_view bytes);
void shutdown_both(int fd);
void shutdown_send(int fd);
void close_socket(int fd);

}  // namespace kl8::test::raw_socket
