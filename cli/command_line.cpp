#include "cli/command_line.h"

#include <ostream>
#include <string>
#include <vector>

#include "cli/console_lines.h"
#include "cli/exit_codes.h"
#include "cli/export_command.h"
#include "cli/export_options.h"
#include "cli/help_text.h"
#include "cli/process.h"
#include "cli/quality_commands.h"
#include "cli/settings_command.h"
#include "foundation/console.h"
#include "foundation/datetime.h"
#include "foundation/translate.h"
#include "record/record_file.h"
#include "web/fetch.h"

namespace kl8 {

std::optional<int> run_command_line(int argc, char** argv) {
    const std::vector<std::string> args = command_line_args(argc, argv);
    if (args.empty()) return std::nullopt;
    init_translations();
    if (args[0] == "settings") {
        return run_settings_command(std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (args[0] == "check" || args[0] == "chart" || args[0] == "convert") {
        std::vector<std::string> rest(args.begin() + 1, args.end());
        ConsoleBuffer out_buffer(ConsoleStream::out);
        ConsoleBuffer err_buffer(ConsoleStream::err);
        std::ostream out(&out_buffer);
        std::ostream err(&err_buffer);
        // The default file is in the settings file's folder when it names one; a settings file
        // with a bad line is refused as for an export.
        std::string problem;
        const std::filesystem::path default_file = record_path_of_settings(problem);
        if (!problem.empty()) {
            err << "kl8-export: " << problem << "\n";
            return EXIT_REFUSED;
        }
        if (args[0] == "check") return run_check_command(rest, default_file, out, err);
        if (args[0] == "chart") return run_chart_command(rest, default_file, out, err);
        return run_convert_command(rest, default_file, out, err);
    }
    ParsedExport parsed = parse_export_args(args, now_datetime());
    if (parsed.action == ExportAction::help) {
        print_out(export_help());
        return EXIT_DONE;
    }
    if (parsed.action == ExportAction::version) {
        print_out(version_text());
        return EXIT_DONE;
    }
    if (!parsed.options) {
        print_err("kl8-export: " + parsed.error + "\n" +
                  format_message(_("Try '%s --help' for more information.\n"), "kl8-export"));
        return EXIT_REFUSED;
    }
    web_global_init();
    return run_export_command(*parsed.options);
}

}  // namespace kl8
