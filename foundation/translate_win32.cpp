// Messages on Windows, which has no libintl: the same compiled catalogs as on Linux
// (locale/<language>/LC_MESSAGES/kl8-export.mo beside the program), read by MessageCatalog.

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/file_path.h"
#include "foundation/message_catalog.h"
#include "foundation/translate.h"

namespace kl8 {
namespace {

// Set once by init_translations, before any thread; read-only afterwards.
std::optional<MessageCatalog>& active_catalog() {
    static std::optional<MessageCatalog> catalog;
    return catalog;
}

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The user's Windows display language as a locale name, "zh_CN"; empty when unknown.
std::string ui_language() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                         LOCALE_NAME_MAX_LENGTH, 0) == 0)
        return {};
    std::string out;
    for (const wchar_t* c = name; *c != L'\0'; ++c) {
        out += *c == L'-' ? '_' : static_cast<char>(*c < 0x80 ? *c : '?');
    }
    return out;
}

// The languages to look for, in order, as gettext picks them on POSIX: LC_ALL, LC_MESSAGES or
// LANG when one is set (rare on Windows; Wine passes the Unix side's on), else the display
// language; under "C" or "POSIX" none. LANGUAGE, a list separated by ":", comes first unless
// the locale is C. Each name is tried whole (without ".codeset" and "@modifier"), then as its
// language alone ("zh").
std::vector<std::string> wanted_languages() {
    std::string locale;
    if (const char* v = environment("LC_ALL")) {
        locale = v;
    } else if (const char* m = environment("LC_MESSAGES")) {
        locale = m;
    } else if (const char* l = environment("LANG")) {
        locale = l;
    } else {
        locale = ui_language();
    }
    if (locale.empty() || locale == "C" || locale.rfind("C.", 0) == 0 || locale == "POSIX")
        return {};
    std::vector<std::string> names;
    if (const char* list = environment("LANGUAGE")) {
        std::string rest = list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            names.push_back(rest.substr(0, colon));
            rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        }
    }
    names.push_back(locale);
    std::vector<std::string> out;
    for (std::string name : names) {
        name = name.substr(0, name.find_first_of(".@"));
        if (name.empty()) continue;
        out.push_back(name);
        if (const std::size_t under = name.find('_'); under != std::string::npos)
            out.push_back(name.substr(0, under));
    }
    return out;
}

}  // namespace

void init_translations() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return;
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(name.size() * 2);
    }
    const std::filesystem::path program_dir = std::filesystem::path(name).parent_path();
    for (const std::string& language : wanted_languages()) {
        for (const std::filesystem::path& root :
             {program_dir / "locale", program_dir.parent_path() / "share" / "locale"}) {
            const std::filesystem::path file =
                root / language / "LC_MESSAGES" / KL8_TRANSLATION_DOMAIN ".mo";
            std::error_code ec;
            if (!std::filesystem::exists(file, ec)) continue;
            active_catalog() = MessageCatalog::load(file);
            if (active_catalog()) return;
            // As on POSIX (translate_posix.cpp): a damaged catalog is named, and messages stay
            // English.
            write_console(ConsoleStream::err,
                          fill_message(N_("kl8-export: the message catalog %s is damaged; "
                                          "messages stay in English\n"),
                                       {path_to_utf8(file)}));
            return;
        }
    }
}

const char* translate(const char* english) {
    const std::optional<MessageCatalog>& catalog = active_catalog();
    const char* found = catalog ? catalog->find(english) : nullptr;
    return found != nullptr ? found : english;
}

const char* translate_count(const char* singular, const char* plural, long n) {
    const std::optional<MessageCatalog>& catalog = active_catalog();
    const char* found =
        catalog ? catalog->find_plural(singular, static_cast<std::uint64_t>(n < 0 ? -n : n))
                : nullptr;
    if (found != nullptr) return found;
    return n == 1 ? singular : plural;
}

bool translations_active() { return active_catalog().has_value(); }

}  // namespace kl8
