// Code page 936 on glibc's iconv "CP936" table, completed to Windows' table: glibc refuses the
// user-defined areas and a few codes around them (2,149 pairs, which Windows maps to private
// use, U+E000..U+E864) and the byte 0xFF (Windows: U+F8F5). Those come from the table below,
// so that a character of any of them survives the round trip as it does on Windows.

#include <iconv.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/codepage.h"

namespace kl8::cp936 {

// The UTF-16 side of iconv is "UTF-16LE", read and written straight from char16_t buffers.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr char16_t REPLACEMENT_UNIT = u'?';
constexpr char REPLACEMENT_BYTE = '?';
constexpr unsigned char BYTE_FF = 0xFF;
constexpr char16_t UNIT_FF = 0xF8F5;

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// iconv descriptors keep conversion state, so each thread opens its own, once. A descriptor
// that cannot be opened (no gconv module) stays empty, and then only the table below converts.
iconv_t open_once(IconvHandle& slot, bool& tried, const char* to, const char* from) {
    if (!tried) {
        tried = true;
        iconv_t cd = iconv_open(to, from);
        if (cd != reinterpret_cast<iconv_t>(-1)) slot.reset(cd);
    }
    return static_cast<iconv_t>(slot.get());
}

iconv_t cp936_to_utf16() {
    thread_local IconvHandle handle;
    thread_local bool tried = false;
    return open_once(handle, tried, "UTF-16LE", "CP936");
}

iconv_t utf16_to_cp936() {
    thread_local IconvHandle handle;
    thread_local bool tried = false;
    return open_once(handle, tried, "CP936", "UTF-16LE");
}

// Runs iconv over [in, in + in_len) into out. Returns the number of input bytes consumed before
// the first sequence iconv refused (all of them when none), and advances out. glibc leaves the
// input pointer on the first byte of a refused sequence.
std::size_t convert_run(iconv_t cd, const char* in, std::size_t in_len, char*& out,
                        std::size_t out_room) {
    if (cd == nullptr) return 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in_ptr = const_cast<char*>(in);
    std::size_t in_left = in_len;
    iconv(cd, &in_ptr, &in_left, &out, &out_room);
    return in_len - in_left;
}

// The pairs glibc refuses and Windows maps, in Windows' order of private-use code points.
constexpr char16_t PRIVATE_USE_FIRST = 0xE000;
constexpr std::size_t PRIVATE_USE_COUNT = 2149;

struct PairRange {
    std::uint16_t first;
    std::uint16_t last;
};

// After the three user-defined blocks (U+E000..U+E765), the 255 codes GBK leaves empty in its
// symbol rows and row FE, in byte order, take U+E766..U+E864.
constexpr PairRange UNASSIGNED_SYMBOLS[] = {
    {0xA2AB, 0xA2B0}, {0xA2E3, 0xA2E4}, {0xA2EF, 0xA2F0}, {0xA2FD, 0xA2FE}, {0xA4F4, 0xA4FE},
    {0xA5F7, 0xA5FE}, {0xA6B9, 0xA6C0}, {0xA6D9, 0xA6DF}, {0xA6EC, 0xA6ED}, {0xA6F3, 0xA6F3},
    {0xA6F6, 0xA6FE}, {0xA7C2, 0xA7D0}, {0xA7F2, 0xA7FE}, {0xA896, 0xA8A0}, {0xA8BC, 0xA8BC},
    {0xA8BF, 0xA8BF}, {0xA8C1, 0xA8C4}, {0xA8EA, 0xA8FE}, {0xA958, 0xA958}, {0xA95B, 0xA95B},
    {0xA95D, 0xA95F}, {0xA989, 0xA995}, {0xA997, 0xA9A3}, {0xA9F0, 0xA9FE}, {0xD7FA, 0xD7FE},
    {0xFE50, 0xFEA0},
};

struct PrivateUseTable {
    // Indexed by pair - 0x8000: the unit, or 0 where glibc's table serves.
    std::array<char16_t, 0x8000> unit_of_pair{};
    // Indexed by unit - U+E000.
    std::array<std::uint16_t, PRIVATE_USE_COUNT> pair_of_unit{};

    PrivateUseTable() {
        char16_t next = PRIVATE_USE_FIRST;
        auto add = [&](unsigned lead, unsigned trail) {
            const unsigned pair = lead << 8 | trail;
            unit_of_pair[pair - 0x8000] = next;
            pair_of_unit[next - PRIVATE_USE_FIRST] = static_cast<std::uint16_t>(pair);
            ++next;
        };
        for (unsigned lead = 0xAA; lead <= 0xAF; ++lead)
            for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) add(lead, trail);
        for (unsigned lead = 0xF8; lead <= 0xFE; ++lead)
            for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) add(lead, trail);
        for (unsigned lead = 0xA1; lead <= 0xA7; ++lead)
            for (unsigned trail = 0x40; trail <= 0xA0; ++trail)
                if (trail != 0x7F) add(lead, trail);
        for (const PairRange& range : UNASSIGNED_SYMBOLS)
            for (unsigned pair = range.first; pair <= range.last; ++pair)
                if ((pair & 0xFF) != 0x7F) add(pair >> 8, pair & 0xFF);
    }
};

const PrivateUseTable& private_use() {
    static const PrivateUseTable table;
    return table;
}

// The unit for a character glibc refused: the table's, or "?" for anything else.
char16_t decode_refused(const unsigned char* bytes, std::size_t& length) {
    if (bytes[0] == BYTE_FF) {
        length = 1;
        return UNIT_FF;
    }
    if (bytes[0] < 0x81) {
        length = 1;
        return bytes[0] < 0x80 ? bytes[0] : 0x20AC;
    }
    length = 2;
    const unsigned pair = static_cast<unsigned>(bytes[0]) << 8 | bytes[1];
    const char16_t unit = private_use().unit_of_pair[pair - 0x8000];
    return unit != 0 ? unit : REPLACEMENT_UNIT;
}

}  // namespace

std::size_t decode_run(const unsigned char* bytes, std::size_t n, char16_t* out) {
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < n) {
        char* out_ptr = reinterpret_cast<char*>(out + used);
        i += convert_run(cp936_to_utf16(), reinterpret_cast<const char*>(bytes + i), n - i, out_ptr,
                         (n - i) * sizeof(char16_t));
        used = static_cast<std::size_t>(reinterpret_cast<char16_t*>(out_ptr) - out);
        if (i < n) {
            std::size_t length = 1;
            out[used++] = decode_refused(bytes + i, length);
            i += length;
        }
    }
    return used;
}

std::size_t encode_run(const char16_t* units, std::size_t n, char* out) {
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < n) {
        char* out_ptr = out + used;
        const std::size_t done =
            convert_run(utf16_to_cp936(), reinterpret_cast<const char*>(units + i),
                        (n - i) * sizeof(char16_t), out_ptr, 2 * (n - i));
        used = static_cast<std::size_t>(out_ptr - out);
        i += done / sizeof(char16_t);
        if (i < n) {
            const char16_t unit = units[i++];
            if (unit >= PRIVATE_USE_FIRST && unit < PRIVATE_USE_FIRST + PRIVATE_USE_COUNT) {
                const std::uint16_t pair = private_use().pair_of_unit[unit - PRIVATE_USE_FIRST];
                out[used++] = static_cast<char>(pair >> 8);
                out[used++] = static_cast<char>(pair & 0xFF);
            } else if (unit == UNIT_FF) {
                out[used++] = static_cast<char>(BYTE_FF);
            } else if (unit < 0x80) {
                out[used++] = static_cast<char>(unit);
            } else {
                out[used++] = REPLACEMENT_BYTE;
            }
        }
    }
    return used;
}

}  // namespace kl8::cp936
