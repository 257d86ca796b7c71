// kl8-drawsite: the local draw-list site with generated draws, for tests and benchmarks.
//
//   kl8-drawsite [--host 127.0.0.1] [--port 8543] [--today YYYY-MM-DD] [--rows-per-day 179]
//                [--breaks DAYS|none] [--faults FILE] [--log FILE] [--fail-every N]
//                [--stall-every M]
//
// Options are read as foundation/command_options.h reads them (--opt=VALUE, abbreviations,
// each at most once); --help and --version answer and exit 0.
// The first line on standard output is "listening on HOST:PORT" (an IPv6 host in brackets),
// so that a caller that asked for port 0 learns the port. Serves until SIGINT or SIGTERM, then
// exits 0; a bad argument exits 2, a port that cannot be bound 1.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/command_options.h"
#include "kl8_version.h"
#include "tools/drawsite/draw_data.h"
#include "tools/drawsite/fault_plan.h"
#include "tools/drawsite/site_server.h"

namespace {

// Printed by --help; its defaults mirror the values set in main and in SiteOptions.
constexpr const char HELP[] =
    "Usage: kl8-drawsite [OPTION]...\n"
    "Serve generated draw-list pages on a local address, for tests, benchmarks and offline\n"
    "runs of kl8-export. The first line on standard output is \"listening on HOST:PORT\".\n"
    "Serves until SIGINT or SIGTERM.\n"
    "\n"
    "Options:\n"
    "      --host ADDRESS      the address to listen on (default: 127.0.0.1)\n"
    "      --port PORT         the port, 0 for a free one (default: 8543)\n"
    "      --today DAY         the day taken as today, YYYY-MM-DD (default: the clock's)\n"
    "      --rows-per-day N    draws a day, 0 to 179 (default: 179)\n"
    "      --breaks DAYS       the days without draws, such as\n"
    "                          2011-02-02..2011-02-08,2014-01-30; the draw numbers run on\n"
    "                          across them (default: every Spring Festival from 2011 on,\n"
    "                          New Year's Eve through the sixth day)\n"
    "      --breaks none       no days without draws: every day has its draws\n"
    "      --faults FILE       a JSON fault file: a fault for each named day\n"
    "      --log FILE          write each request, escaped, to FILE\n"
    "      --fail-every N      answer every N-th request with 500 (default: 0, never)\n"
    "      --stall-every M     stall every M-th request after its header block (default: 0)\n"
    "  -h, --help              show this help and exit\n"
    "      --version           show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  stopped by SIGINT or SIGTERM\n"
    "  1  the address cannot be bound or the server failed\n"
    "  2  bad arguments\n"
    "\n"
    "Examples:\n"
    "  kl8-drawsite --port 8543\n"
    "  kl8-drawsite --port 0 --today 2024-01-10 --faults faults.json --log requests.log\n"
    "  kl8-drawsite --port 0 --breaks none\n";

// Every argument problem goes through here, so all of them exit with status 2.
int usage_error(const std::string& why) {
    std::cerr << "kl8-drawsite: " << why << "\nTry 'kl8-drawsite --help' for more information.\n";
    return 2;
}

// A whole decimal number in [low, high], or nothing.
std::optional<int> read_int(std::string_view text, int low, int high) {
    // At most nine digits, so value cannot pass 999,999,999 and int cannot overflow; no sign is
    // taken, so "-1" and "+1" are rejected. Example: "8543" gives 8543, "65536" with high 65535
    // gives nothing.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    kl8::SiteOptions options;
    // Set before the options are read, so --rows-per-day overrides it.
    options.rows_per_day = kl8::DEFAULT_ROWS_PER_DAY;
    // Every option takes a value except help and version; 'h' is the short form of help.
    static constexpr kl8::OptionRule TABLE[] = {
        {"host", 0, true},         {"port", 0, true},       {"today", 0, true},
        {"rows-per-day", 0, true}, {"breaks", 0, true},     {"faults", 0, true},
        {"log", 0, true},          {"fail-every", 0, true}, {"stall-every", 0, true},
        {"help", 'h', false},      {"version", 0, false},
    };
    const kl8::ParsedOptions parsed =
        kl8::parse_options(std::vector<std::string>(argv + 1, argv + argc), TABLE);
    // A parse error exits 2 even when --help was also given.
    if (!parsed.ok()) return usage_error(parsed.error);
    // --help is checked before --version and before operands, so it wins over both.
    if (parsed.has("help")) {
        std::cout << HELP;
        return 0;
    }
    if (parsed.has("version")) {
        std::cout << "kl8-drawsite " KL8_VERSION "\n";
        return 0;
    }
    if (!parsed.operands.empty()) return usage_error("unexpected argument " + parsed.operands[0]);
    // A value is checked only when its option is reached; the first bad one ends the program with
    // status 2.
    for (const kl8::GivenOption& given : parsed.options) {
        const std::string arg = "--" + given.name;
        const std::string_view value = given.value;
        if (arg == "--host") {
            options.host = value;
        } else if (arg == "--port") {
            auto port = read_int(value, 0, 65535);
            if (!port) return usage_error("--port takes 0 to 65535");
            options.port = *port;
        } else if (arg == "--today") {
            auto day = kl8::parse_day_text(value);
            if (!day) return usage_error("--today takes a day such as 2024-01-05");
            options.today = *day;
        } else if (arg == "--rows-per-day") {
            auto rows = read_int(value, 0, kl8::MAX_ROWS_PER_DAY);
            if (!rows) return usage_error("--rows-per-day takes 0 to 179");
            options.rows_per_day = *rows;
        } else if (arg == "--breaks") {
            kl8::ParsedBreaks breaks = kl8::parse_breaks(value);
            if (!breaks.breaks) return usage_error("--breaks: " + breaks.error);
            options.breaks = std::move(*breaks.breaks);
        } else if (arg == "--faults") {
            // The whole file is read in binary, and an unreadable or invalid fault file is a usage
            // error (2), not a server failure (1).
            std::ifstream in{std::string(value), std::ios::binary};
            if (!in) return usage_error("cannot read the fault file " + std::string(value));
            std::ostringstream text;
            text << in.rdbuf();
            auto parsed_plan = kl8::parse_fault_plan(text.str());
            if (!parsed_plan.plan)
                return usage_error("fault file " + std::string(value) + ": " + parsed_plan.error);
            options.faults = std::move(*parsed_plan.plan);
        } else if (arg == "--log") {
            // The path is only stored here; nothing checks here that the file can be written.
            options.log_file = std::filesystem::path(value);
        } else {
            // Only --fail-every and --stall-every are left in the table with values; 0 means
            // never, as the help says.
            auto n = read_int(value, 0, 1000000000);
            if (!n) return usage_error(arg + " takes a count");
            (arg == "--fail-every" ? options.fail_every : options.stall_every) = *n;
        }
    }

    // SIGINT and SIGTERM are taken by sigwait below; blocked here, before any thread starts,
    // so that every thread inherits the mask and none of them is interrupted by them.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    // Copied before options is moved into the site, for the listening line below.
    const std::string host = options.host;
    kl8::DrawSite site(std::move(options));
    // bind gives the bound port, the one chosen by the system when --port was 0, or a negative
    // value with site.error() set.
    const int port = site.bind();
    if (port < 0) {
        std::cerr << "kl8-drawsite: " << site.error() << "\n";
        return 1;
    }
    // Any colon counts as IPv6, so "::1" prints as "[::1]:8543".
    const bool ipv6 = host.find(':') != std::string::npos;
    std::printf("listening on %s%s%s:%d\n", ipv6 ? "[" : "", host.c_str(), ipv6 ? "]" : "", port);
    // stdout to a pipe is fully buffered; flushing lets a caller waiting for the port read the
    // line at once.
    std::fflush(stdout);

    std::atomic<bool> failed{false};
    // If run fails, the flag is set before the SIGTERM, so main sees it after join.
    std::thread server([&] {
        if (!site.run()) {
            failed = true;
            // Wakes the sigwait below.
            kill(getpid(), SIGTERM);
        }
    });
    int signal_number = 0;
    // The stop signals are blocked in every thread, so they stay pending until sigwait takes one
    // here.
    sigwait(&stop_signals, &signal_number);
    // stop lets run return; join must follow before site goes out of scope, since the thread
    // refers to it.
    site.stop();
    server.join();
    // Status 1 only when run itself returned false; a stop by signal gives 0.
    return failed ? 1 : 0;
}
