/*
 * Implements the settings command and the record-file lookup that reads the same settings file.
 * run_settings_command accepts only help and version, prints where the settings file lies,
 * resolves site, proxy and folder through resolve_settings, and prints each value with its origin
 * in aligned lines. record_path_of_settings reads the settings file by itself and joins its folder
 * with the record file name, falling back to default_record_path when no folder is named. Both
 * turn a bad settings line into a problem string instead of a path or values.
 */
#include "cli/settings_command.h"

#include "cli/console_lines.h"
#include "cli/exit_codes.h"
#include "cli/help_text.h"
#include "foundation/codepage.h"
#include "foundation/command_options.h"
#include "foundation/file_path.h"
#include "foundation/gbk_literals.h"
#include "foundation/translate.h"
#include "harvest/settings.h"
#include "record/record_file.h"
#include "record/record_home.h"
#include "web/proxy_choice.h"

namespace kl8 {
namespace {

std::string settings_help() {
    // Only the first line goes through format_message; the body is appended as it is, so its
    // literal "%APPDATA%" is never read as a format directive.
    std::string help = format_message(_("Usage: %s\n"), "kl8-export settings");
    help += _(
        "Show the site, the proxy and the record file's folder that a run uses, each with\n"
        "where it came from: the environment (KL8_SITE, http_proxy, ...), the settings\n"
        "file (with its line) or the default. The command line's --site, --proxy and\n"
        "--out win over all of these for their run.\n"
        "\n"
        "The settings file holds \"key = value\" lines (keys site, proxy, folder; \"#\" or\n"
        "\";\" starts a comment; an optional [kl8-export] header), in UTF-8 or GBK. It is\n"
        "kl8-export.ini beside the program; for an installed program\n"
        "~/.config/kl8-export/config ($XDG_CONFIG_HOME) or %APPDATA%\\kl8-export\\kl8-export.ini\n"
        "on Windows; KL8_SETTINGS names another.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the version and exit\n"
        "\n"
        "Exit status:\n"
        "  0  the settings can be used\n"
        "  2  bad arguments, or the settings file has a bad line (named)\n");
    return help;
}

// "key = value" padded to a column, then "(origin)".
std::string setting_line(const char* key, const std::string& value, const std::string& origin) {
    std::string line = std::string(key) + " = " + value;
    constexpr std::size_t COLUMN = 32;
    // Example: "site = x" is 8 bytes, so 24 spaces bring the origin to column 32; a line of 32
    // bytes or more gets two spaces instead.
    line += line.size() < COLUMN ? std::string(COLUMN - line.size(), ' ') : std::string("  ");
    // Only the literal origin "default" is translated; environment names and settings-file lines
    // are shown as given.
    const std::string shown = origin == "default" ? std::string(_("default")) : origin;
    return line + "(" + shown + ")\n";
}

}  // namespace

std::filesystem::path record_path_of_settings(std::string& problem) {
    const SettingsFile file = read_settings(settings_path());
    if (!file.problem.empty()) {
        // On failure the caller gets an empty path; problem is written only here and stays
        // untouched on success.
        problem = file.problem;
        return {};
    }
    if (!file.folder) return default_record_path();
    // The file name is a GBK literal, so it passes through UTF-8 before becoming a path, the same
    // way the folder does.
    return path_from_utf8(file.folder->value) /
           path_from_utf8(text_to_utf8(Text(gbk::RECORD_FILE_NAME)));
}

int run_settings_command(const std::vector<std::string>& args) {
    static constexpr OptionRule TABLE[] = {{"help", 'h', false}, {"version", 0, false}};
    const ParsedOptions parsed = parse_options(args, TABLE);
    std::string error = parsed.error;
    // Every operand is refused, but only the first one is named.
    if (error.empty() && !parsed.operands.empty())
        error = format_message(_("unexpected argument '%s'"), parsed.operands.front());
    // With --help, any argument error is ignored and the help is printed instead.
    if (!error.empty() && !parsed.has("help")) {
        print_err(
            "kl8-export settings: " + error + "\n" +
            format_message(_("Try '%s --help' for more information.\n"), "kl8-export settings"));
        return EXIT_REFUSED;
    }
    // Help is checked before version, so giving both prints the help.
    if (parsed.has("help")) {
        print_out(settings_help());
        return EXIT_DONE;
    }
    if (parsed.has("version")) {
        print_out(version_text());
        return EXIT_DONE;
    }
    const std::filesystem::path path = settings_path();
    SettingsFile file = read_settings(path);
    print_out(
        format_message(file.exists ? _("settings file %s\n") : _("settings file %s (none yet)\n"),
                       path_to_utf8(path)));
    // The default folder is only asked for when the file names none: record_home may make the
    // data directory of an installed program.
    const std::filesystem::path default_folder =
        file.folder ? std::filesystem::path() : record_home().directory;
    // file is moved here, which is why its folder was tested first, when choosing default_folder.
    const RunSettings run = resolve_settings({}, process_variable, std::move(file), default_folder);
    // A bad settings line is reported only after the settings-file line has already gone to
    // standard output.
    if (!run.problem.empty()) {
        print_err("kl8-export: " + run.problem + "\n");
        return EXIT_REFUSED;
    }
    print_out(setting_line("site", run.site.value, run.site.origin) +
              setting_line("proxy",
                           run.proxy.value.empty() ? std::string(_("(none: direct)"))
                                                   : proxy_for_people(run.proxy.value),
                           run.proxy.origin) +
              setting_line("folder", run.folder.value, run.folder.origin));
    return EXIT_DONE;
}

}  // namespace kl8
