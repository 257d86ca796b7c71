#pragma once
// Parsing of the export command's arguments, apart from running it, so that every refusal is
// testable without a process.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/datetime.h"
#include "web/transfer_limits.h"

namespace kl8 {

// A day given on the command line (UTF-8), read as the date box reads it (read_day, spaces
// around dropped): 2010-09-03, 2010/9/3, 20100903, full-width digits and 年月日, at 00:00.
// nullopt when it is not exactly a day ("2024-01-019", "2024/1/1/1").
std::optional<DateTime> parse_day(const std::string& utf8);

struct ExportOptions {
    // Left out: the day of the record file's last line, or 2010-09-03 for a file without one.
    std::optional<DateTime> from;
    std::optional<DateTime> to;
    std::optional<std::string> site;
    std::optional<std::filesystem::path> out;
    std::chrono::milliseconds retry_delay{1000};
    std::chrono::milliseconds timeout = DEFAULT_TIMEOUT;
    bool refetch = false;  // fetch also the days the record file already holds
    bool quiet = false;    // no progress lines, only what went wrong and the summary
    // --proxy as given: "" for a direct connection; left out, the environment decides
    // (web/proxy_choice.h).
    std::optional<std::string> proxy;
};

enum class ExportAction { run, help, version };

struct ParsedExport {
    ExportAction action = ExportAction::run;  // help and version win over everything else
    std::optional<ExportOptions> options;     // set for run
    std::string error;                        // one line naming the problem, when options is empty
};

// args: the arguments after the program name, read by foundation/command_options.h (every
// option at most once, no operands). `now` decides what "tomorrow" is for checks.
ParsedExport parse_export_args(const std::vector<std::string>& args, DateTime now);

}  // namespace kl8
