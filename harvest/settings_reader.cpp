// The settings file's lines read with Boost.PropertyTree's INI reader (header-only, the same
// headers on both platforms), one line at a time so that every problem names its line.

#include "harvest/settings_reader.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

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

void read_settings_lines(std::string_view utf8, const std::string& where, SettingsFile& file) {
    Reading reading;
    reading.where = where;
    reading.file = &file;
    while (!utf8.empty()) {
        const std::size_t end = utf8.find('\n');
        const std::string_view line = utf8.substr(0, end);
        utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
        ++reading.line;
        std::string problem;
        if (line.find('\0') != std::string_view::npos) {
            problem = format_message(_("%s: the line holds a zero byte"), reading.at());
        } else {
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
