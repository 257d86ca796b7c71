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
#include "foundation/console.h"
#include "foundation/datetime.h"
#include "foundation/translate.h"
#include "harvest/record_file.h"
#include "web/fetch.h"

namespace kl8 {

std::optional<int> run_command_line(int argc, char** argv) {
    const std::vector<std::string> args = command_line_args(argc, argv);
    if (args.empty()) return std::nullopt;
    init_translations();
    if (args[0] == "check" || args[0] == "chart" || args[0] == "convert") {
        std::vector<std::string> rest(args.begin() + 1, args.end());
        ConsoleBuffer out_buffer(ConsoleStream::out);
        ConsoleBuffer err_buffer(ConsoleStream::err);
        std::ostream out(&out_buffer);
        std::ostream err(&err_buffer);
        if (args[0] == "check") return run_check_command(rest, default_record_path(), out, err);
        if (args[0] == "chart") return run_chart_command(rest, default_record_path(), out, err);
        return run_convert_command(rest, default_record_path(), out, err);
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
