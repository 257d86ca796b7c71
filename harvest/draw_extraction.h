#pragma once
// Turns one draw-list page into record lines: every match of the draw-row pattern, in page
// order, becomes its 23 groups joined by "," (copied as captured: no trimming, quoting or
// escaping) and goes to the record file with insert_line.
//
// A match with a comma inside a captured field would make a line of more than 23 fields, and
// one with a CR, an LF or a zero byte several lines or a line that the record file's reader
// refuses: no reader of the file could take it apart again. Spaces, tabs and other control
// characters are written as captured (readers read a field past its spaces and tabs). Such a
// row is not written (neither whole nor mended, since either would put a line in the file
// that the site never showed), and is
// counted and described instead, so the caller can name the day; the other rows of the page
// are written as usual. The same holds for a line longer than MAX_RECORD_LINE, which would
// make the record file refused at its next opening.

#include <memory>
#include <optional>
#include <string>

#include "foundation/text.h"
#include "pattern/regex_matcher.h"

namespace kl8 {

class RecordFile;
class RegexEngine;

struct ExtractResult {
    int rows = 0;           // matches found; 0 also when the pattern could not run
    int lines_written = 0;  // of those, lines the file took
    int lines_present = 0;  // lines the file already held
    int lines_failed = 0;   // writes that failed (or no open file)
    // Rows not written: matches with a comma, a CR, an LF or a zero byte in a field, and rows
    // that start on the page but were not matched (a line break inside a field).
    int rows_damaged = 0;
    std::string damage;          // the first of them, for people: "row 3: field 2 holds a comma"
    int rows_of_other_days = 0;  // rows written whose day is not the page's day
    int rows_outside_days = 0;   // rows not written: dated outside the days the file takes
    // Why the pattern could not run over the page (RegexMatcher::failure); empty when it ran.
    std::string failure;
    // CPU time of this thread: running the pattern over the page (its conversion to UTF-16
    // included), and reading the captures and writing the lines.
    double match_cpu_seconds = 0;
    double write_cpu_seconds = 0;
};

// CPU time the calling thread has used, in seconds.
double thread_cpu_seconds();

// file may be null: the lines are then counted as failed. With page_day (a whole day, as
// record_line_day gives it), rows dated another day are counted.
ExtractResult extract_draws(const Text& page, RecordFile* file,
                            std::optional<int> page_day = std::nullopt);

// extract_draws for one page after another, keeping between pages what each would make anew:
// the row pattern's engine, the page's UTF-16 units and the line being built, so that a
// harvest's day reuses the storage of the day before. Gives what extract_draws gives for the
// same page. An engine object is used only on the thread that made it
// (pattern/engine_thread.h): an extractor is made, used and destroyed on one thread.
class DrawExtractor {
   public:
    DrawExtractor() = default;
    DrawExtractor(const DrawExtractor&) = delete;
    DrawExtractor& operator=(const DrawExtractor&) = delete;

    ExtractResult extract(const Text& page, RecordFile* file,
                          std::optional<int> page_day = std::nullopt);

   private:
    // Set up with the row pattern on the first page, run again over each later one (its
    // engine, and the storage of the page's units, kept).
    RegexMatcher matcher_;
    bool set_up_ = false;
    std::string line_;
};

}  // namespace kl8
