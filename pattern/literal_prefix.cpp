/*
 * Finds the literal units that every match of a pattern must start with, and searches UTF-16 text
 * for such a literal. literal_prefix reads only the pattern's text. LiteralFinder folds its
 * literal once when it is built and picks two probe units that folding leaves alone. find() uses
 * those probes to skip start positions, eight at a time with SSE2 where available and one at a
 * time otherwise, and calls matches_at to compare the whole literal.
 */
#include "pattern/literal_prefix.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kl8 {
namespace {

bool is_ascii_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

std::u16string literal_prefix(std::u16string_view pattern) {
    // Any alternative could start with other text, so no prefix is shared: "ab|cd" gives the empty
    // prefix.
    if (pattern.find(u'|') != std::u16string_view::npos) return {};
    constexpr std::u16string_view SPECIAL = u"\\^$.[]()*+?{}|";
    std::size_t end = 0;
    while (end < pattern.size() && SPECIAL.find(pattern[end]) == std::u16string_view::npos) ++end;
    if (end < pattern.size()) {
        const char16_t next = pattern[end];
        // "ab*" starts with "a" only.
        if ((next == u'*' || next == u'+' || next == u'?' || next == u'{') && end > 0) --end;
    }
    return std::u16string(pattern.substr(0, end));
}

LiteralFinder::LiteralFinder(std::u16string_view literal, bool fold_ascii_case)
    : literal_(literal), fold_(fold_ascii_case) {
    if (fold_) {
        for (char16_t& c : literal_) c = fold(c);
    }
    // Probe a is the first unit and probe b the last unit that folding cannot change; without
    // folding, these are the literal's first and last units. probes_ stays false for an empty
    // literal, or for one made only of letters when folding.
    bool first = true;
    for (std::size_t i = 0; i < literal_.size(); ++i) {
        if (fold_ && is_ascii_letter(literal_[i])) continue;
        if (first) probe_a_ = i;
        probe_b_ = i;
        first = false;
    }
    probes_ = !first;
}

bool LiteralFinder::matches_at(const char16_t* at) const {
    for (std::size_t k = 0; k < literal_.size(); ++k) {
        // The literal was folded in the constructor, so only the subject's unit needs folding
        // here.
        const char16_t c = fold_ ? fold(at[k]) : at[k];
        if (c != literal_[k]) return false;
    }
    return true;
}

std::size_t LiteralFinder::find(std::u16string_view subject, std::size_t from) const {
    const std::size_t m = literal_.size();
    const std::size_t n = subject.size();
    // An empty literal (m = 0) matches at from itself, even when from == n.
    if (from > n || n - from < m) return std::u16string_view::npos;
    const char16_t* s = subject.data();
    const std::size_t last = n - m;  // the last index where the literal fits
    std::size_t i = from;
#if defined(__SSE2__)
    if (probes_) {
        const __m128i a = _mm_set1_epi16(static_cast<short>(literal_[probe_a_]));
        const __m128i b = _mm_set1_epi16(static_cast<short>(literal_[probe_b_]));
        // Eight start positions at a time: both probe units in place, then the whole literal.
        while (i + 8 <= last + 1) {
            const __m128i at_a =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + probe_a_));
            const __m128i at_b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + probe_b_));
            // movemask gives two bits for each 16-bit lane, so bit/2 is the lane. The lowest set
            // bit is tried first, which keeps the leftmost start, and 3u<<bit clears both bits of
            // a rejected lane.
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi16(at_a, a), _mm_cmpeq_epi16(at_b, b))));
            while (mask != 0) {
                const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
                if (matches_at(s + i + bit / 2)) return i + bit / 2;
                mask &= ~(3u << bit);
            }
            i += 8;
        }
    }
#endif
    // Finishes the starts the vector loop left over, or all of them when there is no SSE2 or no
    // probes.
    for (; i <= last; ++i) {
        if (probes_ &&
            (s[i + probe_a_] != literal_[probe_a_] || s[i + probe_b_] != literal_[probe_b_]))
            continue;
        if (matches_at(s + i)) return i;
    }
    return std::u16string_view::npos;
}

}  // namespace kl8
