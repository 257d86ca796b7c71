#include "cli/command_line.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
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
namespace {

// convert holds a temporary file or a database transaction until its end: it runs on a thread
// of its own while this one takes Ctrl-C, SIGTERM and SIGHUP (the console's Ctrl-C and close
// on Windows), which stop it within a block of the record file, so that it removes what it
// made before the process ends with the signal's exit code.
int run_convert_until_stopped(const std::vector<std::string>& args,
                              const std::filesystem::path& default_file, std::ostream& out,
                              std::ostream& err) {
    take_stop_requests();
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    int code = EXIT_DONE;
    std::thread worker([&] {
        code = run_convert_command(args, default_file, out, err, &stop);
        done = true;
        wake_stop_waiter();
    });
    int stop_code = EXIT_DONE;
    while (!done) {
        const StopWait wait = wait_for_stop(std::chrono::milliseconds(200));
        if (wait == StopWait::stop || wait == StopWait::terminate || wait == StopWait::hangup) {
            stop = true;
            stop_code = wait == StopWait::stop     ? EXIT_INTERRUPTED
                        : wait == StopWait::hangup ? EXIT_HANGUP
                                                   : EXIT_TERMINATED;
            break;
        }
    }
    worker.join();
    // A conversion that had ended by itself when the request came keeps its own code.
    return code == EXIT_INTERRUPTED ? stop_code : code;
}

}  // namespace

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
        return run_convert_until_stopped(rest, default_file, out, err);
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
