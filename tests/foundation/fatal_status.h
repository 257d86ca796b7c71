#pragma once
// The exit status a parent sees after a fatal report, which ends the process with -1: POSIX
// keeps the low eight bits of it (255), Windows all 32 (-1 as an int).

namespace kl8::test {

#if defined(_WIN32)
inline constexpr int FATAL_EXIT_STATUS = -1;
#else
inline constexpr int FATAL_EXIT_STATUS = 255;
#endif

}  // namespace kl8::test
