#pragma once
// The ways a compiled message catalog (.mo) is damaged in the damaged-catalog tests, each
// applied to a copy of an intact catalog: the Linux build's (tests/app) and, through
// tests/windows/damaged_catalogs.cpp, the Windows build's under Wine.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kl8::test {

// A little-endian 32-bit word of a catalog that msgfmt wrote on this (little-endian) machine.
inline std::uint32_t mo_word_at(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}
inline void mo_set_word(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// good with its header entry's plural expression replaced by expression: the new header is
// put after the strings and the header's table entry points there.
inline std::string with_plural_expression(const std::string& good, const std::string& expression) {
    const std::uint32_t translations = mo_word_at(good, 16);
    std::string header =
        good.substr(mo_word_at(good, translations + 4), mo_word_at(good, translations));
    const std::size_t at = header.find("plural=");
    if (at == std::string::npos) return good;
    const std::size_t end = header.find(';', at);
    header.replace(at + 7, end == std::string::npos ? std::string::npos : end - at - 7, expression);
    std::string bytes = good;
    mo_set_word(bytes, translations, static_cast<std::uint32_t>(header.size()));
    mo_set_word(bytes, translations + 4, static_cast<std::uint32_t>(bytes.size()));
    return bytes + header + '\0';
}

struct DamagedCatalog {
    std::string why;
    std::string bytes;
};

// The damaged copies of good, an intact catalog of more than a few messages.
inline std::vector<DamagedCatalog> damaged_catalogs(const std::string& good) {
    const std::uint32_t count = mo_word_at(good, 8);
    const std::uint32_t originals = mo_word_at(good, 12);
    const std::uint32_t translations = mo_word_at(good, 16);
    const std::uint32_t hash_offset = mo_word_at(good, 24);
    std::vector<DamagedCatalog> out;
    auto add = [&](std::string why, auto damage) {
        std::string bytes = good;
        damage(bytes);
        out.push_back({std::move(why), std::move(bytes)});
    };
    add("the originals' table far away", [](std::string& b) { mo_set_word(b, 12, 0xFFFFFF00u); });
    add("the header entry's translation far away",
        [&](std::string& b) { mo_set_word(b, translations + 4, 0x7FFFFFF0u); });
    add("the last message's length beyond the end",
        [&](std::string& b) { mo_set_word(b, originals + 8 * (count - 1), 0x00100000u); });
    add("a hash slot naming no message",
        [&](std::string& b) { mo_set_word(b, hash_offset, count + 1000); });
    add("the tables' bytes flipped", [&](std::string& b) {
        for (std::size_t i = originals; i < hash_offset; ++i) b[i] = static_cast<char>(~b[i]);
    });
    add("the magic number in the other byte order, the rest not", [](std::string& b) {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    });
    add("cut in half", [](std::string& b) { b.resize(b.size() / 2); });
    add("cut inside the tables", [](std::string& b) { b.resize(40); });
    add("the header entry without its terminating zero", [&](std::string& b) {
        const std::uint32_t at = mo_word_at(b, translations + 4) + mo_word_at(b, translations);
        b[at] = 'x';
    });
    // glibc evaluates the plural expression for every plural message and raises SIGFPE on a
    // division or remainder by zero.
    out.push_back(
        {"a plural expression that divides by zero", with_plural_expression(good, "n/0")});
    out.push_back({"a plural expression that takes a remainder by zero",
                   with_plural_expression(good, "n%(n-n)")});
    return out;
}

}  // namespace kl8::test
