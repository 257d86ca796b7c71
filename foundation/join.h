#pragma once
// A list for people: its items one after another, a separator between each two.

#include <string>
#include <string_view>
#include <type_traits>

namespace kl8 {

// show(item) gives each item's text.
template <class Range, class Show>
std::string join(const Range& items, std::string_view separator, Show show) {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += separator;
        first = false;
        out += show(item);
    }
    return out;
}

// Texts as they are, integers in decimal.
template <class Range>
std::string join(const Range& items, std::string_view separator) {
    return join(items, separator, [](const auto& item) {
        if constexpr (std::is_integral_v<std::decay_t<decltype(item)>>) {
            return std::to_string(item);
        } else {
            return std::string(item);
        }
    });
}

}  // namespace kl8
