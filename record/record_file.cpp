#include "record/record_file.h"

#include <algorithm>
#include <bit>

#include "foundation/codepage.h"
#include "foundation/datetime.h"
#include "foundation/file_path.h"
#include "foundation/gbk_literals.h"
#include "foundation/translate.h"
#include "record/day_rules.h"
#include "record/record_home.h"

namespace kl8 {
namespace {

// FNV-1a, 64 bits: only a filter, every hit is confirmed on the bytes.
std::uint64_t line_hash(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool read_all(const RecordIo& io, char* out, std::size_t size, std::int64_t offset) {
    while (size > 0) {
        const std::int64_t n = io.read_at(out, size, offset);
        if (n <= 0) return false;
        out += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// what: a message marked with N_, with "%s" for the file's name, translated here. The system's
// reason is read first: on Windows a translation or a conversion call may set the thread's last
// error again (the reason then read "Success").
std::string system_error(const char* what, const std::filesystem::path& path) {
    const std::string reason = system_error_text();
    return format_message(_("%s: %s"), format_message(_(what), path_to_utf8(path)), reason);
}

bool write_all(RecordIo& io, std::string_view data, std::int64_t offset) {
    return io.write_all_at(data.data(), data.size(), offset);
}

std::size_t field_count(std::string_view line) {
    // A comma is never the second byte of a two-byte character of code page 936 (those are
    // 0x40 and above), so every comma byte separates fields.
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
}

std::string line_label(std::int64_t line_number) { return "line " + std::to_string(line_number); }

// What a stretch of more than MAX_RECORD_LINE bytes without a line feed is.
std::string long_run(std::string_view run, std::int64_t line_number) {
    const std::string where =
        "the " + std::to_string(run.size()) + " bytes from " + line_label(line_number) + " on";
    if (run.find('\0') != std::string_view::npos)
        return "a zero byte in " + where + " (binary data)";
    if (run.find('\r') != std::string_view::npos) {
        return "carriage returns alone and no line feed in " + where + " (line ends of CR only)";
    }
    return "no line end in " + where;
}

// What is wrong with a line (its bytes before the LF, CR included), or empty when it is a
// record line.
std::string line_problem(std::string_view piece, std::int64_t line_number) {
    if (piece.find('\0') != std::string_view::npos) {
        return "a zero byte in " + line_label(line_number) + " (binary data)";
    }
    if (piece.empty() || piece.back() != '\r') {
        return line_label(line_number) + " ends with a line feed alone, not CR LF";
    }
    piece.remove_suffix(1);
    if (piece.find('\r') != std::string_view::npos) {
        return "a carriage return alone inside " + line_label(line_number) +
               " (line ends of CR only)";
    }
    if (std::size_t fields = field_count(piece); fields != RECORD_FIELDS) {
        return line_label(line_number) + " has " + std::to_string(fields) + " fields, not " +
               std::to_string(RECORD_FIELDS);
    }
    return {};
}

}  // namespace

namespace {

// Adds a line's place to runs, as the end of the last run when it follows it.
void add_run(std::vector<std::pair<std::int64_t, std::int64_t>>& runs, std::int64_t offset,
             std::int64_t bytes) {
    if (!runs.empty() && runs.back().first + runs.back().second == offset) {
        runs.back().second += bytes;
    } else {
        runs.emplace_back(offset, bytes);
    }
}

}  // namespace

std::optional<int> RecordFile::day_of(std::string_view line) {
    std::array<std::string_view, RECORD_FIELDS> fields;
    if (split_record_line(line, fields) < 2) return std::nullopt;
    return days_.day_of(date_part_of(fields[1]));
}

void DayDraws::add_line(std::optional<std::int64_t> number, bool time_ok) {
    ++lines;
    if (!time_ok) timed = false;
    if (!number) {
        readable = false;
        return;
    }
    const std::int64_t n = *number;
    first = lines == 1 || draws == 0 ? n : std::min(first, n);
    last = lines == 1 || draws == 0 ? n : std::max(last, n);
    if (last - first >= MAX_DAY_SPAN) {
        // Too far apart to be told apart: the day is not judged, and its bits are let go.
        readable = false;
        seen.clear();
        seen.shrink_to_fit();
        ++draws;
        return;
    }
    const std::int64_t word_base = n - (n & 63);
    if (seen.empty()) {
        seen_base = word_base;
    } else if (word_base < seen_base) {
        seen.insert(seen.begin(), static_cast<std::size_t>((seen_base - word_base) / 64), 0);
        seen_base = word_base;
    }
    const auto word = static_cast<std::size_t>((n - seen_base) / 64);
    if (word >= seen.size()) seen.resize(word + 1, 0);
    const std::uint64_t bit = std::uint64_t{1} << (n & 63);
    if ((seen[word] & bit) == 0) {
        seen[word] |= bit;
        ++draws;
    }
}

void RecordFile::note_day(std::string_view line, std::int64_t offset) {
    const std::optional<int> day = day_of(line);
    const auto bytes = static_cast<std::int64_t>(line.size()) + 2;
    ++lines_held_;
    // The latest day, not the last line's: a mended hole's lines stand after later days.
    held_days_.last_day = day && held_days_.last_day ? std::max(*held_days_.last_day, *day) : day;
    if (!day) {
        // Lines without a day are few (a file of another program's making) and always indexed.
        ++held_days_.lines_without_day;
        dayless_.add(line, offset);
        return;
    }
    std::vector<DayDraws>& days = held_days_.days;
    // Lines come mostly in day order: the new day is usually the last one or after it.
    std::size_t at = days.size();
    if (days.empty() || days.back().day < *day) {
        days.push_back(DayDraws{.day = *day});
        day_runs_.emplace_back();
    } else if (days.back().day == *day) {
        at = days.size() - 1;
    } else {
        at = static_cast<std::size_t>(
            std::lower_bound(days.begin(), days.end(), *day,
                             [](const DayDraws& d, int day) { return d.day < day; }) -
            days.begin());
        if (days[at].day != *day) {
            days.insert(days.begin() + static_cast<std::ptrdiff_t>(at), DayDraws{.day = *day});
            day_runs_.insert(day_runs_.begin() + static_cast<std::ptrdiff_t>(at), Runs{});
        }
    }
    if (at == days.size()) at = days.size() - 1;
    add_run(day_runs_[at], offset, bytes);
    if (LineIndex* index = indexed(*day)) index->add(line, offset);
    std::array<std::string_view, RECORD_FIELDS> fields;
    const int count = split_record_line(line, fields);
    char time[6];
    days[at].add_line(read_draw_number(fields[0]), count >= 2 && read_draw_time(fields[1], time));
}

RecordFile::LineIndex* RecordFile::indexed(int day) {
    for (auto& [indexed_day, index] : indexed_days_) {
        if (indexed_day == day) return &index;
    }
    return nullptr;
}

RecordFile::LineIndex* RecordFile::index_day(int day) {
    const auto found = std::find_if(indexed_days_.begin(), indexed_days_.end(),
                                    [day](const auto& d) { return d.first == day; });
    if (found != indexed_days_.end()) {
        std::rotate(found, found + 1, indexed_days_.end());  // now the one used last
        return &indexed_days_.back().second;
    }
    LineIndex index;
    const std::vector<DayDraws>& days = held_days_.days;
    const auto it = std::lower_bound(days.begin(), days.end(), day,
                                     [](const DayDraws& d, int day) { return d.day < day; });
    if (it != days.end() && it->day == day) {
        std::string bytes;
        for (const auto& [offset, size] : day_runs_[static_cast<std::size_t>(it - days.begin())]) {
            bytes.resize(static_cast<std::size_t>(size));
            if (!read_all(io_, bytes.data(), bytes.size(), offset)) return nullptr;
            // Each run is whole lines, each ended by CR LF (they were checked or written so).
            std::size_t pos = 0;
            while (pos < bytes.size()) {
                const std::size_t lf = bytes.find('\n', pos);
                if (lf == std::string::npos || lf == pos) return nullptr;
                index.add(std::string_view(bytes).substr(pos, lf - 1 - pos),
                          offset + static_cast<std::int64_t>(pos));
                pos = lf + 1;
            }
        }
    }
    if (indexed_days_.size() >= MAX_INDEXED_DAYS) indexed_days_.erase(indexed_days_.begin());
    indexed_days_.emplace_back(day, std::move(index));
    return &indexed_days_.back().second;
}

std::shared_ptr<RecordFile> RecordFile::open(const std::filesystem::path& path) {
    std::shared_ptr<RecordFile> file(new RecordFile());
    file->path_ = path;
    switch (file->io_.open(path)) {
        case RecordIo::OpenResult::opened:
            break;
        case RecordIo::OpenResult::cannot_create:
            file->cannot_create_ = true;
            file->error_ = system_error(N_("cannot open the record file %s"), path);
            return file;
        case RecordIo::OpenResult::failed:
            file->error_ = system_error(N_("cannot open the record file %s"), path);
            return file;
        case RecordIo::OpenResult::not_a_regular_file:
            file->error_ = format_message(_("cannot open the record file %s: not a regular file"),
                                          path_to_utf8(path));
            return file;
        case RecordIo::OpenResult::device:
            file->error_ =
                format_message(_("cannot open the record file %s: it is a device, not a file"),
                               path_to_utf8(path));
            return file;
    }
    if (!file->io_.try_lock_exclusive()) {
        file->error_ = format_message(
            _("the record file %s is in use by another program (it is locked); nothing was "
              "written"),
            path_to_utf8(path));
        file->io_.close();
        return file;
    }
    if (!file->load_old_lines()) file->io_.close();
    return file;
}

RecordFile::~RecordFile() = default;

bool RecordFile::refuse(const std::string& what) {
    error_ = format_message(_("refused the record file %s: it does not look like a record file "
                              "(%s); it was left as it was"),
                            path_to_utf8(path_), what);
    return false;
}

bool RecordFile::load_old_lines() {
    constexpr std::size_t BLOCK = 1 << 20;
    std::string carry;  // the start of a line that continues in the next block
    std::int64_t carry_offset = 0;
    std::int64_t offset = 0;
    std::int64_t line_number = 0;
    std::string block(BLOCK, '\0');
    for (;;) {
        const std::int64_t n = io_.read_at(block.data(), BLOCK, offset);
        if (n < 0) {
            error_ = system_error(N_("cannot read the record file %s"), path_);
            return false;
        }
        if (n == 0) break;
        std::string_view data(block.data(), static_cast<std::size_t>(n));
        std::size_t pos = 0;
        while (pos < data.size()) {
            std::size_t lf = data.find('\n', pos);
            if (lf == std::string_view::npos) {
                if (carry.empty()) carry_offset = offset + static_cast<std::int64_t>(pos);
                carry.append(data.substr(pos));
                if (carry.size() > MAX_RECORD_LINE) return refuse(long_run(carry, line_number + 1));
                break;
            }
            std::string_view piece = data.substr(pos, lf - pos);
            std::int64_t line_offset =
                carry.empty() ? offset + static_cast<std::int64_t>(pos) : carry_offset;
            std::string joined;
            if (!carry.empty()) {
                joined = std::move(carry);
                carry.clear();
                joined.append(piece);
                piece = joined;
            }
            ++line_number;
            if (piece.size() > MAX_RECORD_LINE) {
                return refuse(line_label(line_number) + " is longer than " +
                              std::to_string(MAX_RECORD_LINE) + " bytes");
            }
            if (std::string problem = line_problem(piece, line_number); !problem.empty()) {
                return refuse(problem);
            }
            note_day(piece.substr(0, piece.size() - 1), line_offset);
            pos = lf + 1;
        }
        offset += n;
    }
    end_ = offset;
    if (!carry.empty() && !mend_tail(carry, carry_offset, line_number + 1)) return false;
    lines_at_open_ = lines_held_;
    return true;
}

bool RecordFile::mend_tail(std::string_view tail, std::int64_t tail_offset,
                           std::int64_t line_number) {
    const std::string where = "the " + std::to_string(tail.size()) +
                              " bytes after the last line end (" + line_label(line_number) + ")";
    if (tail.find('\0') != std::string_view::npos) {
        return refuse("a zero byte in " + where + " (binary data)");
    }
    const bool ends_in_cr = tail.back() == '\r';
    std::string_view line = ends_in_cr ? tail.substr(0, tail.size() - 1) : tail;
    if (line.find('\r') != std::string_view::npos) {
        return refuse("a carriage return alone in " + where + " (line ends of CR only)");
    }
    const std::size_t fields = field_count(line);
    if (fields == RECORD_FIELDS && ends_in_cr) {
        // A whole line whose LF did not make it (the CR shows its last field is whole): finish
        // it rather than lose it.
        const std::string_view rest = "\n";
        if (!write_all(io_, rest, end_)) {
            error_ = system_error(N_("cannot end the last line of %s"), path_);
            // The file is as it was, or longer by part of the line end; either way the next
            // open looks at it again.
            io_.truncate(end_);
            return false;
        }
        bytes_added_ = static_cast<std::int64_t>(rest.size());
        end_ += bytes_added_;
        note_day(line, tail_offset);
        return true;
    }
    if (fields > RECORD_FIELDS || ends_in_cr ||
        static_cast<std::int64_t>(tail.size()) > MAX_PARTIAL_TAIL) {
        return refuse(where + " are not the start of a record line (" + std::to_string(fields) +
                      " fields" + (ends_in_cr ? ", ended by a carriage return alone" : "") + ")");
    }
    // The start of a line that a killed run could not finish: cut it, so the next line starts
    // on a line of its own.
    if (!io_.truncate(tail_offset)) {
        error_ = system_error(N_("cannot cut the partial last line of %s"), path_);
        return false;
    }
    bytes_cut_ = end_ - tail_offset;
    end_ = tail_offset;
    // Only a date part followed by more of the line is known to be whole.
    if (field_count(line) > 2 || (field_count(line) == 2 && line.find(' ') != line.npos)) {
        cut_line_day_ = record_line_day(line);
    }
    return true;
}

std::size_t RecordFile::LineIndex::first_slot(std::uint64_t hash) const {
    // Fibonacci hashing spreads FNV's value over the table's size.
    const int bits = std::countr_zero(slots_.size());
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

void RecordFile::LineIndex::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.place == 0) continue;
        std::size_t i = first_slot(slot.hash);
        while (slots_[i].place != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void RecordFile::LineIndex::add(std::string_view line, std::int64_t offset) {
    // Lines past these bounds (16 MiB long, 1 TiB into the file) are not indexed: they are
    // then written again rather than taken for another line.
    if (line.size() >= (1u << 24) || offset >= (std::int64_t{1} << 40)) return;
    const std::uint64_t hash = line_hash(line);
    const auto length = static_cast<std::uint32_t>(line.size());
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = first_slot(hash);
    while (slots_[i].place != 0) i = (i + 1) & mask;
    slots_[i] = {hash, ((static_cast<std::uint64_t>(offset) << 24) | length) + 1};
    ++size_;
}

template <typename Same>
bool RecordFile::LineIndex::find(std::uint64_t hash, Same same) const {
    if (size_ == 0) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = first_slot(hash); slots_[i].place != 0; i = (i + 1) & mask) {
        if (slots_[i].hash != hash) continue;
        const std::uint64_t place = slots_[i].place - 1;
        if (same(static_cast<std::int64_t>(place >> 24),
                 static_cast<std::uint32_t>(place & ((1u << 24) - 1)))) {
            return true;
        }
    }
    return false;
}

std::optional<bool> RecordFile::known(std::string_view line) {
    // A line is compared with the lines of its day: those are read into its index first.
    const std::optional<int> day = day_of(line);
    const LineIndex* index = day ? index_day(*day) : &dayless_;
    if (index == nullptr) return std::nullopt;
    std::string stored;
    return index->find(line_hash(line), [&](std::int64_t offset, std::uint32_t length) {
        if (length != line.size()) return false;
        stored.resize(length);
        return read_all(io_, stored.data(), stored.size(), offset) && stored == line;
    });
}

InsertResult RecordFile::queue_line(std::string_view line) {
    if (!io_.is_open()) return InsertResult::no_file;
    if (const std::optional<int> day = day_of(line);
        day && today_ && !day_in_record_range(*day, today_)) {
        return InsertResult::day_outside;
    }
    const std::uint64_t hash = line_hash(line);
    const bool queued_already = std::any_of(queued_.begin(), queued_.end(), [&](const Queued& q) {
        return q.hash == hash && std::string_view(pending_).substr(q.at, q.length) == line;
    });
    if (queued_already) {
        ++lines_present_;
        return InsertResult::already_present;
    }
    const std::optional<bool> held = known(line);
    if (!held) {
        // The file's lines of that day could not be read back to compare: the line is not
        // written (it might be there), and its day stays short for the next run.
        error_ = system_error(N_("cannot read the record file %s"), path_);
        ++write_failures_;
        return InsertResult::failed;
    }
    if (*held) {
        ++lines_present_;
        return InsertResult::already_present;
    }
    queued_.push_back({hash, pending_.size(), line.size()});
    pending_.append(line);
    pending_ += "\r\n";
    return InsertResult::queued;
}

RecordFile::WriteCount RecordFile::write_queued() {
    WriteCount count;
    if (queued_.empty()) return count;
    const int lines = static_cast<int>(queued_.size());
    if (!still_ours()) {
        write_failures_ += lines;
        count.failed = lines;
    } else if (!write_all(io_, pending_, end_)) {
        error_ = system_error(N_("cannot write to the record file %s"), path_);
        // Leave none of the queued lines behind. When even that fails nothing more can be done
        // here; the next open cuts a partial line.
        io_.truncate(end_);
        write_failures_ += lines;
        count.failed = lines;
    } else {
        for (const Queued& q : queued_) {
            const std::string_view line = std::string_view(pending_).substr(q.at, q.length);
            note_day(line, end_ + static_cast<std::int64_t>(q.at));
        }
        end_ += static_cast<std::int64_t>(pending_.size());
        lines_written_ += lines;
        count.written = lines;
    }
    pending_.clear();
    queued_.clear();
    return count;
}

bool RecordFile::still_ours() {
    if (changed_by_another_) return false;
    // A file replaced (an editor's save, a sync client, "sed -i": a new file renamed over the
    // path) or deleted: what is written here would be lost with the old file, or end up in a
    // file that nobody reads.
    const RecordIo::Identity identity = io_.same_file_as(path_);
    if (identity == RecordIo::Identity::replaced || identity == RecordIo::Identity::missing) {
        changed_by_another_ = true;
        error_ = format_message(
            identity == RecordIo::Identity::replaced
                ? _("%s was replaced by another file during the run; nothing more is written to "
                    "it")
                : _("%s was deleted or moved during the run; nothing more is written to it"),
            path_to_utf8(path_));
        // The file now at the path stays this run's until it ends: a second export started
        // meanwhile would only race this one's end.
        if (identity == RecordIo::Identity::replaced &&
            replacement_.open(path_, /*create=*/false) == RecordIo::OpenResult::opened &&
            !replacement_.try_lock_exclusive()) {
            replacement_.close();
        }
        return false;
    }
    // Another program that wrote to the file (the lock keeps out only those that ask for it)
    // moved its end: writing at ours would overwrite its bytes, and writing at the new end
    // might splice a line of its. Nothing more is written by this RecordFile.
    const std::int64_t size = io_.size();
    if (size != end_) {
        changed_by_another_ = true;
        error_ = format_message(
            _("%s was changed by another program during the run (%s bytes where %s were "
              "expected); nothing more is written to it"),
            path_to_utf8(path_), std::to_string(size), std::to_string(end_));
        return false;
    }
    return true;
}

InsertResult RecordFile::insert_line(const Text& line) {
    const InsertResult queued = queue_line(line.view());
    if (queued != InsertResult::queued) return queued;
    return write_queued().written == 1 ? InsertResult::written : InsertResult::failed;
}

std::filesystem::path default_record_path(const RecordHome& home) {
    return home.directory / path_from_utf8(text_to_utf8(Text(gbk::RECORD_FILE_NAME)));
}

std::filesystem::path default_record_path() { return default_record_path(record_home()); }

}  // namespace kl8
