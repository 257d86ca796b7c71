#pragma once
// Conversions between code page 936 Text and Unicode.
//
// Code page 936 here is Windows' table: every pair of a lead byte 0x81..0xFE and a second byte
// 0x40..0xFE other than 0x7F is a character (the user-defined areas included, on private-use
// code points), 0x80 is U+20AC and 0xFF is U+F8F5. Both platforms give the same units and
// bytes for every input.
//
// Decisions for input that does not convert:
// - a character that code page 936 cannot hold becomes "?" (its default character);
// - a stray lead byte (one followed by a byte that cannot be a second byte, or one that ends
//   the text) becomes U+003F "?" and takes only its own byte, so the byte after it is read
//   again: a line feed after a stray lead byte is kept;
// - an unpaired UTF-16 surrogate becomes "?", and so does a pair (no such character is in
//   code page 936).
// So every input converts, no byte or unit is lost without a "?" in its place, and nothing
// reads past the end.

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/text.h"

namespace kl8 {

std::u16string text_to_u16(const Text& t);
Text u16_to_text(std::u16string_view units);
// The same conversions into a caller's buffer, whose storage is kept from call to call:
// text_to_u16 replaces out's units with text's (text holds no zero byte, as a Text);
// append_u16_as_text adds the bytes of units to out, up to the first U+0000.
void text_to_u16(std::string_view text, std::u16string& out);
void append_u16_as_text(std::u16string_view units, std::string& out);

std::string text_to_utf8(const Text& t);
Text utf8_to_text(std::string_view utf8);

// Whether bytes are well-formed UTF-8: no overlong form, no surrogate, nothing above U+10FFFF,
// no sequence cut short. Pure ASCII is UTF-8.
bool is_utf8(std::string_view bytes);

// What each platform supplies (codepage_posix.cpp on iconv, codepage_win32.cpp on
// MultiByteToWideChar / WideCharToMultiByte); codepage.cpp splits the input into runs for them.
namespace cp936 {

// Converts n bytes that are whole characters (pairs of a lead and a valid second byte, 0x80,
// 0xFF, ASCII) into exactly one unit each. Returns the number of units written.
std::size_t decode_run(const unsigned char* bytes, std::size_t n, char16_t* out);

// Converts n units of the Basic Multilingual Plane, none a surrogate, into at most 2 n bytes:
// one or two per character code page 936 holds, "?" for any other. Returns the number of
// bytes written.
std::size_t encode_run(const char16_t* units, std::size_t n, char* out);

}  // namespace cp936

}  // namespace kl8
