#include "cli/export_command.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "cli/console_lines.h"
#include "cli/exit_codes.h"
#include "cli/export_summary.h"
#include "cli/help_text.h"
#include "cli/process.h"
#include "cli/progress_reporter.h"
#include "foundation/codepage.h"
#include "foundation/file_path.h"
#include "foundation/translate.h"
#include "harvest/harvest_runner.h"
#include "harvest/harvest_state.h"
#include "harvest/settings.h"
#include "pattern/regex_engine.h"
#include "record/held_days.h"
#include "record/record_file.h"
#include "record/record_home.h"
#include "web/proxy_choice.h"

namespace kl8 {
namespace {

// The site and the proxy a run talks to.
struct Peer {
    Text site_host;
    std::string proxy;       // empty: a direct connection
    std::string proxy_said;  // the line that names the proxy, for the run's start; may be empty
};

// The site and the proxy of the settings (the command line, the environment, the settings
// file); nullopt (the problem on standard error) when either cannot be used or the settings
// file has a bad line.
std::optional<Peer> choose_peer(const ExportOptions& options, const RunSettings& settings) {
    if (!settings.problem.empty()) {
        print_err("kl8-export: " + settings.problem + "\n");
        return std::nullopt;
    }
    Peer peer;
    peer.site_host = Text(settings.site.value);
    if (!options.quiet && !settings.proxy.value.empty()) {
        peer.proxy_said =
            format_message(_("kl8-export: through the proxy %s (%s)\n"),
                           proxy_for_people(settings.proxy.value), settings.proxy.origin);
    }
    peer.proxy = settings.proxy.value;
    return peer;
}

// Opens the record file for an export; nullptr (the reason on standard error) when it cannot.
// beside_program: path is the default place beside the program (not --out, not the data
// directory of an installed program).
std::shared_ptr<RecordFile> open_export_file(const std::filesystem::path& path,
                                             bool beside_program) {
    std::shared_ptr<RecordFile> file = RecordFile::open(path);
    if (!file->is_open()) {
        print_err("kl8-export: " + file->error() + "\n");
        // The program runs from a folder it cannot write (Program Files, a zip archive opened
        // in Explorer, a read-only medium): moving it helps, or --out.
        if (beside_program && file->cannot_create()) {
            print_err(format_message(
                _("kl8-export: the program cannot create files in the folder it runs from, %s: "
                  "move the program into a folder of your own (extract it first if it was "
                  "opened inside a zip archive) and run it from there, or name a record file "
                  "elsewhere with --out\n"),
                path_to_utf8(path.parent_path())));
        }
        return nullptr;
    }
    if (file->bytes_cut_at_open() > 0) {
        print_err(format_message(_("kl8-export: cut a partial last line of %s bytes from %s\n"),
                                 file->bytes_cut_at_open(), path_to_utf8(path)));
    }
    if (file->bytes_added_at_open() > 0) {
        print_err(
            format_message(_("kl8-export: ended the last line of %s, which lacked its line end\n"),
                           path_to_utf8(path)));
    }
    return file;
}

// The record file of the run: --out, else the one of record_home; nullptr (the reason on
// standard error) when it cannot be used.
std::shared_ptr<RecordFile> open_record_of_run(const ExportOptions& options,
                                               const RunSettings& settings) {
    // The settings file's folder, made when it is missing; then record_home, which may make
    // the data directory: asked only without --out and without that folder.
    const bool in_folder = !options.out && settings.file.folder.has_value();
    RecordHome home;
    if (in_folder) {
        home.directory = path_from_utf8(settings.folder.value);
        std::error_code ec;
        std::filesystem::create_directories(home.directory, ec);
        if (ec) {
            print_err(format_message(_("kl8-export: cannot make the folder %s (%s): %s\n"),
                                     settings.folder.value, settings.folder.origin, ec.message()));
            return nullptr;
        }
    } else if (!options.out) {
        home = record_home();
    }
    if (!home.problem.empty()) {
        print_err("kl8-export: " + home.problem + "\n");
        return nullptr;
    }
    std::shared_ptr<RecordFile> file =
        open_export_file(options.out ? *options.out : default_record_path(home),
                         !options.out && !home.in_data_home && !in_folder);
    if (!file) return nullptr;
    // An installed program keeps its file in the user's data directory, not beside itself:
    // say where, once, before any day; so does a folder of the settings file.
    if (!options.quiet && (home.in_data_home || in_folder))
        print_err(format_message(_("kl8-export: record file %s\n"), path_to_utf8(file->path())));
    const HeldDays& held = file->held_days();
    if (held.lines_without_day > 0 && !options.refetch) {
        print_err(format_message(_("kl8-export: %s lines of %s do not start their second field "
                                   "with a day: every day is fetched\n"),
                                 held.lines_without_day, path_to_utf8(file->path())));
    }
    return file;
}

// Why a run cannot start at from, which lies after the last day it is to fetch (--to, else
// tomorrow): names where the start came from, --from or a day of the record file, and what to
// do.
std::string start_after_end_text(const ExportOptions& options, DateTime from,
                                 const RecordFile& file, DateTime tomorrow) {
    const std::string start = text_to_utf8(format_ymd(from));
    if (options.from) {
        return options.to ? format_message(_("--from %s is after --to %s"), start,
                                           text_to_utf8(format_ymd(*options.to)))
                          : format_message(_("--from %s is after tomorrow, %s"), start,
                                           text_to_utf8(format_ymd(tomorrow)));
    }
    const std::string path = path_to_utf8(file.path());
    const std::optional<int> latest =
        latest_day_in_range(file.held_days(), day_number(date_only(now_datetime())));
    const bool at_latest = latest && *latest == day_number(from);
    if (!options.to) {
        // The file's lines are dated ahead of this computer's clock.
        const std::string end = text_to_utf8(format_ymd(tomorrow));
        return at_latest
                   ? format_message(_("without --from the run starts at the latest day of the "
                                      "record file %s, %s, which is after tomorrow, %s: check "
                                      "the computer's clock, or give --from"),
                                    path, start, end)
                   : format_message(_("without --from the run starts at the first day the record "
                                      "file %s does not hold complete, %s, which is after "
                                      "tomorrow, %s: check the computer's clock, or give --from"),
                                    path, start, end);
    }
    const std::string end = text_to_utf8(format_ymd(*options.to));
    return at_latest ? format_message(_("without --from the run starts at the latest day of "
                                        "the record file %s, %s, which is after --to %s; give "
                                        "--from to fetch earlier days"),
                                      path, start, end)
                     : format_message(_("without --from the run starts at the first day the "
                                        "record file %s does not hold complete, %s, which is "
                                        "after --to %s; give --from to fetch earlier days"),
                                      path, start, end);
}

// Says once what the judgement of the file's days found odd: lines dated outside the game's
// days, left out of it, and days whose lines hold some draw more than once, which are judged by
// their distinct draws and not fetched again for it.
void name_odd_days(const DayJudgement& judged, const RecordFile& file) {
    const std::string path = path_to_utf8(file.path());
    if (judged.lines_out_of_range > 0) {
        print_err(format_message(
            _("kl8-export: %s lines of %s are dated outside 2010-09-03 to tomorrow (the first "
              "on %s): they are no draws of this game and are left out when judging which days "
              "to fetch\n"),
            judged.lines_out_of_range, path,
            text_to_utf8(
                format_ymd(DateTime{static_cast<double>(*judged.first_day_out_of_range)}))));
    }
    if (!judged.held_twice.empty()) {
        print_err(format_message(
            _("kl8-export: %s days of %s are held twice (the first %s): some of their draws "
              "stand on more than one line, as after merging two files; they are judged by "
              "their distinct draws and not fetched again. `kl8-export check` names the lines; "
              "keep one of each to make the file clean\n"),
            judged.held_twice.size(), path,
            text_to_utf8(format_ymd(DateTime{static_cast<double>(judged.held_twice.front())}))));
    }
}

// Where the run starts, and the file's days as judged for it.
struct RunStart {
    DateTime from;
    std::optional<DayJudgement> judged;
};

// Without --from the run picks up at the first day the file does not hold complete: a day a
// failed or cut run left short, a hole, else its latest day (which may have been cut short, or
// still be drawing). The file's days are judged once, for this first day and for the days the
// harvest skips. nullopt (the reason on standard error) when that start lies after the last
// day to fetch.
std::optional<RunStart> choose_start(const ExportOptions& options, const RecordFile& file) {
    const HeldDays& held = file.held_days();
    RunStart start;
    const int today = day_number(date_only(now_datetime()));
    start.judged = judge_record_days(held, today);
    const std::optional<int> first_to_fetch =
        start.judged ? first_day_to_fetch(held, *start.judged, today) : std::nullopt;
    if (start.judged) name_odd_days(*start.judged, file);
    start.from = options.from.value_or(
        first_to_fetch ? DateTime{static_cast<double>(*first_to_fetch)} : first_sales_day());
    // A line dated before the first day of sales (a stray row some page carried) is no draw:
    // the run never starts before that day.
    if (!options.from && days_from_to(first_sales_day(), start.from) < 0) {
        start.from = first_sales_day();
    }
    // A start from the file's days may lie after the last day: said here, where the file's
    // days are known (--from after it was refused with the arguments).
    const DateTime tomorrow = add_days(date_only(now_datetime()), 1);
    if (!options.from && days_from_to(start.from, options.to.value_or(tomorrow)) < 0) {
        print_err("kl8-export: " + start_after_end_text(options, start.from, file, tomorrow) +
                  "\n");
        return std::nullopt;
    }
    return start;
}

HarvestSettings settings_of_run(const ExportOptions& options, const Peer& peer,
                                const std::shared_ptr<RecordFile>& file, RunStart start) {
    HarvestSettings settings;
    settings.record_file = file;
    settings.site_host = peer.site_host;
    settings.proxy = Text(peer.proxy);
    settings.start_day = start.from;
    settings.refetch = options.refetch;
    settings.held_days = std::move(start.judged);
    settings.end_day = options.to;
    settings.first_retry_delay = options.retry_delay;
    settings.connect_timeout = options.timeout;
    settings.idle_timeout = options.timeout;
    return settings;
}

// Where the chain's finished callback leaves the summary for the main thread.
struct ExportEnd {
    std::mutex mutex;
    std::optional<HarvestSummary> summary;

    bool done() {
        std::lock_guard lock(mutex);
        return summary.has_value();
    }
};

// Waits for a stop request or the chain's end. The exit code of a stop is the shell's for the
// signal: 128 + SIGINT (2), SIGHUP (1) or SIGTERM (15); 0 when the chain ended by itself.
int wait_for_end(Harvest& harvest, ExportEnd& end, ProgressReporter& progress) {
    for (;;) {
        const StopWait wait = wait_for_stop(std::chrono::milliseconds(200));
        if (wait == StopWait::stop || wait == StopWait::terminate || wait == StopWait::hangup) {
            progress.finish_line();
            print_err(_("kl8-export: stopping...\n"));
            harvest.stop();
            return wait == StopWait::stop     ? EXIT_INTERRUPTED
                   : wait == StopWait::hangup ? EXIT_HANGUP
                                              : EXIT_TERMINATED;
        }
        if (end.done() || !harvest.running()) return EXIT_DONE;
    }
}

}  // namespace

int run_export_command(const ExportOptions& options) {
    tune_allocator_for_pages();
    // Said once, before any day is fetched: without an engine every page would fail.
    if (const std::string problem = regex_engine_check(); !problem.empty()) {
        print_err("kl8-export: " + problem + "\n");
        return EXIT_REFUSED;
    }
    const RunSettings run_settings = resolve_settings(
        {options.site, options.proxy}, process_variable, read_settings(settings_path()), {});
    const std::optional<Peer> peer = choose_peer(options, run_settings);
    if (!peer) return EXIT_REFUSED;
    const std::shared_ptr<RecordFile> file = open_record_of_run(options, run_settings);
    if (!file) return EXIT_REFUSED;
    std::optional<RunStart> start = choose_start(options, *file);
    if (!start) return EXIT_REFUSED;
    const DateTime from = start->from;
    // Every check passed: the run's first lines say how it matches and whom it talks through.
    if (!options.quiet) print_err(engine_line(regex_engine_kind()) + peer->proxy_said);
    // Ctrl-C becomes a request this thread reads in wait_for_end; the workers never see it, so
    // it never lands in the middle of a write.
    take_stop_requests();

    const HarvestSettings settings = settings_of_run(options, *peer, file, std::move(*start));
    // The plan counts its days; the progress reporter reads them from the summary.
    auto progress = std::make_shared<ProgressReporter>(options.quiet);
    ExportEnd end;
    HarvestFrontEnd front_end;
    front_end.day_done = [progress](const DayReport& day, const HarvestSummary& so_far) {
        progress->day_done(day, so_far);
    };
    front_end.long_wait = [progress](const Text& day, std::chrono::seconds wait) {
        progress->long_wait(day, wait);
    };
    front_end.finished = [&end](const HarvestSummary& summary) {
        std::lock_guard lock(end.mutex);
        end.summary = summary;
        wake_stop_waiter();
    };
    Harvest harvest;
    const StartResult started = harvest.start(settings, front_end);
    if (started != StartResult::started) {
        // Only a clock set back since the checks above gets here with a start after the end.
        const DateTime now_tomorrow = add_days(date_only(now_datetime()), 1);
        print_err("kl8-export: " +
                  (started == StartResult::start_after_end
                       ? start_after_end_text(options, from, *file, now_tomorrow)
                       : std::string(_("a harvest is already running"))) +
                  "\n");
        return EXIT_REFUSED;
    }

    const int stop_code = wait_for_end(harvest, end, *progress);
    harvest.stop();  // returns at once when the chain has ended; makes sure it has
    progress->finish_line();
    HarvestSummary summary;
    {
        std::lock_guard lock(end.mutex);
        if (end.summary) summary = *end.summary;
    }
    print_summary(summary, *file, run_settings.file.path);
    return summary_exit_code(summary, stop_code);
}

}  // namespace kl8
