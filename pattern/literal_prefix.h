#pragma once
// The literal text that every match of a pattern begins with, and a fast search for it.
//
// A search that knows every match starts with the same units can skip to the places that hold
// them and try the pattern there, anchored, instead of trying it at every position: the
// leftmost place where the anchored pattern matches is where the unanchored search would have
// found its match, and the match found there is the same. The draw-row pattern begins with 37
// such units (a line feed, the row's indentation and its first tag), which a page holds at its
// row starts and seldom elsewhere.

#include <cstddef>
#include <string>
#include <string_view>

namespace kl8 {

// The leading units of pattern (PCRE2 syntax, not extended) that match only themselves: up to
// the first character that means more than itself (\ ^ $ . [ ] ( ) * + ? { } |), less the last
// one when a quantifier follows it. Empty when the pattern holds "|" anywhere (an alternative
// may start otherwise).
std::u16string literal_prefix(std::u16string_view pattern);

// Finds a literal in UTF-16 units, optionally folding the ASCII letters (the only folding the
// engine does without Unicode case rules).
class LiteralFinder {
   public:
    LiteralFinder() = default;
    LiteralFinder(std::u16string_view literal, bool fold_ascii_case);

    bool empty() const { return literal_.empty(); }
    std::size_t size() const { return literal_.size(); }
    // The first index at or after from where the literal starts; npos when none.
    std::size_t find(std::u16string_view subject, std::size_t from) const;

   private:
    bool matches_at(const char16_t* at) const;

    std::u16string literal_;  // letters in lower case when folding
    bool fold_ = false;
    // Two units of the literal that are no letters (so folding leaves them alone), checked
    // eight positions at a time before the whole literal is compared.
    bool probes_ = false;
    std::size_t probe_a_ = 0;
    std::size_t probe_b_ = 0;
};

}  // namespace kl8
