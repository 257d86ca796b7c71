/*
 * Pins down the conversions between code page 936 text and UTF-16 or UTF-8 with tables of cases,
 * each named through SCOPED_TRACE so a failing row shows its reason. text_to_u16 and u16_to_text
 * are checked on lead bytes, lone bytes, user-defined areas and surrogates. A full sweep shows
 * that each double-byte pair decodes to one unit and encodes back. text_to_utf8 and utf8_to_text
 * must round-trip well-formed text and turn malformed UTF-8 into '?', and is_utf8 accepts only
 * strict UTF-8.
 */
#include "foundation/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace kl8 {
namespace {

TEST(CodepageTest, TextToUnits) {
    struct Case {
        Text text;
        std::u16string expected;
        const char* why;
    };
    const Case cases[] = {
        {"", u"", "empty"},
        {"plain ASCII\r\n", u"plain ASCII\r\n", "ASCII passes through"},
        {"\xB0\xA1", u"\u554A", "a two-byte character (啊)"},
        {"\x81\x41", u"\u4E04", "a second byte in the ASCII range (丄)"},
        {"\xA3\xC1\xA3\xE1", u"\uFF21\uFF41", "full-width letters"},
        {"\x80", u"\u20AC", "0x80 is the euro sign, one byte"},
        {"\x80\x81\x41", u"\u20AC\u4E04", "0x80 stands alone, so 81 41 is still a pair"},
        {"a\x81", u"a?", "a lead byte that ends the text"},
        {"\x81\x20z", u"? z", "an invalid pair: the second byte is read again"},
        {"\x81\x7F", u"?\u007F", "0x7F is no second byte"},
        {"\xFF"
         "a",
         u"\uF8F5a", "0xFF is no lead byte: a character of its own, as on Windows"},
        {"\xAA\xA1", u"\uE000", "a user-defined pair: private use, as on Windows"},
        {"\xFE\xFE", u"\uE4C5", "the last user-defined pair"},
        {"\xA1\x40", u"\uE4C6", "a user-defined pair with an ASCII second byte"},
        {"\xA2\xAB", u"\uE766", "a code GBK leaves empty: private use too"},
        {"\x81\n\x82", u"?\n?", "a line feed after a stray lead byte is kept"},
        {"x\xB0\xA1y\xB0\xA1", u"x\u554Ay\u554A", "runs of both kinds"},
    };
    // A second byte that cannot follow a lead byte is never swallowed. The lead byte alone becomes
    // '?' and decoding restarts at the very next byte, so "\x81\x20z" gives the three units "? z".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(text_to_u16(c.text), c.expected);
    }
}

TEST(CodepageTest, UnitsToText) {
    struct Case {
        std::u16string units;
        Text expected;
        const char* why;
    };
    const Case cases[] = {
        {u"", "", "empty"},
        {u"plain", "plain", "ASCII passes through"},
        {u"\u554A\u00E9", "\xB0\xA1\xA8\xA6", "characters of code page 936"},
        {u"\u20AC", "\x80", "the euro sign is 0x80"},
        {u"\u0080", "?", "U+0080 is not in code page 936"},
        {u"a\u0E01b", "a?b", "a character code page 936 lacks (Thai)"},
        {u"\U0001F600", "?", "a surrogate pair is one character, one ?"},
        {u"\uE000\uE4C5\uE864", "\xAA\xA1\xFE\xFE\xFE\xA0", "private use: the user-defined areas"},
        {u"\uE865", "?", "private use beyond the user-defined areas"},
        {u"\uF8F5", "\xFF", "the byte 0xFF"},
        {u"\xD800"
         u"A",
         "?A", "a high surrogate alone"},
        {u"A\xDC00", "A?", "a low surrogate alone"},
        {u"\u554A\xD800", "\xB0\xA1?", "a high surrogate at the end"},
        {std::u16string(u"a\0b", 3), "a", "the Text ends before U+0000"},
    };
    // Each character that cannot be written becomes one '?', and a surrogate pair counts as one
    // character. A lone surrogate at the start, middle or end also gives one '?'. Output stops at
    // U+0000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(u16_to_text(c.units), c.expected);
    }
}

// Every pair of a lead byte and a second byte is a character of code page 936 (Windows' table,
// user-defined areas included), one unit, and comes back as the same two bytes.
TEST(CodepageTest, EveryPairRoundTrips) {
    // Counts the pairs actually tried, so the final check fails if the loops skip any range.
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        // Second bytes run 0x40..0xFE without 0x7F: 191 values less one gives 190 for each lead
        // byte.
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char bytes[] = {static_cast<char>(lead), static_cast<char>(trail), '\0'};
            const Text pair(bytes);
            const std::u16string units = text_to_u16(pair);
            SCOPED_TRACE(testing::Message() << std::hex << lead << " " << trail);
            ASSERT_EQ(units.size(), 1u);
            // A '?' unit here would mean the pair fell back to the placeholder instead of mapping
            // to a character.
            EXPECT_NE(units[0], u'?');
            EXPECT_EQ(u16_to_text(units), pair);
            ++characters;
        }
    }
    // 126 lead bytes (0x81..0xFE) times 190 second bytes is 23940 pairs, each of which must decode
    // and encode back to its own two bytes.
    EXPECT_EQ(characters, 126 * 190);
}

TEST(CodepageTest, Utf8BothWays) {
    struct Case {
        Text text;
        std::string utf8;
        const char* why;
    };
    const Case cases[] = {
        {"", "", "empty"},
        {"ascii", "ascii", "ASCII passes through"},
        {"\xB1\xB1\xBE\xA9\xBF\xEC\xC0\xD6"
         "8",
         "北京快乐8", "two-byte characters"},
        {"\x80", "\xE2\x82\xAC", "the euro sign"},
    };
    // Well-formed cases must convert both ways, so each row is checked in each direction.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(text_to_utf8(c.text), c.utf8);
        EXPECT_EQ(utf8_to_text(c.utf8), c.text);
    }
    struct Odd {
        std::string utf8;
        Text expected;
        const char* why;
    };
    const Odd odd[] = {
        {"a\xFF"
         "b",
         "a?b", "a byte that starts nothing"},
        {"\xC0\x80", "??", "an overlong form, byte by byte"},
        {"\xE5\x95", "??", "a sequence cut short"},
        {"\xED\xA0\x80", "???", "an encoded surrogate"},
        {"\xF0\x9F\x98\x80", "?", "a character beyond code page 936"},
        {"\xE0\xB8\x81", "?", "Thai, not in code page 936"},
    };
    // Malformed UTF-8 gives one '?' per byte that cannot start or finish a character, as the
    // overlong, truncated and surrogate rows show. A well-formed character that code page 936
    // lacks gives a single '?'.
    for (const Odd& c : odd) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(utf8_to_text(c.utf8), c.expected);
    }
    // A lead byte at the end of the text gives the same '?' going to UTF-8 that it gives going to
    // UTF-16.
    EXPECT_EQ(text_to_utf8("a\x81"), "a?") << "stray lead byte";
}

TEST(CodepageTest, IsUtf8) {
    struct Case {
        std::string bytes;
        bool expected;
        const char* why;
    };
    const Case cases[] = {
        {"", true, "empty"},
        {"site = 127.0.0.1", true, "ASCII"},
        {"\xE5\xBD\xA9\xE7\xA5\xA8", true, "彩票 in UTF-8"},
        {"\xF0\x9F\x98\x80", true, "a character beyond the BMP"},
        {"\xB2\xCA\xC6\xB1", false, "彩票 in code page 936"},
        {"\xC0\xAF", false, "an overlong '/'"},
        {"\xED\xA0\x80", false, "a surrogate"},
        {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
        {"\xE5\xBD", false, "cut short"},
    };
    // is_utf8 is strict: overlong forms, encoded surrogates, values above U+10FFFF and truncated
    // sequences are all refused, while the empty string counts as UTF-8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(is_utf8(c.bytes), c.expected);
    }
}

}  // namespace
}  // namespace kl8
