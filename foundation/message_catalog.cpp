#include "foundation/message_catalog.h"

#include <fstream>
#include <iterator>

namespace kl8 {
namespace {

constexpr std::uint32_t MAGIC = 0x950412de;

struct Reader {
    std::string_view bytes;
    bool swap = false;

    std::optional<std::uint32_t> word(std::size_t at) const {
        if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const auto b = static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
            v |= static_cast<std::uint32_t>(b) << (swap ? 8 * (3 - i) : 8 * i);
        }
        return v;
    }
    // The string of a table entry (length, offset) at the given position, which must end in a
    // zero byte inside the bytes: GNU gettext reads the strings with strcmp.
    std::optional<std::string_view> string(std::size_t entry) const {
        const auto length = word(entry);
        const auto offset = word(entry + 4);
        if (!length || !offset || *offset > bytes.size() || bytes.size() - *offset <= *length ||
            bytes[*offset + *length] != '\0')
            return std::nullopt;
        return bytes.substr(*offset, *length);
    }
    // Whether count entries of size bytes each, from offset on, lie inside the bytes.
    bool holds(std::uint64_t offset, std::uint64_t count, std::uint64_t size) const {
        return offset <= bytes.size() && count * size <= bytes.size() - offset;
    }
};

}  // namespace

std::optional<MessageCatalog> MessageCatalog::parse(std::string_view bytes) {
    Reader r{bytes};
    const auto magic = r.word(0);
    if (!magic) return std::nullopt;
    if (*magic != MAGIC) {
        r.swap = true;
        if (r.word(0) != MAGIC) return std::nullopt;
    }
    // What GNU gettext's loader trusts without checking, checked here so that a catalog this
    // accepts is safe to hand to it (translate_posix.cpp): a format revision it knows (0; 1
    // only without system-dependent strings, which this program's catalogs never have), both
    // tables and the hash table inside the bytes, and each hash slot naming an entry or none.
    const auto revision = r.word(4);
    const auto count = r.word(8);
    const auto originals = r.word(12);
    const auto translations = r.word(16);
    const auto hash_size = r.word(20);
    const auto hash_offset = r.word(24);
    if (!revision || !count || !originals || !translations || !hash_size || !hash_offset)
        return std::nullopt;
    if (*revision > 1) return std::nullopt;
    if (*revision == 1) {
        const auto segments = r.word(28);
        const auto system_strings = r.word(36);
        if (!segments || !system_strings || *segments != 0 || *system_strings != 0)
            return std::nullopt;
    }
    if (!r.holds(*originals, *count, 8) || !r.holds(*translations, *count, 8)) return std::nullopt;
    // gettext reads the hash table only when it has more than 2 slots. A slot holds an entry's
    // number + 1, or 0; a lookup probes until it meets its message or a 0, so a table without
    // any 0 would have a lookup of an unknown message probe for ever.
    if (*hash_size > 2) {
        if (!r.holds(*hash_offset, *hash_size, 4)) return std::nullopt;
        bool has_empty_slot = false;
        for (std::uint32_t i = 0; i < *hash_size; ++i) {
            const std::uint32_t slot = *r.word(*hash_offset + 4 * static_cast<std::size_t>(i));
            if (slot > *count) return std::nullopt;
            has_empty_slot = has_empty_slot || slot == 0;
        }
        if (!has_empty_slot) return std::nullopt;
    }
    MessageCatalog catalog;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto id = r.string(*originals + 8 * static_cast<std::size_t>(i));
        const auto text = r.string(*translations + 8 * static_cast<std::size_t>(i));
        if (!id || !text) return std::nullopt;
        if (id->empty()) {
            // The header entry: only the plural rule is of use here.
            std::optional<PluralForms> plural = plural_forms_of_header(*text);
            if (!plural) return std::nullopt;
            catalog.plural_ = std::move(*plural);
            continue;
        }
        // A plural entry's msgid is "singular\0plural": it is found by its singular.
        catalog.messages_.emplace(std::string(id->substr(0, id->find('\0'))), std::string(*text));
    }
    return catalog;
}

std::optional<MessageCatalog> MessageCatalog::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parse(bytes);
}

const char* MessageCatalog::find(std::string_view english) const {
    const auto found = messages_.find(std::string(english));
    if (found == messages_.end() || found->second.empty()) return nullptr;
    return found->second.c_str();
}

const char* MessageCatalog::find_plural(std::string_view singular, std::uint64_t n) const {
    const auto found = messages_.find(std::string(singular));
    if (found == messages_.end() || found->second.empty()) return nullptr;
    const std::string& forms = found->second;
    const std::uint64_t form = plural_.form(n);
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < form; ++i) {
        const std::size_t end = forms.find('\0', at);
        if (end == std::string::npos) return nullptr;
        at = end + 1;
    }
    return forms.c_str() + at;  // each form ends at its "\0" (the last at the string's end)
}

}  // namespace kl8
