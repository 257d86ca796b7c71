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
    // The string of a table entry (length, offset) at the given position.
    std::optional<std::string_view> string(std::size_t entry) const {
        const auto length = word(entry);
        const auto offset = word(entry + 4);
        if (!length || !offset || *offset > bytes.size() || bytes.size() - *offset < *length)
            return std::nullopt;
        return bytes.substr(*offset, *length);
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
    const auto count = r.word(8);
    const auto originals = r.word(12);
    const auto translations = r.word(16);
    if (!count || !originals || !translations) return std::nullopt;
    MessageCatalog catalog;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto id = r.string(*originals + 8 * static_cast<std::size_t>(i));
        const auto text = r.string(*translations + 8 * static_cast<std::size_t>(i));
        if (!id || !text) return std::nullopt;
        if (id->empty()) {
            // The header entry: only the number of plural forms is of use here.
            const auto at = text->find("nplurals=");
            if (at != std::string_view::npos && at + 9 < text->size() && (*text)[at + 9] == '1')
                catalog.forms_ = 1;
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
    const std::size_t form = forms_ == 1 || n == 1 ? 0 : 1;
    std::size_t at = 0;
    for (std::size_t i = 0; i < form; ++i) {
        const std::size_t end = forms.find('\0', at);
        if (end == std::string::npos) return nullptr;
        at = end + 1;
    }
    return forms.c_str() + at;  // each form ends at its "\0" (the last at the string's end)
}

}  // namespace kl8
