#pragma once
// The record file: one line per draw row, each line the bytes of a code page 936 Text followed
// by CR LF, no header, nothing after the last line.
//
// Lines go to the system a batch at a time (a day's lines, in one write call: a write call per
// line cost a third of a day's CPU time) or one by one; nothing stays in a buffer of ours
// between batches. A write that fails is cut back to where the batch began. A process killed
// in the middle of a write call may leave part of a line at the end of the file; the next open
// cuts it. A run appends after what the file held when it was opened:
// - an old last line without its CR LF (left by a killed run) is cut off first;
// - a line equal, byte for byte, to a line the file held at opening is not written again, so a
//   run over days already exported adds only the new draws; the lines of one run are all
//   written, in order, duplicates among them included;
// - a write that fails is cut back to where the line (or the batch) began.
//
// One writer at a time (the running harvest worker); the file is not locked against others.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text.h"

namespace kl8 {

// The day a record line stands for, read as the record check reads it: the date part of the
// line's second field (its bytes before the first space) through parse_datetime, as whole
// days of the automation calendar (day_number). Nothing when the line has
// no second field or the field does not start with a day.
std::optional<int> record_line_day(std::string_view line);

// Which days the record file holds lines of: those it held at opening and those written since.
struct HeldDays {
    std::vector<int> days;        // whole days (as record_line_day gives them), sorted, each once
    std::optional<int> last_day;  // the day of the file's last line
    std::int64_t lines_without_day = 0;  // lines whose second field does not start with a day
};

enum class InsertResult {
    written,
    queued,           // queue_line: waits for write_queued
    already_present,  // the file held this line when it was opened
    no_file,          // the record file could not be opened
    failed,           // the write failed; the file is as it was before the line
};

class RecordFile {
  public:
    // Opens (creating it if needed, never truncating whole lines) the file at path. A file that
    // cannot be opened gives a RecordFile that is not open and says why in error().
    static std::shared_ptr<RecordFile> open(const std::filesystem::path& path);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

    // One line in its own write call.
    InsertResult insert_line(const Text& line);
    // A line (without its CR LF) for the next write_queued; a line the file held at opening is
    // left out (already_present).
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
    // Lines the file held when it was opened (after cutting a partial last line).
    std::int64_t lines_at_open() const { return static_cast<std::int64_t>(old_lines_.size()); }
    // Bytes of a partial last line cut off at opening.
    std::int64_t bytes_cut_at_open() const { return bytes_cut_; }
    const HeldDays& held_days() const { return held_days_; }

   private:
    RecordFile() = default;
    bool load_old_lines();
    bool held_at_open(std::string_view line) const;
    void note_day(std::string_view line);

    int fd_ = -1;
    std::filesystem::path path_;
    std::string error_;
    std::int64_t end_ = 0;  // where the next line goes
    // Hash and offset of each line the file held at opening, sorted by hash; a hash hit is
    // confirmed on the bytes in the file.
    struct OldLine {
        std::uint64_t hash;
        std::int64_t offset;
        std::uint32_t length;  // without CR LF
        friend bool operator<(const OldLine& a, const OldLine& b) { return a.hash < b.hash; }
    };
    std::vector<OldLine> old_lines_;
    std::int64_t lines_written_ = 0;
    std::int64_t lines_present_ = 0;
    std::int64_t write_failures_ = 0;
    std::int64_t bytes_cut_ = 0;
    HeldDays held_days_;
    std::string pending_;  // queued lines, each with its CR LF
    int pending_lines_ = 0;
    // The last date part read and its day: the lines of one day share it.
    std::string last_date_part_;
    std::optional<int> last_date_day_;
};

// The directory of the running executable, as the system reports it (/proc/self/exe).
std::filesystem::path run_directory();
// run_directory() / "彩票信息.txt" (the name in UTF-8 on disk).
std::filesystem::path default_record_path();
std::shared_ptr<RecordFile> open_record_file();

}  // namespace kl8
