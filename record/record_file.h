#pragma once
// The record file: one line per draw row, each line the bytes of a code page 936 Text followed
// by CR LF, no header, nothing after the last line.
//
// Lines go to the system a batch at a time (a day's lines, in one write call: a write call per
// line cost a third of a day's CPU time) or one by one; nothing stays in a buffer of ours
// between batches. A process killed in the middle of a write call may leave the start of a
// line at the end of the file (the system stops a write between pages); the next open cuts it.
// A run appends after what the file held when it was opened:
// - the file is locked for as long as it is open (an exclusive lock on the whole file): a
//   second program that finds it locked is refused and writes nothing;
// - only what a killed run can leave is mended: after the last CR LF, a tail of at most
//   RECORD_FIELDS fields, without any line break, of at most MAX_PARTIAL_TAIL bytes is cut
//   off, except a line of RECORD_FIELDS fields that ends in its CR, which gets its LF. A tail of
//   RECORD_FIELDS fields without the CR is cut too: a write stopped between pages can end
//   inside the last field ("...,7" of "...,78"), which would pass for a whole line, and its
//   day is fetched again by the next harvest anyway (it is the file's last day or after it);
// - a file that does not look like a record file (a zero byte, a line ended by LF alone or a
//   CR alone, a line of another field count, a line longer than MAX_RECORD_LINE, any other
//   tail) is refused with what was found, and left byte for byte as it was;
// - a line equal, byte for byte, to a line the file held at opening or one this RecordFile
//   wrote is not written again, so a run over days already exported, and any later harvest
//   of the same process, adds only the new draws. Lines are compared within their day (the
//   date part of the second field): the file's lines are indexed a day at a time, read back
//   from the file when a line of that day is first offered, and only a few days are indexed at
//   once, so that memory does not grow with the file;
// - a write that fails is cut back to where the line (or the batch) began;
// - before each write the file must still end where this RecordFile left it: a file that
//   another program wrote to meanwhile is not written again (neither over its bytes nor after
//   them), and error() names the change.
//
// One writer at a time (the running harvest worker).

#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/record_line.h"
#include "foundation/text.h"
#include "record/record_home.h"
#include "record/record_io.h"
#include "record/row_rules.h"

namespace kl8 {

// A tail after the last line end is taken for a line cut short by a killed run only up to
// this size; a record line is about 70 bytes.
inline constexpr std::int64_t MAX_PARTIAL_TAIL = 4096;
// A longer line is not a record line.
inline constexpr std::size_t MAX_RECORD_LINE = 64 * 1024;

// What the lines of one day say about its draws (read by the row rules, record/row_rules.h).
struct DayDraws {
    int day = 0;  // the whole day, as record_line_day gives it
    std::int64_t lines = 0;
    std::int64_t first = 0;  // the lowest draw number (field 1) of the day's lines
    std::int64_t last = 0;   // the highest
    // Every line's draw number keeps its rule (and the day's numbers lie within MAX_DAY_SPAN
    // of each other, so that they can be told apart).
    bool readable = true;
    bool timed = true;       // every line's time of day keeps its rule
    std::int64_t draws = 0;  // distinct draw numbers among the lines
    // Counts a line of the day: its draw number (nothing when it breaks its rule) and whether
    // its time keeps its rule.
    void add_line(std::optional<std::int64_t> number, bool time_ok);
    // The numbers seen, a bit each from seen_base on (add_line keeps them).
    std::vector<std::uint64_t> seen = {};
    std::int64_t seen_base = 0;
};

// A day whose draw numbers spread wider than this is not judged (it is fetched).
inline constexpr std::int64_t MAX_DAY_SPAN = 1 << 16;

// Which days the record file holds lines of: those it held at opening and those written since.
struct HeldDays {
    std::vector<DayDraws> days;  // sorted by day, each day once
    // The latest day the file holds lines of (a mended hole's lines stand after later days);
    // nothing once a line does not tell its day.
    std::optional<int> last_day;
    std::int64_t lines_without_day = 0;  // lines whose second field does not start with a day
};

enum class InsertResult {
    written,
    queued,           // queue_line: waits for write_queued
    already_present,  // the file held this line when it was opened
    no_file,          // the record file could not be opened
    failed,           // the write failed; the file is as it was before the line
    day_outside,      // the line's day lies outside the days the file takes (set_today): not
                      // written
};

class RecordFile {
   public:
    // Opens (creating it if needed, never truncating whole lines) and locks the file at path.
    // A file that cannot be opened, is locked by another program or does not look like a
    // record file gives a RecordFile that is not open and says why in error(), naming path.
    static std::shared_ptr<RecordFile> open(const std::filesystem::path& path);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool is_open() const { return io_.is_open(); }
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }
    // Not open because the file does not exist and its folder refuses a new one (or nothing
    // can be written there): RecordIo::OpenResult::cannot_create.
    bool cannot_create() const { return cannot_create_; }

    // The day (as record_line_day gives it) the lines from now on are written: a line dated
    // outside the file's days as of that day (day_in_record_range of record/day_rules.h, from
    // 2010-09-03 to tomorrow) is not written (day_outside). A line without a day is not judged
    // here. Every day is taken when never set.
    void set_today(int today) { today_ = today; }

    // One line in its own write call.
    InsertResult insert_line(const Text& line);
    // A line (without its CR LF) for the next write_queued; a line the file holds, or one
    // queued already, is left out (already_present).
    InsertResult queue_line(std::string_view line);
    // The queued lines in one write call: all of them written, or none (failed).
    struct WriteCount {
        int written = 0;
        int failed = 0;
    };
    WriteCount write_queued();

    // What this process has done to the file so far.
    std::int64_t lines_written() const { return lines_written_; }
    std::int64_t lines_already_present() const { return lines_present_; }
    std::int64_t write_failures() const { return write_failures_; }
    // Lines the file held when it was opened (after mending its tail).
    std::int64_t lines_at_open() const { return lines_at_open_; }
    // Bytes of a partial last line cut off at opening.
    std::int64_t bytes_cut_at_open() const { return bytes_cut_; }
    // Bytes added at opening to end a whole last line that lacked (part of) its CR LF.
    std::int64_t bytes_added_at_open() const { return bytes_added_; }
    // The day of the partial last line cut off at opening, when its date part was whole: that
    // draw is missing from the file until the day is fetched again.
    std::optional<int> cut_line_day() const { return cut_line_day_; }
    const HeldDays& held_days() const { return held_days_; }
    // Another program changed the file's length while it was open, or the path no longer
    // names the file held open (replaced or deleted: RecordIo::same_file_as): nothing more is
    // written, and error() says so. The file held open stays open and locked until the
    // RecordFile goes, and so does a file put in its place, when it could be locked: a second
    // export started meanwhile is refused.
    bool changed_by_another() const { return changed_by_another_; }

   private:
    RecordFile() = default;
    bool load_old_lines();
    bool mend_tail(std::string_view tail, std::int64_t tail_offset, std::int64_t line_number);
    bool refuse(const std::string& what);
    // Whether the file holds the line; nothing when its day's lines could not be read back.
    std::optional<bool> known(std::string_view line);
    // Counts the line (its bytes without CR LF, at offset) into its day's draws and places.
    void note_day(std::string_view line, std::int64_t offset);
    // The day of a line, through the row rules' reader of days.
    std::optional<int> day_of(std::string_view line);
    class LineIndex;
    // The index of day's lines, read from the file unless it is indexed already; nullptr when
    // they could not be read.
    LineIndex* index_day(int day);
    // The index of day's lines when the day is indexed, else nullptr.
    LineIndex* indexed(int day);

    // Whether the file may still be written: its path names it, and its length is where this
    // RecordFile left it. Sets changed_by_another_ and error_ when not.
    bool still_ours();

    RecordIo io_;
    // The file put in the place of the one held open, locked for as long as this RecordFile
    // lives; not open when none could be.
    RecordIo replacement_;
    std::optional<int> today_;
    std::filesystem::path path_;
    std::string error_;
    std::int64_t end_ = 0;  // where the next line goes
    // Lines by hash, with where they lie in the file; a hash hit is confirmed on the bytes
    // there. Open addressing with linear probing, 16 bytes a slot, at most three quarters
    // full: about 16 to 43 bytes an indexed line.
    class LineIndex {
       public:
        void add(std::string_view line, std::int64_t offset);
        // Calls same(offset, length) for the lines of this hash until it returns true.
        template <typename Same>
        bool find(std::uint64_t hash, Same same) const;
        std::size_t size() const { return size_; }

       private:
        struct Slot {
            std::uint64_t hash = 0;
            std::uint64_t place = 0;  // (offset << 24 | length) + 1; 0 for an empty slot
        };
        std::size_t first_slot(std::uint64_t hash) const;
        void grow();
        std::vector<Slot> slots_;
        std::size_t size_ = 0;
    };
    // Where each day's lines lie: runs of consecutive lines (offset, bytes with their CR LF), in
    // the order of held_days_.days.
    using Runs = std::vector<std::pair<std::int64_t, std::int64_t>>;
    std::vector<Runs> day_runs_;
    // The lines without a day (few: a file of another program's making), always indexed.
    LineIndex dayless_;
    // The indexed days, one index a day, the one used last at the back. A page brings the rows
    // of its own day and, rarely, a few of others; a few days cover a run's pages, and the one
    // used longest ago goes when a new one comes.
    static constexpr std::size_t MAX_INDEXED_DAYS = 16;
    std::vector<std::pair<int, LineIndex>> indexed_days_;
    std::int64_t lines_held_ = 0;
    std::int64_t lines_at_open_ = 0;
    std::int64_t bytes_added_ = 0;
    std::int64_t lines_written_ = 0;
    std::int64_t lines_present_ = 0;
    std::int64_t write_failures_ = 0;
    std::int64_t bytes_cut_ = 0;
    std::optional<int> cut_line_day_;
    bool changed_by_another_ = false;
    bool cannot_create_ = false;
    HeldDays held_days_;
    DayReader days_;
    // Queued lines, each with its CR LF, and where each starts in pending_ and its hash.
    std::string pending_;
    struct Queued {
        std::uint64_t hash;
        std::size_t at;
        std::size_t length;  // without CR LF
    };
    std::vector<Queued> queued_;
};

// record_home().directory / "彩票信息.txt" (the name in UTF-8 on disk): beside the executable,
// or in the user's data directory for an installed program (record/record_home.h).
std::filesystem::path default_record_path();
// The file's name in home.directory, for a caller that reads home's problem first.
std::filesystem::path default_record_path(const RecordHome& home);

}  // namespace kl8
