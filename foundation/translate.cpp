/*
 * Fills message placeholders by scanning the format once, and writes fractions as text for
 * messages.
 */
#include "foundation/translate.h"

#include <cstdio>

namespace kl8 {

std::string fill_message(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(format.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        std::size_t at = i + 1;
        std::size_t index = next;
        if (format[at] >= '1' && format[at] <= '9') {
            std::size_t digits = at;
            std::size_t number = 0;
            while (digits < format.size() && format[digits] >= '0' && format[digits] <= '9')
                number = number * 10 + static_cast<std::size_t>(format[digits++] - '0');
            // Without "$s" after the digits, index and at stay unchanged, so "%5x" falls to the
            // last branch and its digits are copied as text.
            if (digits + 1 < format.size() && format[digits] == '$' && format[digits + 1] == 's') {
                // The first digit is 1–9, so number is at least 1. For example, "%2$s" takes
                // values[1].
                index = number - 1;
                at = digits + 1;
            }
        }
        if (format[at] == 's') {
            if (index < values.size()) out += values.begin()[index];
            // Only a plain "%s" moves the sequence on, so "%s %1$s %s" fills values 0, 0, 1.
            if (at == i + 1) ++next;
            i = at;
        } else if (format[at] == '%') {
            out += '%';
            i = at;
        } else {
            out += '%';
        }
    }
    return out;
}

std::string decimal_text(double value, int decimals) {
    char out[64];
    const int n = std::snprintf(out, sizeof out, "%.*f", decimals, value);
    // snprintf gives the full length even when it cut the output short, so the copy stops at the
    // buffer's 63 characters.
    return n < 0 ? std::string()
                 : std::string(out, n < static_cast<int>(sizeof out) ? n : sizeof out - 1);
}

}  // namespace kl8
