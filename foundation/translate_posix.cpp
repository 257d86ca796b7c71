#include <libintl.h>

#include <clocale>
#include <filesystem>
#include <system_error>

#include "foundation/translate.h"

namespace kl8 {
namespace {

bool holds_catalog(const std::filesystem::path& root) {
    std::error_code ec;
    return std::filesystem::exists(root / "zh_CN" / "LC_MESSAGES" / KL8_TRANSLATION_DOMAIN ".mo",
                                   ec);
}

}  // namespace

void init_translations() {
    std::error_code ec;
    const std::filesystem::path program_dir =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    // Only the language of messages and the character set follow the locale. Numbers stay
    // C's: snprintf writes the chart's coordinates, JSON and record lines, which must not get
    // a decimal comma under a locale that has one.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    // The build folder's compiled catalogs sit in locale/ beside the program; an installed
    // program finds them in ../share/locale (as Debian lays them out, relocatable).
    std::filesystem::path root = program_dir / "locale";
    if (!holds_catalog(root)) root = program_dir.parent_path() / "share" / "locale";
    if (holds_catalog(root)) bindtextdomain(KL8_TRANSLATION_DOMAIN, root.c_str());
    // The console takes UTF-8 (foundation/console.h), whatever the locale's own character set.
    bind_textdomain_codeset(KL8_TRANSLATION_DOMAIN, "UTF-8");
    textdomain(KL8_TRANSLATION_DOMAIN);
}

const char* translate(const char* english) { return dgettext(KL8_TRANSLATION_DOMAIN, english); }

const char* translate_count(const char* singular, const char* plural, long n) {
    return dngettext(KL8_TRANSLATION_DOMAIN, singular, plural, static_cast<unsigned long>(n));
}

bool translations_active() {
    // gettext("") gives the catalog's header entry when a catalog is in use, "" otherwise.
    const char* header = dgettext(KL8_TRANSLATION_DOMAIN, "");
    return header != nullptr && *header != '\0';
}

}  // namespace kl8
