// The match collection of pattern/regex_engine.h: the same on every platform, filled by the
// platform's engine.

#include "pattern/regex_engine.h"

namespace kl8 {

// k is 0-based here; the RegexMatch keeps a pointer to this collection and is usable only while
// the collection lives.
std::optional<RegexMatch> RegexMatches::item(int k) const {
    if (k < 0 || k >= count()) return std::nullopt;
    return RegexMatch(this, k);
}

std::u16string_view RegexMatch::value() const {
    // spans_ holds pair_count() start/end pairs per match, with pair 0 for the whole match and
    // pair k+1 for group k; with pair_count 3, match 2 starts at spans_[12].
    const int* span = &owner_->spans_[2 * owner_->pair_count() * index_];
    return std::u16string_view(owner_->subject()).substr(span[0], span[1] - span[0]);
}

int RegexMatch::first_index() const { return owner_->spans_[2 * owner_->pair_count() * index_]; }

int RegexMatch::submatch_count() const { return owner_->group_count(); }

std::optional<std::u16string_view> RegexMatch::submatch(int k) const {
    if (k < 0 || k >= owner_->group_count()) return std::nullopt;
    const int* span = &owner_->spans_[2 * (owner_->pair_count() * index_ + k + 1)];
    // A negative start marks a group that took no part in this match.
    if (span[0] < 0) return std::nullopt;
    return std::u16string_view(owner_->subject()).substr(span[0], span[1] - span[0]);
}

int RegexMatch::submatch_first_index(int k) const {
    // A group number out of range gives -1 rather than an index.
    if (k < 0 || k >= owner_->group_count()) return -1;
    return owner_->spans_[2 * (owner_->pair_count() * index_ + k + 1)];
}

}  // namespace kl8
