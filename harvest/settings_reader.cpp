// The settings file's lines read with Boost.PropertyTree's INI reader (header-only, the same
// headers on both platforms), one line at a time so that every problem names its line.

#include "harvest/settings_reader.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdio>
#include <sstream>

#include "foundation/codepage.h"
#include "foundation/file_path.h"
#include "foundation/translate.h"
#include "web/proxy_choice.h"
#include "web/site_address.h"

namespace kl8 {
namespace {

namespace ptree = boost::property_tree;

// What one line is.
struct LineMeaning {
    enum class Kind { nothing, section, key, bad } kind = Kind::nothing;
    std::string name;   // the section's or the key's
    std::string value;  // the key's
};

// The INI reader over text; false when it refuses the text.
bool read_ini_text(const std::string& text, ptree::ptree& tree) {
    std::istringstream in(text);
    try {
        ptree::read_ini(in, tree);
        return true;
    } catch (const ptree::ini_parser_error&) {
        return false;
    }
}

// One line through the reader. A key line gives one value. A section header alone gives
// nothing (the reader drops an empty section), so an empty line is read with a key after it:
// the key then stands under the header's section, or at the top after a comment or a blank.
LineMeaning meaning_of(std::string_view line) {
    LineMeaning meaning;
    ptree::ptree tree;
    if (!read_ini_text(std::string(line), tree)) {
        meaning.kind = LineMeaning::Kind::bad;
    } else if (!tree.empty()) {
        meaning.kind = LineMeaning::Kind::key;
        meaning.name = tree.front().first;
        meaning.value = tree.front().second.data();
    } else {
        ptree::ptree probe;
        if (read_ini_text(std::string(line) + "\n_=_\n", probe) && !probe.empty() &&
            !probe.front().second.empty()) {
            meaning.kind = LineMeaning::Kind::section;
            meaning.name = probe.front().first;
        }
    }
    return meaning;
}

// The first control character of a UTF-8 value (C0, DEL, or C1 as U+0080 to U+009F), or -1.
int control_character(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte < 0x20 || byte == 0x7F) return byte;
        if (byte == 0xC2 && i + 1 < value.size()) {
            const auto next = static_cast<unsigned char>(value[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return next;
        }
    }
    return -1;
}

// The next line of bytes, its end (LF, CR LF or CR) taken off; bytes is moved past it.
std::string_view next_line(std::string_view& bytes) {
    const std::size_t end = bytes.find_first_of("\r\n");
    const std::string_view line = bytes.substr(0, end);
    if (end == std::string_view::npos) {
        bytes = {};
    } else {
        const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
        bytes.remove_prefix(end + (crlf ? 2 : 1));
    }
    return line;
}

struct Reading {
    std::string where;  // the file's path for messages
    int line = 0;
    std::string section;  // the section the lines stand under; empty: none yet
    SettingsFile* file = nullptr;

    std::string at() const { return where + ":" + std::to_string(line); }

    // Takes one "key = value"; the problem, or empty.
    std::string take(const std::string& key, const std::string& text) {
        if (!section.empty() && section != SETTINGS_SECTION) {
            return format_message(_("%s: the key '%s' stands in the section [%s]; this "
                                    "program reads no section but [%s]"),
                                  at(), key, section, SETTINGS_SECTION);
        }
        std::optional<SettingsEntry>* slot = key == "site"     ? &file->site
                                             : key == "proxy"  ? &file->proxy
                                             : key == "folder" ? &file->folder
                                                               : nullptr;
        if (slot == nullptr) {
            return format_message(_("%s: unknown key '%s' (the keys are site, proxy and folder)"),
                                  at(), key);
        }
        if (*slot) {
            return format_message(_("%s: '%s' is given a second time (first on line %s)"), at(),
                                  key, (*slot)->line);
        }
        std::string problem;
        if (const int control = control_character(text); control >= 0) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(control));
            return format_message(_("%s: the value of '%s' holds the control character %s"), at(),
                                  key, code);
        }
        if (key == "site") {
            problem = text.empty() ? format_message(_("%s: site has no value"), at())
                                   : site_address_problem(text, at());
        } else if (key == "proxy") {
            if (!text.empty()) checked_proxy(text, at(), problem);
        } else if (text.empty() || !path_from_utf8(text).is_absolute()) {
            problem = format_message(_("%s: the folder '%s' is not an absolute path"), at(), text);
        }
        if (problem.empty()) *slot = SettingsEntry{text, line};
        return problem;
    }
};

}  // namespace

void read_settings_lines(std::string_view bytes, const std::string& where, SettingsFile& file) {
    Reading reading;
    reading.where = where;
    reading.file = &file;
    while (!bytes.empty()) {
        const std::string_view raw = next_line(bytes);
        ++reading.line;
        std::string problem;
        if (raw.find('\0') != std::string_view::npos) {
            problem = format_message(_("%s: the line holds a zero byte"), reading.at());
        } else {
            // Each line by itself: a folder written in GBK by an older Notepad beside lines in
            // UTF-8 makes no other line read as GBK.
            const std::string line = is_utf8(raw) ? std::string(raw) : text_to_utf8(Text(raw));
            const LineMeaning meaning = meaning_of(line);
            switch (meaning.kind) {
                case LineMeaning::Kind::nothing:
                    break;
                case LineMeaning::Kind::section:
                    reading.section = meaning.name;
                    break;
                case LineMeaning::Kind::key:
                    problem = reading.take(meaning.name, meaning.value);
                    break;
                case LineMeaning::Kind::bad:
                    problem = format_message(_("%s:%s: the line is neither 'key = value' nor a "
                                               "section header such as [%s]"),
                                             where, reading.line, SETTINGS_SECTION);
                    break;
            }
        }
        if (!problem.empty()) {
            file.problem = std::move(problem);
            return;
        }
    }
}

}  // namespace kl8
