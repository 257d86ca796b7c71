/*
 * Keeps an append-only record file. open reads every existing line once, indexing each one by
 * hash, offset and length, and notes its day. It also cuts off an unterminated tail. queue_line
 * checks each new line against that index by rereading the stored bytes. write_queued then appends
 * the whole queue at end_ with positional writes, cuts the file back on failure, and notes the
 * days of the lines written. All I/O goes through one descriptor at explicit offsets, so end_
 * alone decides where lines land.
 */
#include "harvest/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/codepage.h"
#include "foundation/datetime.h"
#include "foundation/gbk_literals.h"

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

// pread may return fewer bytes than asked, so this loops until size is filled. A return of 0 (end
// of file) or an error other than EINTR gives false.
bool pread_all(int fd, char* out, std::size_t size, std::int64_t offset) {
    while (size > 0) {
        ssize_t n = ::pread(fd, out, size, offset);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        out += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// The date part of a line's second field, or nothing without a second field.
std::optional<std::string_view> date_part_of(std::string_view line) {
    // For a line "a,D T,x", the second field is "D T" (the text up to the next comma) and the date
    // part is "D" (the text before its first space).
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::string_view field = line.substr(comma + 1);
    field = field.substr(0, field.find(','));
    return field.substr(0, field.find(' '));
}

std::optional<int> day_of_date_part(std::string_view date_part) {
    // Text stops at a zero byte, which would let "2024-01-05<NUL>junk" read as a date.
    if (date_part.empty() || date_part.find('\0') != std::string_view::npos) return std::nullopt;
    const DateTime dt = parse_datetime(Text(date_part));
    // parse_datetime signals failure with DATETIME_MIN, so that value never counts as a day.
    if (dt == DATETIME_MIN) return std::nullopt;
    return day_number(dt);
}

std::string system_error(const char* what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

std::optional<int> record_line_day(std::string_view line) {
    const std::optional<std::string_view> date_part = date_part_of(line);
    return date_part ? day_of_date_part(*date_part) : std::nullopt;
}

void RecordFile::note_day(std::string_view line) {
    const std::optional<std::string_view> date_part = date_part_of(line);
    std::optional<int> day;
    if (date_part) {
        // Consecutive lines of one day share their date part, so the parse runs only when the part
        // changes or nothing has been cached yet.
        if (*date_part != last_date_part_ || last_date_part_.empty()) {
            last_date_part_.assign(*date_part);
            last_date_day_ = day_of_date_part(*date_part);
        }
        day = last_date_day_;
    }
    // last_day follows every line, so it becomes empty when the newest line has no day.
    held_days_.last_day = day;
    if (!day) {
        ++held_days_.lines_without_day;
        return;
    }
    std::vector<int>& days = held_days_.days;
    // Lines come mostly in day order: the new day is usually the last one or after it.
    if (days.empty() || days.back() < *day) {
        days.push_back(*day);
    } else if (days.back() != *day) {
        auto at = std::lower_bound(days.begin(), days.end(), *day);
        if (at == days.end() || *at != *day) days.insert(at, *day);
    }
}

std::shared_ptr<RecordFile> RecordFile::open(const std::filesystem::path& path) {
    std::shared_ptr<RecordFile> file(new RecordFile());
    file->path_ = path;
    // Read access is needed to find the lines the file already holds.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        file->error_ = system_error("cannot open the record file", path);
        return file;
    }
    struct stat st {};
    // fstat with S_ISREG rejects directories, FIFOs and devices before any read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file->error_ = "cannot open the record file " + path.string() + ": not a regular file";
        ::close(fd);
        return file;
    }
    file->fd_ = fd;
    // When loading fails, the descriptor is closed and fd_ reset, so is_open reports false while
    // error_ says why.
    if (!file->load_old_lines()) {
        ::close(fd);
        file->fd_ = -1;
    }
    return file;
}

RecordFile::~RecordFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool RecordFile::load_old_lines() {
    constexpr std::size_t BLOCK = 1 << 20;
    std::string carry;  // the start of a line that continues in the next block
    std::int64_t carry_offset = 0;
    std::int64_t offset = 0;
    std::string block(BLOCK, '\0');
    for (;;) {
        ssize_t n = ::pread(fd_, block.data(), BLOCK, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = system_error("cannot read the record file", path_);
            return false;
        }
        if (n == 0) break;
        std::string_view data(block.data(), static_cast<std::size_t>(n));
        std::size_t pos = 0;
        while (pos < data.size()) {
            std::size_t lf = data.find('\n', pos);
            if (lf == std::string_view::npos) {
                // Only the first fragment of a split line sets carry_offset, so a line spanning
                // several blocks keeps the offset where it began.
                if (carry.empty()) carry_offset = offset + static_cast<std::int64_t>(pos);
                carry.append(data.substr(pos));
                break;
            }
            std::string_view piece = data.substr(pos, lf - pos);
            std::int64_t line_offset = carry.empty() ? offset + static_cast<std::int64_t>(pos) : carry_offset;
            std::string joined;
            if (!carry.empty()) {
                joined = std::move(carry);
                carry.clear();
                joined.append(piece);
                piece = joined;
            }
            // A line ends in CR LF; a bare LF ends a line too, kept with what comes before it.
            std::size_t length = piece.size();
            // The hash and length leave out the CR, which lets lookups match lines passed in
            // without their CR LF.
            if (length > 0 && piece[length - 1] == '\r') --length;
            old_lines_.push_back({line_hash(piece.substr(0, length)), line_offset,
                                  static_cast<std::uint32_t>(length)});
            note_day(piece.substr(0, length));
            pos = lf + 1;
        }
        offset += n;
    }
    end_ = offset;
    if (!carry.empty()) {
        // A last line without its line break was left by a run that was cut short: drop it so
        // the next line starts on a line of its own.
        if (::ftruncate(fd_, carry_offset) != 0) {
            error_ = system_error("cannot cut the partial last line of", path_);
            return false;
        }
        // For example, a 1000-byte file whose last LF sits at byte 979 gives carry_offset 980,
        // bytes_cut_ 20 and end_ 980.
        bytes_cut_ = end_ - carry_offset;
        end_ = carry_offset;
    }
    // The order is by hash alone, so equal_range in held_at_open finds every line sharing a hash.
    std::sort(old_lines_.begin(), old_lines_.end());
    return true;
}

bool RecordFile::held_at_open(std::string_view line) const {
    if (old_lines_.empty()) return false;
    OldLine key{line_hash(line), 0, 0};
    auto [first, last] = std::equal_range(old_lines_.begin(), old_lines_.end(), key);
    std::string stored;
    for (auto it = first; it != last; ++it) {
        // A length mismatch skips the read, and a failed read counts as no match.
        if (it->length != line.size()) continue;
        stored.resize(it->length);
        if (pread_all(fd_, stored.data(), stored.size(), it->offset) && stored == line) return true;
    }
    return false;
}

InsertResult RecordFile::queue_line(std::string_view line) {
    if (fd_ < 0) return InsertResult::no_file;
    if (held_at_open(line)) {
        ++lines_present_;
        return InsertResult::already_present;
    }
    pending_.append(line);
    pending_ += "\r\n";
    ++pending_lines_;
    return InsertResult::queued;
}

RecordFile::WriteCount RecordFile::write_queued() {
    WriteCount count;
    // With nothing queued, both counts stay 0 and no write is made.
    if (pending_lines_ == 0) return count;
    std::size_t done = 0;
    while (done < pending_.size()) {
        // Writing at end_ + done lets a short write continue right where it stopped.
        ssize_t n = ::pwrite(fd_, pending_.data() + done, pending_.size() - done,
                             end_ + static_cast<std::int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Leave no partial line behind: none of the queued lines stays.
            int saved = errno;
            if (::ftruncate(fd_, end_) != 0) {
                // Nothing more can be done; the next open cuts the partial line.
            }
            errno = saved;
            error_ = system_error("cannot write to the record file", path_);
            write_failures_ += pending_lines_;
            count.failed = pending_lines_;
            pending_.clear();
            pending_lines_ = 0;
            return count;
        }
        done += static_cast<std::size_t>(n);
    }
    // end_ moves only after the whole batch is written, so after a failure the next batch starts
    // at the old end.
    end_ += static_cast<std::int64_t>(pending_.size());
    lines_written_ += pending_lines_;
    count.written = pending_lines_;
    std::string_view rest = pending_;
    // Days are noted only after a successful write, so held_days matches what the file holds.
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        note_day(rest.substr(0, end));
        rest.remove_prefix(end + 2);
    }
    pending_.clear();
    pending_lines_ = 0;
    return count;
}

InsertResult RecordFile::insert_line(const Text& line) {
    const InsertResult queued = queue_line(line.view());
    if (queued != InsertResult::queued) return queued;
    // A single queued line succeeds only when write_queued reports exactly one written.
    return write_queued().written == 1 ? InsertResult::written : InsertResult::failed;
}

std::filesystem::path run_directory() {
    std::error_code ec;
    // If the link cannot be read, the current working directory is used instead.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::filesystem::path default_record_path() {
    // The name is stored as code page text and converted to UTF-8 for the file system.
    return run_directory() / text_to_utf8(Text(gbk::RECORD_FILE_NAME));
}

std::shared_ptr<RecordFile> open_record_file() { return RecordFile::open(default_record_path()); }

}  // namespace kl8
