#pragma once
// The record file's draws in other forms: CSV, JSON Lines and an SQLite database.
//
// The file is read as check and chart read it (record/record_reader.h, streaming, opened for
// reading with sharing so that a running export keeps writing), one line at a time.
//
// A line is a draw when it keeps the row rules (record/row_rules.h: field 2 a date and a time
// of day, "2024-01-05 09:05", seconds allowed and dropped) and it ends in an LF
// (with or without CR: an LF alone still ends a whole line). A last line without its LF is
// not converted: it may be the line a running export is writing, cut inside its last number. Any
// other line is a bad line: counted, the first MAX_NAMED_BAD_LINES kept with their line number and
// the first rule they break, and not converted; every draw around it still is. A draw (or a bad
// line whose date is known) outside the chosen days is skipped silently.
//
// Draws are written in draw-number order whatever the file's order, one row per draw number:
// of a number on more than one line the later line is kept (a correction comes later), and the
// count of such lines, and the numbers whose lines differ, are told. The file is read twice:
// the first pass keeps only the lines that stand after a higher draw number (a mended day's),
// the second hands the draws over in order with those merged in. Memory grows with the lines
// out of order only (about 50 bytes each), not with the file.
//
// Columns, in this order: draw_number, date ("YYYY-MM-DD"), time ("HH:MM"), extra_number,
// n1 .. n20 (the numbers of fields 4 to 23 as integers, in the file's order).
//
// - CSV: UTF-8 (RFC 4180; no field ever needs quotes), a header row in English, Chinese or
//   none, optionally a byte order mark, CR LF or LF line ends.
// - JSON Lines: one object a draw, the English column names as keys, numbers as numbers,
//   dates and times as strings; LF after each, no byte order mark.
// - SQLite: the table "draws" (quality/draw_database.h).
//
// CSV and JSON Lines go to a temporary file beside the target, renamed over it only when
// every line was read and written; on failure the target stays as it was and the temporary
// file is removed. The database is changed in one transaction, committed only then.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "record/record_reader.h"
#include "record/row_rules.h"

namespace kl8 {

enum class ConvertFormat { csv, jsonl, sqlite };
enum class HeaderLanguage { english, chinese, none };

inline constexpr std::size_t MAX_NAMED_BAD_LINES = 10;

// A CSV for Windows programs begins with a byte order mark (without one, spreadsheets there
// read UTF-8 as the ANSI code page) and ends its lines in CR LF; elsewhere neither, by default.
#ifdef _WIN32
inline constexpr bool CSV_WINDOWS_DEFAULTS = true;
#else
inline constexpr bool CSV_WINDOWS_DEFAULTS = false;
#endif

// The column names, as the CSV's English header, the JSON keys and the database's columns.
inline constexpr int DRAW_COLUMNS = 4 + DRAWN_NUMBERS;
const std::array<const char*, DRAW_COLUMNS>& draw_column_names();

struct ConvertOptions {
    ConvertFormat format = ConvertFormat::csv;
    std::optional<int> from_day;  // day_number, inclusive
    std::optional<int> to_day;    // day_number, inclusive
    HeaderLanguage header = HeaderLanguage::english;
    bool byte_order_mark = false;  // CSV only
    bool crlf = false;             // CSV only
    // When given: another thread sets it to stop the conversion (Ctrl-C), which then ends
    // within a block of the record file as ConvertOutcome::stopped.
    const std::atomic<bool>* stop = nullptr;
};

struct BadLine {
    std::int64_t line = 0;
    RowProblem problem;  // the first rule the line breaks
};

enum class ConvertOutcome {
    ok,            // every line read; the output written (bad lines may have been left out)
    cannot_read,   // the record file could not be opened or read: nothing written
    cannot_write,  // the output could not be written: the target unchanged
    stopped,       // options.stop was set: the target unchanged, the temporary file removed (a
                   // database this run made removed, an existing one rolled back)
};

struct ConvertResult {
    ConvertOutcome outcome = ConvertOutcome::ok;
    std::string message;         // the cause when not ok (the system's or SQLite's words)
    std::int64_t lines = 0;      // lines read
    std::int64_t draws = 0;      // draws within the days, converted (for SQLite: offered)
    std::int64_t skipped = 0;    // draws and dated bad lines outside the days
    std::int64_t bad_lines = 0;  // lines that are not draws, within the days or undated
    std::vector<BadLine> named;  // the first MAX_NAMED_BAD_LINES of them
    std::int64_t added = 0;      // SQLite: draws the database did not hold
    std::int64_t held = 0;       // SQLite: draws it held already
    // Lines left out because a later line holds the same draw number (one row per draw
    // number: the later line is kept, as a correction comes later).
    std::int64_t repeated = 0;
    // Draw numbers whose lines hold different numbers, and the first MAX_NAMED_BAD_LINES.
    std::int64_t corrections = 0;
    std::vector<std::int64_t> named_corrections;
};

// Converts the record file at input into output (for SQLite: into the database there, made
// when missing). The caller decides beforehand whether an existing CSV or JSON Lines output
// may be replaced.
[[nodiscard]] ConvertResult convert_record_file(const std::filesystem::path& input,
                                                const std::filesystem::path& output,
                                                const ConvertOptions& options);

// One draw as read from a line.
struct DrawRow {
    std::int64_t draw_number = 0;
    int day = 0;     // day_number of the date
    char time[6]{};  // "HH:MM" and a zero byte
    int extra_number = 0;
    std::array<std::uint8_t, DRAWN_NUMBERS> numbers{};
};

}  // namespace kl8
