#include <libintl.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/console.h"
#include "foundation/message_catalog.h"
#include "foundation/translate.h"

namespace kl8 {
namespace {

bool holds_catalog(const std::filesystem::path& root) {
    std::error_code ec;
    return std::filesystem::exists(root / "zh_CN" / "LC_MESSAGES" / KL8_TRANSLATION_DOMAIN ".mo",
                                   ec);
}

// Whether every catalog of the domain under root (root/<language>/LC_MESSAGES/) reads as a
// valid catalog; each that does not is named on standard error. glibc's loader trusts a
// catalog's offsets and hash table, and a damaged one makes the first message end the process
// with SIGSEGV; which language gettext picks depends on LANGUAGE too, so all are read.
bool catalogs_sound(const std::filesystem::path& root) {
    bool sound = true;
    std::error_code ec;
    for (const std::filesystem::directory_entry& language :
         std::filesystem::directory_iterator(root, ec)) {
        const std::filesystem::path file =
            language.path() / "LC_MESSAGES" / KL8_TRANSLATION_DOMAIN ".mo";
        std::error_code missing;
        if (!std::filesystem::exists(file, missing) || MessageCatalog::load(file)) continue;
        // Not through gettext, which would read the catalogs of its own folder meanwhile.
        write_console(ConsoleStream::err,
                      fill_message(N_("kl8-export: the message catalog %s is damaged; messages "
                                      "stay in English\n"),
                                   {file.string()}));
        sound = false;
    }
    return sound;
}

// Whether the locale of messages is C's own (no catalog is read then, whatever LANGUAGE says).
bool messages_untranslated() {
    const char* name = std::setlocale(LC_MESSAGES, nullptr);
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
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
    if (holds_catalog(root)) {
        // A damaged catalog is not handed to gettext; the domain is bound to a place that
        // holds none (glibc would otherwise look in its own /usr/share/locale, where an
        // installed program's damaged catalog is), so messages stay English.
        const bool sound = messages_untranslated() || catalogs_sound(root);
        bindtextdomain(KL8_TRANSLATION_DOMAIN, sound ? root.c_str() : "/dev/null");
    }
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
