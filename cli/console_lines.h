#pragma once
// Whole messages for people onto standard output and standard error (foundation/console.h).

#include <string>

#include "foundation/console.h"

namespace kl8 {

inline void print_err(const std::string& utf8) { write_console(ConsoleStream::err, utf8); }
inline void print_out(const std::string& utf8) { write_console(ConsoleStream::out, utf8); }

}  // namespace kl8
