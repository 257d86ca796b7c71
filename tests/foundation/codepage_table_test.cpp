// Code page 936 over its whole domain, the same on every platform: every single byte, every
// pair of a lead byte 0x81..0xFE with any second byte, and every code point of the Basic
// Multilingual Plane. The conversions run on iconv on POSIX and on Windows' own table there;
// both must give exactly these results. Each section of the domain is summed up by a hash of
// its results; the expected hashes were taken from the Windows build (Wine's table of code
// page 936) and are met by the POSIX build too. A failing section names where to look.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/codepage.h"

namespace kl8 {
namespace {

// FNV-1a, 64 bits, over the results in order.
class Digest {
   public:
    void add_unit(char16_t u) {
        add_byte(static_cast<unsigned char>(u & 0xFF));
        add_byte(static_cast<unsigned char>(u >> 8));
    }
    void add_bytes(const std::string& bytes) {
        for (unsigned char b : bytes) add_byte(b);
    }
    void add_separator() { add_byte(0xFF), add_byte(0xFE); }
    std::uint64_t value() const { return h_; }

   private:
    void add_byte(unsigned char b) {
        h_ ^= b;
        h_ *= 1099511628211ull;
    }
    std::uint64_t h_ = 1469598103934665603ull;
};

std::uint64_t decode_digest(int first_lead, int last_lead) {
    Digest d;
    for (int lead = first_lead; lead <= last_lead; ++lead) {
        for (int trail = 0x01; trail <= 0xFF; ++trail) {
            const char bytes[] = {static_cast<char>(lead), static_cast<char>(trail), '\0'};
            for (char16_t u : text_to_u16(Text(bytes))) d.add_unit(u);
            d.add_separator();
        }
    }
    return d.value();
}

TEST(CodepageTableTest, EverySingleByte) {
    Digest d;
    std::u16string all;
    for (int b = 0x01; b <= 0xFF; ++b) {
        const char bytes[] = {static_cast<char>(b), '\0'};
        const std::u16string units = text_to_u16(Text(bytes));
        ASSERT_EQ(units.size(), 1u) << std::hex << b;
        d.add_unit(units[0]);
        all += units;
    }
    for (int b = 0x01; b < 0x80; ++b) EXPECT_EQ(all[b - 1], b) << "ASCII as it is";
    EXPECT_EQ(all[0x80 - 1], u'\u20AC');
    EXPECT_EQ(all[0xFF - 1], u'\uF8F5');
    EXPECT_EQ(d.value(), 0x7A254CFA2979E00Aull) << "single bytes";
}

// Every lead byte with every second byte 0x01..0xFF, in rows of 16 lead bytes (the last row
// has 14): a valid pair is one unit, any other second byte gives "?" for the lead byte and is
// read again on its own.
TEST(CodepageTableTest, EveryLeadByteWithEverySecondByte) {
    struct Row {
        int first_lead;
        std::uint64_t expected;
    };
    const Row rows[] = {
        {0x81, 0x693BE1E12674945Bull}, {0x91, 0xAED3DA5B9D6F7525ull}, {0xA1, 0xE59BF7A89ED8D4BAull},
        {0xB1, 0xAD1CEC12597D3E9Dull}, {0xC1, 0x387FAB90BFEBBA2Bull}, {0xD1, 0x36C22ED81690DC73ull},
        {0xE1, 0x9580723045F7A8CDull}, {0xF1, 0x87503C1C0E06754Cull},
    };
    for (const Row& row : rows) {
        const int last = row.first_lead + 15 > 0xFE ? 0xFE : row.first_lead + 15;
        SCOPED_TRACE(testing::Message()
                     << "lead bytes " << std::hex << row.first_lead << ".." << last);
        EXPECT_EQ(decode_digest(row.first_lead, last), row.expected);
    }
}

// Every code point U+0001..U+FFFF but the surrogates, in blocks of 4096: the bytes each one
// becomes ("?" for one that code page 936 lacks).
TEST(CodepageTableTest, EveryCodePointOfTheBasicPlane) {
    const std::uint64_t expected[16] = {
        0x695849C3A01C2671ull,  // U+0000
        0xC191D536F237A383ull,  // U+1000
        0xBE9A882255AF2CD7ull,  // U+2000
        0xFD5B6E528963CE81ull,  // U+3000
        0x1B71DFF4D8311B8Dull,  // U+4000
        0xFDA8033BAD99778Cull,  // U+5000
        0x72F970682AAD9830ull,  // U+6000
        0xB7CA06F0EF3FBD8Bull,  // U+7000
        0x60F28800D8F17173ull,  // U+8000
        0x750A2E8439EAE115ull,  // U+9000
        0xC191D536F237A383ull,  // U+A000
        0xC191D536F237A383ull,  // U+B000
        0xC191D536F237A383ull,  // U+C000
        0xC84F036173EA5383ull,  // U+D000
        0x55CA3CB79668C13Aull,  // U+E000
        0x70B2C9C4A53E3216ull,  // U+F000
    };
    for (int block = 0; block < 16; ++block) {
        SCOPED_TRACE(testing::Message()
                     << "U+" << std::hex << block * 0x1000 << "..U+" << block * 0x1000 + 0xFFF);
        Digest d;
        for (int u = block == 0 ? 1 : block * 0x1000; u < (block + 1) * 0x1000; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF) continue;
            d.add_bytes(u16_to_text(std::u16string(1, static_cast<char16_t>(u))).str());
            d.add_separator();
        }
        EXPECT_EQ(d.value(), expected[block]);
    }
}

// What the hashes stand for, spelt out where the platforms' own tables differ: glibc refuses
// these, Windows maps them, and so does this layer on both.
TEST(CodepageTableTest, WhereGlibcAndWindowsDiffer) {
    struct Case {
        const char* bytes;
        char16_t unit;
        const char* why;
    };
    const Case cases[] = {
        {"\xAA\xA1", 0xE000, "first user-defined area AAA1..AFFE"},
        {"\xAF\xFE", 0xE233, "its last code"},
        {"\xF8\xA1", 0xE234, "second user-defined area F8A1..FEFE"},
        {"\xFE\xFE", 0xE4C5, "its last code"},
        {"\xA1\x40", 0xE4C6, "third user-defined area A140..A7A0"},
        {"\xA7\xA0", 0xE765, "its last code"},
        {"\xA2\xAB", 0xE766, "first of the codes GBK leaves empty in its symbol rows"},
        {"\xFE\xA0", 0xE864, "last of them"},
        {"\xFF", 0xF8F5, "the byte 0xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(text_to_u16(Text(c.bytes)), std::u16string(1, c.unit));
        EXPECT_EQ(u16_to_text(std::u16string(1, c.unit)), Text(c.bytes));
    }
}

}  // namespace
}  // namespace kl8
