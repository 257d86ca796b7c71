#pragma once
// The limits of one HTTP exchange when the caller sets none. Every layer that carries them
// (the harvest's settings, the page fetch's options, the exchange itself, the command line's
// --timeout) starts from these.

#include <chrono>
#include <cstdint>

namespace kl8 {

// The longest wait for each connection (name lookup, TCP, TLS, proxy tunnel), and the longest
// wait without any data once connected.
inline constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{60000};
// The longest a whole request may take, as a multiple of the idle time-out: a peer that sends
// a byte just before each idle time-out runs out cannot hold a request for ever.
inline constexpr int DEADLINE_IDLE_TIMEOUTS = 10;
// A longer response header block (status line and header lines of one response, line ends
// included) ends the request as failed; one header line may be at most a third of it.
inline constexpr std::int64_t MAX_HEADER_BLOCK_BYTES = 300 * 1024;
inline constexpr std::int64_t MAX_HEADER_LINE_BYTES = 100 * 1024;
// A longer body ends the request with body_too_large.
inline constexpr std::int64_t DEFAULT_MAX_BODY_BYTES = std::int64_t{64} << 20;

}  // namespace kl8
