#pragma once
// The replacement text of one match, as both engines' replace() write it: "$1".."$99" for a
// group's capture (two digits when the pattern has that many groups, else one digit and a
// literal one), "$&" for the match, "$`" and "$'" for the text before and after it, "$$" for
// "$"; any other "$" is literal.

#include <cstddef>
#include <string>
#include <string_view>

namespace kl8 {

// Appends to out the replacement for the match subject[begin, end); group(g) gives the capture
// of group g (1 to group_count), empty when it took no part.
template <typename Group>
void append_replacement(std::u16string& out, std::u16string_view replacement,
                        std::u16string_view subject, std::size_t begin, std::size_t end,
                        int group_count, Group group) {
    auto digit = [&](std::size_t at) -> int {
        if (at >= replacement.size()) return -1;
        const char16_t c = replacement[at];
        return c >= u'0' && c <= u'9' ? c - u'0' : -1;
    };
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char16_t c = replacement[i];
        if (c != u'$' || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        const char16_t next = replacement[i + 1];
        if (next == u'$') {
            out += u'$';
            ++i;
        } else if (next == u'&') {
            out.append(subject.substr(begin, end - begin));
            ++i;
        } else if (next == u'`') {
            out.append(subject.substr(0, begin));
            ++i;
        } else if (next == u'\'') {
            out.append(subject.substr(end));
            ++i;
        } else if (const int d1 = digit(i + 1); d1 >= 0) {
            const int d2 = digit(i + 2);
            if (d2 >= 0 && d1 * 10 + d2 >= 1 && d1 * 10 + d2 <= group_count) {
                out.append(group(d1 * 10 + d2));
                i += 2;
            } else if (d1 >= 1 && d1 <= group_count) {
                out.append(group(d1));
                i += 1;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
}

}  // namespace kl8
