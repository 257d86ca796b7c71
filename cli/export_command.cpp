#include "cli/export_command.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <streambuf>

#include "app/site_host.h"
#include "cli/process.h"
#include "cli/quality_commands.h"
#include "foundation/codepage.h"
#include "foundation/console.h"
#include "foundation/file_path.h"
#include "foundation/translate.h"
#include "harvest/harvest_runner.h"
#include "harvest/harvest_state.h"
#include "harvest/held_days.h"
#include "harvest/record_file.h"
#include "harvest/record_home.h"
#include "kl8_version.h"
#include "pattern/regex_engine.h"
#include "web/fetch.h"
#include "web/proxy_choice.h"

namespace kl8 {
namespace {

using Clock = std::chrono::steady_clock;

// printf into a string, for the console.
[[gnu::format(gnu_printf, 1, 2)]] std::string format_text(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

// The --help page, laid out for help2man: a usage block, then the sections "Options:",
// "Environment:", "Exit status:" and "Examples:", each a heading alone on its line.
std::string export_help() {
    std::string help = format_message(_("Usage: %s [OPTION]...\n"), "kl8-export");
    help +=
        _("  or:  kl8-export check [FILE] [--json]\n"
          "  or:  kl8-export chart [FILE] --out FILE.svg [--from DAY] [--to DAY]\n"
          "  or:  kl8-export                (no arguments: open the window)\n"
          "Export the draw history of the lottery \"北京快乐8\" into a record file: one\n"
          "draw-list page a day from the start day to tomorrow, one line per draw\n"
          "(code page 936, CR LF, 23 comma-separated fields). A re-run adds only what the\n"
          "file does not hold yet. \"kl8-export check --help\" and \"kl8-export chart --help\"\n"
          "describe the other two commands.\n"
          "\n");
    help +=
        _("Options:\n"
          "      --from DAY          first day to fetch (default: the first day the record\n"
          "                          file does not hold complete, 2010-09-03 for a new file)\n"
          "      --to DAY            last day to fetch, at most tomorrow (default: tomorrow)\n"
          "      --site HOST[:PORT]  the draw-list site (default: KL8_SITE, else\n"
          "                          127.0.0.1:8543; no port means 80)\n"
          "      --out FILE          the record file (default: 彩票信息.txt beside the program;\n"
          "                          installed: in ~/.local/share/kl8-export)\n"
          "      --proxy HOST:PORT   send every request through this HTTP proxy; --proxy ''\n"
          "                          connects directly (default: from the environment)\n"
          "      --refetch           fetch also the days the record file already holds\n"
          "  -q, --quiet             no progress lines: only errors and the summary\n"
          "      --retry-delay MS    first wait before a failed request is tried again,\n"
          "                          doubled each time (default: 1000)\n"
          "      --timeout MS        longest wait to connect and between bytes; a request\n"
          "                          ends after ten times this in all (default: 60000)\n"
          "  -h, --help              show this help and exit\n"
          "      --version           show the version and exit\n"
          "A DAY is written 2010-09-03, 2010/9/3 or 2010年9月3日 (full-width digits too).\n"
          "Options may be abbreviated while they stay unambiguous; each may be given once.\n"
          "\n");
    help +=
        _("Environment:\n"
          "  KL8_SITE          the draw-list site when --site is not given\n"
          "  http_proxy        proxy for an http:// site when --proxy is not given (the\n"
          "                    upper-case HTTP_PROXY is not read, as curl does not)\n"
          "  https_proxy, HTTPS_PROXY  proxy for an https:// site\n"
          "  all_proxy, ALL_PROXY      proxy when the variable of the scheme is not set\n"
          "  no_proxy, NO_PROXY        hosts reached directly: names (also their sub-\n"
          "                    domains), IP addresses, IPv4 networks as 10.0.0.0/8, or *\n"
          "  LANGUAGE, LC_ALL, LC_MESSAGES, LANG  the language of messages (zh_CN: Chinese)\n"
          "\n");
    help +=
        _("Exit status:\n"
          "  0    every day was fetched\n"
          "  2    bad arguments, an unusable site or proxy address, or a record file that\n"
          "       cannot be opened, is in use or is not a record file (nothing is fetched)\n"
          "  3    some day failed after its tries, a row was not written or a line could\n"
          "       not be written\n"
          "  130  stopped by Ctrl-C (143: by SIGTERM, 129: by SIGHUP); every line written\n"
          "       so far is whole\n"
          "\n");
    help +=
        _("Examples:\n"
          "  kl8-export --from 2024-01-01 --to 2024-01-31 --out draws.txt\n"
          "        export January 2024 into draws.txt\n"
          "  kl8-export -q --site draws.example.com --proxy proxy.example.com:3128\n"
          "        bring the default record file up to date through a proxy, quietly\n");
    return help;
}

std::string version_text(const char* program) {
    return std::string(program) + " " KL8_VERSION "\n";
}

void print_err(const std::string& utf8) { write_console(ConsoleStream::err, utf8); }
void print_out(const std::string& utf8) { write_console(ConsoleStream::out, utf8); }

// An output stream onto the console (see foundation/console.h), for the commands that write
// to a std::ostream. Whole UTF-8 sequences go out together.
class ConsoleBuffer : public std::streambuf {
   public:
    explicit ConsoleBuffer(ConsoleStream stream) : stream_(stream) {}
    ~ConsoleBuffer() override { flush_all(); }

   protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) pending_ += static_cast<char>(c);
        if (pending_.size() >= 8192) flush_whole_sequences();
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<std::size_t>(n));
        if (pending_.size() >= 8192) flush_whole_sequences();
        return n;
    }
    int sync() override {
        flush_all();
        return 0;
    }

   private:
    void flush_all() {
        if (!pending_.empty()) write_console(stream_, pending_);
        pending_.clear();
    }
    void flush_whole_sequences() {
        // Keep back the start of a UTF-8 sequence whose continuation bytes have not come yet.
        std::size_t end = pending_.size();
        std::size_t back = 0;
        while (back < 3 && back < end &&
               (static_cast<unsigned char>(pending_[end - 1 - back]) & 0xC0) == 0x80)
            ++back;
        if (back < end && static_cast<unsigned char>(pending_[end - 1 - back]) >= 0xC0) {
            const auto lead = static_cast<unsigned char>(pending_[end - 1 - back]);
            const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (back + 1 < length) end -= back + 1;
        }
        write_console(stream_, std::string_view(pending_).substr(0, end));
        pending_.erase(0, end);
    }

    ConsoleStream stream_;
    std::string pending_;
};

std::string duration_text(double seconds) {
    long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
    char out[32];
    if (s >= 3600) {
        std::snprintf(out, sizeof out, "%ldh%02ldm", s / 3600, s / 60 % 60);
    } else if (s >= 60) {
        std::snprintf(out, sizeof out, "%ldm%02lds", s / 60, s % 60);
    } else {
        std::snprintf(out, sizeof out, "%lds", s);
    }
    return out;
}

// Why days failed, in words a user understands.
std::string cause_words(const DayFailure& cause) {
    switch (cause_group(cause)) {
        case CauseGroup::unreachable:
            return _("the site could not be reached");
        case CauseGroup::proxy_unreachable:
            return _("the proxy could not be reached");
        case CauseGroup::proxy_auth:
            return _("the proxy asks for authentication (HTTP 407)");
        case CauseGroup::timed_out:
            return _("the site did not answer in time");
        case CauseGroup::site_error:
            return format_message(_("the site answered with an error (HTTP %s)"),
                                  std::to_string(cause.http_status));
        case CauseGroup::too_large:
            return _("the page was too large");
        case CauseGroup::empty:
            return _("the site sent an empty page");
        case CauseGroup::not_searched:
            return _("the page could not be searched for draws");
        case CauseGroup::stopped:
            return _("the fetch was stopped");
        case CauseGroup::failed:
            break;
    }
    return _("the transfer failed");
}

// Progress on standard error: a bar redrawn in place on a terminal, otherwise at most one
// line a second. Called on the worker threads and, for long_wait, on the thread fetching the
// next day meanwhile; the main thread ends the open line.
class ProgressReporter {
   public:
    // quiet: only what went wrong, no progress lines.
    explicit ProgressReporter(bool quiet)
        : quiet_(quiet), terminal_(is_console(ConsoleStream::err)), start_(Clock::now()) {}

    void day_done(const DayReport& day, const HarvestSummary& so_far) {
        std::lock_guard lock(mutex_);
        const int planned = so_far.days_planned;
        Clock::time_point now = Clock::now();
        if (day.failed) {
            end_open_line();
            const std::string message = cause_message(day.cause);
            print_err(format_message(_("day %s failed after %s tries: %s\n"),
                                     text_to_utf8(day.day_text), std::to_string(day.tries),
                                     message.empty() ? cause_words(day.cause)
                                                     : cause_words(day.cause) + ": " + message));
        }
        if (day.rows_damaged > 0) {
            end_open_line();
            print_err(format_message(_("day %s: %s rows not written, not fit for a record line "
                                       "(%s)\n"),
                                     text_to_utf8(day.day_text), std::to_string(day.rows_damaged),
                                     day.damage));
        }
        if (day.zero_byte_at >= 0) {
            end_open_line();
            print_err(format_message(_("day %s: the page holds a zero byte at byte %s; the rows "
                                       "after it were not read\n"),
                                     text_to_utf8(day.day_text), std::to_string(day.zero_byte_at)));
        }
        if (quiet_) return;
        bool last = so_far.days_done >= planned;
        if (!last && now - last_print_ < (terminal_ ? std::chrono::milliseconds(100)
                                                    : std::chrono::milliseconds(1000)))
            return;
        last_print_ = now;
        double elapsed = std::chrono::duration<double>(now - start_).count();
        double rate = elapsed > 0 ? so_far.days_done / elapsed : 0;
        double left = rate > 0 ? (planned - so_far.days_done) / rate : 0;
        char rate_text[32];
        std::snprintf(rate_text, sizeof rate_text, "%.1f", rate);
        const std::string line = format_message(
            _("%s/%s days  %s  lines %s  failed %s  %s days/s  left %s"),
            std::to_string(so_far.days_done), std::to_string(planned), text_to_utf8(day.day_text),
            std::to_string(so_far.lines_written), std::to_string(so_far.failed_days.size()),
            rate_text, duration_text(left));
        if (terminal_) {
            const int width = 24;
            int filled = planned > 0 ? width * so_far.days_done / planned : width;
            std::string bar(static_cast<std::size_t>(filled), '#');
            bar.resize(width, '.');
            progress_line(format_text("\r[%s] %s\033[K", bar.c_str(), line.c_str()));
            open_line_ = !quiet_;
        } else {
            progress_line(line + "\n");
        }
    }

    // A try of the day waits as long as the site asked: said on a line of its own, so that a
    // still progress line does not look like a hang.
    void long_wait(const Text& day, std::chrono::seconds wait) {
        std::lock_guard lock(mutex_);
        if (quiet_) return;
        end_open_line();
        progress_line(format_message(
            _("kl8-export: day %s: the site asks to wait %s s before the next try; waiting\n"),
            text_to_utf8(day), std::to_string(wait.count())));
    }

    void finish_line() {
        std::lock_guard lock(mutex_);
        end_open_line();
    }

   private:
    void end_open_line() {
        if (open_line_) print_err("\n");
        open_line_ = false;
    }

    // A reader that has gone (progress piped into head) takes no more progress; the harvest
    // goes on, and what went wrong is still tried on standard error.
    void progress_line(const std::string& utf8) {
        if (write_console(ConsoleStream::err, utf8) == ConsoleWrite::reader_gone) quiet_ = true;
    }

    std::mutex mutex_;
    bool quiet_;
    bool terminal_;
    bool open_line_ = false;
    Clock::time_point start_;
    Clock::time_point last_print_{};
};

std::string day_list(const std::vector<Text>& days, std::size_t most = 20) {
    std::string out;
    for (std::size_t i = 0; i < days.size() && i < most; ++i) {
        if (i) out += ' ';
        out += text_to_utf8(days[i]);
    }
    if (days.size() > most) out += " ...";
    return out;
}

// Opens the record file for an export; nullptr (the reason on standard error) when it cannot.
std::shared_ptr<RecordFile> open_export_file(const std::filesystem::path& path) {
    std::shared_ptr<RecordFile> file = RecordFile::open(path);
    if (!file->is_open()) {
        print_err(format_text("kl8-export: %s\n", file->error().c_str()));
        return nullptr;
    }
    if (file->bytes_cut_at_open() > 0) {
        print_err(format_message(_("kl8-export: cut a partial last line of %s bytes from %s\n"),
                                 std::to_string(file->bytes_cut_at_open()), path_to_utf8(path)));
    }
    if (file->bytes_added_at_open() > 0) {
        print_err(
            format_message(_("kl8-export: ended the last line of %s, which lacked its line end\n"),
                           path_to_utf8(path)));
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
    const std::optional<int> latest = file.held_days().last_day;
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
int wait_for_end(ExportEnd& end, ProgressReporter& progress) {
    for (;;) {
        const StopWait wait = wait_for_stop(std::chrono::milliseconds(200));
        if (wait == StopWait::stop || wait == StopWait::terminate || wait == StopWait::hangup) {
            progress.finish_line();
            print_err(_("kl8-export: stopping...\n"));
            stop_harvest();
            return wait == StopWait::stop ? 130 : wait == StopWait::hangup ? 129 : 143;
        }
        if (end.done() || !harvest_running()) return 0;
    }
}

// "the draw-list site HOST:PORT", and " (through the proxy ...)" when a proxy was used: the peer
// of a run that ended early.
std::string site_for_people(const HarvestSummary& summary) {
    std::string site = format_message(_("the draw-list site %s"), summary.unreachable_site);
    if (!summary.unreachable_proxy.empty()) {
        site += format_message(_(" (through the proxy %s)"), summary.unreachable_proxy);
    }
    return site;
}

// The summary line on standard output, what went wrong on standard error.
void print_summary(const HarvestSummary& summary, const RecordFile& file) {
    print_out(
        format_message(_("days %s, days skipped as already held %s, lines written %s, lines "
                         "skipped as already present %s, days failed %s\n"),
                       std::to_string(summary.days_done), std::to_string(summary.days_skipped),
                       std::to_string(summary.lines_written), std::to_string(summary.lines_present),
                       std::to_string(summary.failed_days.size())));
    if (!summary.failed_days.empty()) {
        print_err(format_message(_("kl8-export: %s days failed: %s\n"),
                                 std::to_string(summary.failed_days.size()),
                                 day_list(summary.failed_days)));
        bool unreachable = false;
        bool proxy_unreachable = false;
        bool proxy_auth = false;
        for (const FailureCause& cause : summary.failure_causes) {
            const std::string message = cause_message(cause.cause);
            print_err(format_message(message.empty() ? _("kl8-export:   %s on %s days\n")
                                                     : _("kl8-export:   %s on %s days: %s\n"),
                                     cause_words(cause.cause), std::to_string(cause.days),
                                     message));
            unreachable = unreachable || cause_group(cause.cause) == CauseGroup::unreachable;
            proxy_unreachable =
                proxy_unreachable || cause_group(cause.cause) == CauseGroup::proxy_unreachable;
            proxy_auth = proxy_auth || cause_group(cause.cause) == CauseGroup::proxy_auth;
        }
        print_err(_("kl8-export: the next run fetches the failed days again\n"));
        if (unreachable) {
            print_err(
                _("kl8-export: if the site's address is wrong, give it with --site or "
                  "KL8_SITE\n"));
        }
        if (proxy_unreachable) {
            print_err(
                _("kl8-export: if the proxy's address is wrong, give it with --proxy (or "
                  "--proxy '' for none) or http_proxy\n"));
        }
        if (proxy_auth) {
            print_err(
                _("kl8-export: the proxy wants a user name and password: give them in its "
                  "address, --proxy USER:PASSWORD@HOST:PORT (or the same in http_proxy), or "
                  "check the ones given\n"));
        }
    }
    if (summary.held_days_refetched > 0) {
        print_err(format_message(
            _("kl8-export: %s days the record file held with draws missing were fetched again\n"),
            std::to_string(summary.held_days_refetched)));
    }
    if (!summary.cut_line_day.empty()) {
        print_err(format_message(
            _("kl8-export: the partial last line of the record file was cut off; its day %s "
              "was fetched again\n"),
            text_to_utf8(summary.cut_line_day)));
    }
    if (!summary.short_days.empty()) {
        print_err(format_message(
            _("kl8-export: %s past days are still short of draws after fetching them (a gap in "
              "their draw numbers, or fewer draws than the days around them): the site serves "
              "them so: %s\n"),
            std::to_string(summary.short_days.size()), day_list(summary.short_days)));
    }
    if (!summary.empty_days.empty()) {
        print_err(format_message(_("kl8-export: %s past days gave a page without draw rows: %s\n"),
                                 std::to_string(summary.empty_days.size()),
                                 day_list(summary.empty_days)));
    }
    if (!summary.damaged_days.empty()) {
        print_err(format_message(
            _("kl8-export: %s rows not fit for a record line were not written, on %s days: %s\n"),
            std::to_string(summary.rows_damaged), std::to_string(summary.damaged_days.size()),
            day_list(summary.damaged_days)));
    }
    if (!summary.zero_byte_days.empty()) {
        print_err(format_message(
            _("kl8-export: the pages of %s days held a zero byte, the rows after it were not "
              "read: %s\n"),
            std::to_string(summary.zero_byte_days.size()), day_list(summary.zero_byte_days)));
    }
    if (!summary.other_day_pages.empty()) {
        print_err(format_message(
            _("kl8-export: the pages of %s days held %s rows dated another day (written all the "
              "same): %s\n"),
            std::to_string(summary.other_day_pages.size()),
            std::to_string(summary.rows_of_other_days), day_list(summary.other_day_pages)));
    }
    if (!summary.record_file_changed.empty()) {
        print_err("kl8-export: " + summary.record_file_changed + "\n");
    }
    if (summary.lines_failed > 0) {
        print_err(format_message(_("kl8-export: %s lines could not be written: %s\n"),
                                 std::to_string(summary.lines_failed), file.error()));
    }
    if (summary.worker_failed) print_err(_("kl8-export: could not start a worker thread\n"));
    if (!summary.unreachable.empty()) print_err("kl8-export: " + summary.unreachable + "\n");
    if (summary.early_end == EarlyEnd::no_draw_rows) {
        print_err(format_message(
            _("kl8-export: the pages of %s held no draw row on %s past days in a row (%s): the "
              "site's pages are no longer understood (another layout, or an error page sent as "
              "a page); the harvest was stopped early\n"),
            site_for_people(summary), std::to_string(summary.unreachable_days),
            day_list(summary.early_end_days)));
    }
    if (summary.early_end == EarlyEnd::come_back_later) {
        print_err(format_message(
            _("kl8-export: %s answered HTTP %s asking to come back after %s s, later than this "
              "program waits, on %s days in a row (%s); the harvest was stopped early: run it "
              "again later\n"),
            site_for_people(summary), std::to_string(summary.early_end_cause.http_status),
            std::to_string(summary.early_end_cause.retry_after),
            std::to_string(summary.unreachable_days), day_list(summary.early_end_days)));
    }
    if (summary.early_end == EarlyEnd::proxy_auth) {
        print_err(format_message(
            _("kl8-export: the proxy %s asked for authentication (HTTP 407) on %s days in a row "
              "(%s); the harvest was stopped early\n"),
            summary.unreachable_proxy, std::to_string(summary.unreachable_days),
            day_list(summary.early_end_days)));
    }
    if (summary.retries > 0) {
        print_err(format_message(_("kl8-export: %s retries\n"), std::to_string(summary.retries)));
    }
    if (std::getenv("KL8_STATS") != nullptr) {
        print_err(format_text(
            "kl8-export: waiting for pages %.3f s, matching %.3f s CPU, reading captures and "
            "writing %.3f s CPU\n",
            summary.fetch_wait_seconds, summary.match_cpu_seconds, summary.write_cpu_seconds));
    }
}

int exit_code(const HarvestSummary& summary, int stop_code) {
    if (stop_code != 0) return stop_code;
    if (!summary.failed_days.empty() || summary.lines_failed > 0 || summary.worker_failed ||
        !summary.unreachable.empty() || summary.early_end != EarlyEnd::none ||
        !summary.damaged_days.empty() || !summary.zero_byte_days.empty() ||
        !summary.record_file_changed.empty())
        return 3;
    return 0;
}

}  // namespace

int run_export_command(const ExportOptions& options) {
    tune_allocator_for_pages();
    if (std::string problem = site_host_problem(options.site, std::getenv("KL8_SITE"));
        !problem.empty()) {
        print_err("kl8-export: " + problem + "\n");
        return 2;
    }
    const Text site_host = site_host_from_environment(options.site);
    const ProxyChoice proxy =
        choose_proxy(options.proxy, site_host.view(), /*secure=*/false,
                     [](const char* name) -> const char* { return std::getenv(name); });
    if (!proxy.problem.empty()) {
        print_err("kl8-export: " + proxy.problem + "\n");
        return 2;
    }
    if (!options.quiet && !proxy.proxy.empty()) {
        print_err(format_message(_("kl8-export: through the proxy %s (%s)\n"),
                                 proxy_for_people(proxy.proxy), proxy.source));
    }
    // Said once, before any day is fetched: without an engine every page would fail.
    if (const std::string problem = regex_engine_check(); !problem.empty()) {
        print_err("kl8-export: " + problem + "\n");
        return 2;
    }
    // record_home may make the data directory: asked only without --out.
    const RecordHome home = options.out ? RecordHome{} : record_home();
    if (!home.problem.empty()) {
        print_err("kl8-export: " + home.problem + "\n");
        return 2;
    }
    const std::shared_ptr<RecordFile> file =
        open_export_file(options.out ? *options.out : default_record_path(home));
    if (!file) return 2;
    // An installed program keeps its file in the user's data directory, not beside itself:
    // say where, once, before any day.
    if (!options.quiet && home.in_data_home)
        print_err(format_message(_("kl8-export: record file %s\n"), path_to_utf8(file->path())));
    const HeldDays& held = file->held_days();
    if (held.lines_without_day > 0 && !options.refetch) {
        print_err(format_message(_("kl8-export: %s lines of %s do not start their second field "
                                   "with a day: every day is fetched\n"),
                                 std::to_string(held.lines_without_day),
                                 path_to_utf8(file->path())));
    }
    // Without --from the run picks up at the first day the file does not hold complete: a day
    // a failed or cut run left short, a hole, else its latest day (which may have been cut
    // short, or still be drawing).
    // The file's days are judged once, for this first day and for the days the harvest skips.
    std::optional<DayJudgement> judged;
    if (held.lines_without_day == 0 && held.last_day) {
        judged = judge_held_days(held, held.last_day, day_number(date_only(now_datetime())));
    }
    const std::optional<int> first_to_fetch =
        judged ? first_day_to_fetch(held, *judged) : std::nullopt;
    const DateTime from = options.from.value_or(
        first_to_fetch ? DateTime{static_cast<double>(*first_to_fetch)} : first_sales_day());
    // A start from the file's days may lie after the last day: said here, where the file's
    // days are known (--from after it was refused with the arguments).
    const DateTime tomorrow = add_days(date_only(now_datetime()), 1);
    if (!options.from && days_from_to(from, options.to.value_or(tomorrow)) < 0) {
        print_err("kl8-export: " + start_after_end_text(options, from, *file, tomorrow) + "\n");
        return 2;
    }
    // Ctrl-C becomes a request this thread reads in wait_for_end; the workers never see it, so
    // it never lands in the middle of a write.
    take_stop_requests();

    HarvestSettings settings;
    settings.record_file = file;
    settings.site_host = site_host;
    settings.proxy = Text(proxy.proxy);
    settings.start_day = from;
    settings.refetch = options.refetch;
    settings.held_days = std::move(judged);
    settings.end_day = options.to;
    settings.first_retry_delay = options.retry_delay;
    settings.connect_timeout = options.timeout;
    settings.idle_timeout = options.timeout;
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
    const StartResult started = start_harvest(settings, front_end);
    if (started != StartResult::started) {
        // Only a clock set back since the checks above gets here with a start after the end.
        const DateTime now_tomorrow = add_days(date_only(now_datetime()), 1);
        print_err("kl8-export: " +
                  (started == StartResult::start_after_end
                       ? start_after_end_text(options, from, *file, now_tomorrow)
                       : std::string(_("a harvest is already running"))) +
                  "\n");
        return 2;
    }

    const int stop_code = wait_for_end(end, *progress);
    stop_harvest();  // returns at once when the chain has ended; makes sure it has
    progress->finish_line();
    HarvestSummary summary;
    {
        std::lock_guard lock(end.mutex);
        if (end.summary) summary = *end.summary;
    }
    print_summary(summary, *file);
    harvest_state().release_texts();
    return exit_code(summary, stop_code);
}

std::optional<int> run_command_line(int argc, char** argv) {
    const std::vector<std::string> args = command_line_args(argc, argv);
    if (args.empty()) return std::nullopt;
    init_translations();
    if (args[0] == "check" || args[0] == "chart") {
        std::vector<std::string> rest(args.begin() + 1, args.end());
        ConsoleBuffer out_buffer(ConsoleStream::out);
        ConsoleBuffer err_buffer(ConsoleStream::err);
        std::ostream out(&out_buffer);
        std::ostream err(&err_buffer);
        return args[0] == "check" ? run_check_command(rest, default_record_path(), out, err)
                                  : run_chart_command(rest, default_record_path(), out, err);
    }
    ParsedExport parsed = parse_export_args(args, now_datetime());
    if (parsed.action == ExportAction::help) {
        print_out(export_help());
        return 0;
    }
    if (parsed.action == ExportAction::version) {
        print_out(version_text("kl8-export"));
        return 0;
    }
    if (!parsed.options) {
        print_err("kl8-export: " + parsed.error + "\n" +
                  format_message(_("Try '%s --help' for more information.\n"), "kl8-export"));
        return 2;
    }
    web_global_init();
    return run_export_command(*parsed.options);
}

}  // namespace kl8
