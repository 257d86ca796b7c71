#pragma once
// A compiled GNU message catalog (.mo, as msgfmt writes it) read without libintl, for the
// platforms that have none (translate_win32.cpp). Looks a message up as gettext does: by its
// English text, a plural pair by its singular.
//
// Plural forms: the form the header's Plural-Forms expression gives for n, evaluated as GNU
// gettext evaluates it (foundation/plural_forms.h); a catalog whose expression could divide
// by zero, or that does not parse, is refused as a damaged one (glibc would end the process
// with SIGFPE at its first plural message).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/plural_forms.h"

namespace kl8 {

class MessageCatalog {
   public:
    // The catalog in bytes (little- or big-endian); nullopt when they are not a valid catalog
    // (wrong magic number, an unknown format revision, a table or string outside the bytes, a
    // string without its terminating zero, a hash slot naming no entry, a plural expression
    // that is refused). A catalog accepted
    // here is safe for GNU gettext's own loader too.
    static std::optional<MessageCatalog> parse(std::string_view bytes);
    static std::optional<MessageCatalog> load(const std::filesystem::path& file);

    // The translation, or nullptr when the catalog has none (or an empty one). Pointers stay
    // valid for the catalog's life.
    const char* find(std::string_view english) const;
    const char* find_plural(std::string_view singular, std::uint64_t n) const;
    std::size_t size() const { return messages_.size(); }

   private:
    // msgid (the singular for a plural entry) to msgstr (the forms separated by "\0").
    std::unordered_map<std::string, std::string> messages_;
    PluralForms plural_;
};

}  // namespace kl8
