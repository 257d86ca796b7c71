#pragma once
// The headless command line of kl8-export:
//
//   kl8-export [--from DAY] [--to DAY] [--site HOST[:PORT]] [--out FILE] [--proxy HOST:PORT]
//              [--refetch] [-q|--quiet] | --help | --version
//   kl8-export check ... | chart ...        (cli/quality_commands.h)
//
// Options are read by foundation/command_options.h (--opt=VALUE, abbreviations, each at most
// once). DAY is read as the date box would take it (2010-09-03, 2010/9/3, full-width forms).
// --to defaults to tomorrow; --site overrides KL8_SITE and the default host; --out defaults to
// the record file beside the executable; --proxy overrides the proxy variables of the
// environment (web/proxy_choice.h), '' for a direct connection. For tests and load runs:
// --retry-delay MS (the first wait between tries, 1000), --timeout MS (connect and idle
// time-outs, 60000). Messages follow the locale (foundation/translate.h).
//
// Exit codes (cli/exit_codes.h): 0 every day fetched; 2 bad arguments, an unusable site or
// proxy, or a record file that cannot be opened (no request is made); 3 some day failed after
// its tries, or a line could not be written; 130 after Ctrl-C (SIGINT), 143 after SIGTERM, 129
// after SIGHUP, every line written so far whole.

#include "cli/export_options.h"

namespace kl8 {

// Runs the export; the process's signal mask must not yet have been changed by another thread.
int run_export_command(const ExportOptions& options);

}  // namespace kl8
