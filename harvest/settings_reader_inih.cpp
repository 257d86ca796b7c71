// The settings file's lines read with inih (harvest/settings_reader.h).

#include <ini.h>

#include <cstring>

#include "foundation/file_path.h"
#include "foundation/translate.h"
#include "harvest/settings_reader.h"
#include "web/proxy_choice.h"
#include "web/site_address.h"

namespace kl8 {
namespace {

// What inih reads from and the handler writes into.
struct Reading {
    std::string_view rest;  // the lines not handed to inih yet
    int line = 0;           // the line handed last
    std::string where;      // the file's path for messages
    SettingsFile* file = nullptr;
    // The first problem and its line; inih goes on after a bad line, so later ones are dropped.
    std::string problem;
    int problem_line = 0;

    void refuse(std::string message) {
        if (problem_line != 0) return;
        problem_line = line;
        problem = std::move(message);
    }
    std::string at() const { return where + ":" + std::to_string(line); }
};

// inih's reader: one line at a time into its buffer of size bytes, so that Reading::line is
// the line inih's handler is called for.
char* next_line(char* buffer, int size, void* stream) {
    auto& reading = *static_cast<Reading*>(stream);
    if (reading.rest.empty()) return nullptr;
    const std::size_t end = reading.rest.find('\n');
    const std::size_t length = end == std::string_view::npos ? reading.rest.size() : end + 1;
    std::string_view line = reading.rest.substr(0, length);
    reading.rest.remove_prefix(length);
    ++reading.line;
    if (line.find('\0') != std::string_view::npos) {
        reading.refuse(format_message(_("%s: the line holds a zero byte"), reading.at()));
        line = "\n";
    } else if (line.size() > static_cast<std::size_t>(size - 1)) {
        reading.refuse(format_message(_("%s: the line is longer than %s bytes"), reading.at(),
                                      SETTINGS_LINE_MOST));
        line = "\n";
    }
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = '\0';
    return buffer;
}

// inih's handler for each "key = value": 0 refuses the line.
int take_value(void* user, const char* section, const char* name, const char* value) {
    auto& reading = *static_cast<Reading*>(user);
    SettingsFile& file = *reading.file;
    const std::string key = name;
    if (*section != '\0' && std::string_view(section) != SETTINGS_SECTION) {
        reading.refuse(format_message(_("%s: the key '%s' stands in the section [%s]; this "
                                        "program reads no section but [%s]"),
                                      reading.at(), key, std::string(section), SETTINGS_SECTION));
        return 0;
    }
    std::optional<SettingsEntry>* slot = key == "site"     ? &file.site
                                         : key == "proxy"  ? &file.proxy
                                         : key == "folder" ? &file.folder
                                                           : nullptr;
    if (slot == nullptr) {
        reading.refuse(format_message(
            _("%s: unknown key '%s' (the keys are site, proxy and folder)"), reading.at(), key));
        return 0;
    }
    if (*slot) {
        // Also a line indented under a key, which inih reads as that key's value continued.
        reading.refuse(format_message(_("%s: '%s' is given a second time (first on line %s)"),
                                      reading.at(), key, (*slot)->line));
        return 0;
    }
    const std::string text = value;
    std::string problem;
    if (key == "site") {
        problem = text.empty() ? format_message(_("%s: site has no value"), reading.at())
                               : site_address_problem(text, reading.at());
    } else if (key == "proxy") {
        if (!text.empty()) checked_proxy(text, reading.at(), problem);
    } else if (text.empty() || !path_from_utf8(text).is_absolute()) {
        problem =
            format_message(_("%s: the folder '%s' is not an absolute path"), reading.at(), text);
    }
    if (!problem.empty()) {
        reading.refuse(std::move(problem));
        return 0;
    }
    *slot = SettingsEntry{text, reading.line};
    return 1;
}

}  // namespace

void read_settings_lines(std::string_view utf8, const std::string& where, SettingsFile& file) {
    Reading reading;
    reading.rest = utf8;
    reading.where = where;
    reading.file = &file;
    const int error_line = ini_parse_stream(next_line, &reading, take_value, &reading);
    if (reading.problem_line != 0 && (error_line <= 0 || reading.problem_line <= error_line)) {
        file.problem = reading.problem;
    } else if (error_line > 0) {
        file.problem = format_message(_("%s:%s: the line is neither 'key = value' nor a section "
                                        "header such as [%s]"),
                                      reading.where, error_line, SETTINGS_SECTION);
    }
}

}  // namespace kl8
