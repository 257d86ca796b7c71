#pragma once
// Messages for people in the user's language. The program's texts are English in the source,
// marked with _("...") (or N_("...") where only the mark is wanted, translated later with
// _(text)); xgettext collects them into po/kl8-export.pot and po/zh_CN.po holds their Chinese.
//
// One file per platform: translate_posix.cpp (GNU gettext from glibc: the catalog chosen by
// LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and translate_win32.cpp (the same compiled catalogs,
// read by foundation/message_catalog.h; the language from those variables when set, else the
// user's Windows display language). A text without a translation, and every text before
// init_translations, comes back as given. Translations are UTF-8.
//
// What never goes through here: the record file's bytes, the window's fixed texts and what goes
// over the wire, which stay the same under every locale.

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#define KL8_TRANSLATION_DOMAIN "kl8-export"

namespace kl8 {

// Sets the locale from the environment and finds the catalogs by the running program's own
// place: locale/<language>/LC_MESSAGES/kl8-export.mo beside it (the build folder, a Windows
// folder), else ../share/locale (installed). Call once in main, before any thread.
void init_translations();

// The translation of an English message; english itself when there is none.
const char* translate(const char* english);

// The translation of a message about a count: singular for n == 1 in English; the catalog
// chooses by its own language's rule.
const char* translate_count(const char* singular, const char* plural, long n);

// format with each "%s" replaced by the next of values, "%N$s" by the Nth (a translation may
// put them in another order) and "%%" by "%". A placeholder without a value becomes empty.
std::string fill_message(std::string_view format, std::initializer_list<std::string_view> values);

namespace message_detail {
// A value of a message as text: strings as they are, integers in decimal (a fraction goes
// through decimal_text, which says how many digits it keeps).
template <class Value>
auto as_text(const Value& value) {
    if constexpr (std::is_integral_v<Value>) {
        static_assert(!std::is_same_v<Value, bool> && !std::is_same_v<Value, char>,
                      "a message takes a bool or a char only as text");
        return std::to_string(value);
    } else {
        static_assert(!std::is_floating_point_v<Value>, "give a fraction through decimal_text");
        return std::string_view(value);
    }
}
}  // namespace message_detail

// format with its placeholders filled by values: texts (UTF-8) and integers.
template <class... Values>
std::string format_message(std::string_view format, const Values&... values) {
    return fill_message(format, {std::string_view(message_detail::as_text(values))...});
}

// value with `decimals` digits after the point ("%.*f"), for a message's number.
std::string decimal_text(double value, int decimals);

// Whether messages come out in a language other than English (a catalog was found for the
// locale), for texts that choose more than words, such as a font for Chinese characters.
bool translations_active();

}  // namespace kl8

#define _(english) ::kl8::translate(english)
#define N_(english) english
