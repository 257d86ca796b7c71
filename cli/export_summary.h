#pragma once
// What the export says about a run: the words for why days failed, the summary at its end and
// the exit code the summary calls for.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "harvest/harvest_runner.h"
#include "harvest/harvest_state.h"
#include "record/record_file.h"

namespace kl8 {

// Why days failed, in words a user understands.
std::string cause_words(const DayFailure& cause);

// The first `most` days, UTF-8, separated by spaces, and " ..." when there are more.
std::string day_list(const std::vector<Text>& days, std::size_t most = 20);

// The summary line on standard output, what went wrong on standard error. settings_file: the
// settings file named (and made, with every key commented out, when missing) when the site
// could not be reached; empty for none.
void print_summary(const HarvestSummary& summary, const RecordFile& file,
                   const std::filesystem::path& settings_file = {});

// stop_code when a stop request ended the run (not 0), else EXIT_DAYS_FAILED when the summary
// names anything that went wrong, else EXIT_DONE.
int summary_exit_code(const HarvestSummary& summary, int stop_code);

}  // namespace kl8
