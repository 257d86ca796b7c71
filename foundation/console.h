#pragma once
// Text for people on standard output and standard error. The program's texts are UTF-8; a
// console gets them as characters (on Windows through WriteConsoleW, so that Chinese day and
// file names read correctly whatever the console's code page), anything else (a file, a pipe,
// a POSIX terminal) gets the UTF-8 bytes; on POSIX under a locale whose character set is
// neither UTF-8 nor ASCII (zh_CN.GB18030), the text in that character set ("?" for what it
// lacks). One file per platform: console_posix.cpp,
// console_win32.cpp; ConsoleBuffer, portable, in console.cpp.

#include <streambuf>
#include <string>
#include <string_view>

namespace kl8 {

enum class ConsoleStream { out, err };

// Whether the stream is an interactive terminal or console (so a progress line can be redrawn
// in place).
bool is_console(ConsoleStream stream);

enum class ConsoleWrite {
    written,      // every byte went out
    reader_gone,  // the stream is a pipe whose reader has closed it (EPIPE, ERROR_NO_DATA)
    failed,       // any other failure
};

// Writes the bytes, unbuffered. A failed write is dropped (there is nowhere left to say so);
// the result says how it went, for a caller that stops writing to a reader that has gone.
ConsoleWrite write_console(ConsoleStream stream, std::string_view utf8);

// A stream buffer onto the console, for code that writes to a std::ostream: the bytes go out
// through write_console when 8 KiB have gathered, on flush and at the end, whole UTF-8
// sequences together.
class ConsoleBuffer : public std::streambuf {
   public:
    explicit ConsoleBuffer(ConsoleStream stream) : stream_(stream) {}
    ~ConsoleBuffer() override;
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

   private:
    void flush_all();
    void flush_whole_sequences();

    ConsoleStream stream_;
    std::string pending_;
};

}  // namespace kl8
