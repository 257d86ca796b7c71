#pragma once
// Sorting more records than memory should hold, for readers of files of any line count.
//
// Records gather in memory up to a fixed count; each full batch is sorted and written as a run
// to a temporary file, and the runs are merged as they are read back. Memory: one batch
// (max_in_memory records) and RUN_BUFFER_BYTES per run, whatever the number of records. A file
// that never fills a batch is sorted in memory and touches no file. Records are trivially
// copyable and written as their bytes.
//
// The temporary file lies in the system's temporary folder (kl8-sort-*.tmp) and is removed when
// the sorter goes; one left by a killed process is not reused. When it cannot be made or
// written, the records stay in memory instead (the result is the same, the memory is not
// bounded), and spill_problem() says why.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <type_traits>
#include <vector>

namespace kl8 {

inline constexpr std::size_t RUN_BUFFER_BYTES = 64 * 1024;

// A temporary file of the sorter's own, removed with it.
class SpillFile {
   public:
    SpillFile() = default;
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Makes the file; empty on success, else why.
    [[nodiscard]] std::string open();
    bool is_open() const { return file_.is_open(); }
    // Appends bytes at the end; false when the write failed.
    [[nodiscard]] bool append(const void* data, std::size_t bytes);
    // Reads bytes at offset; false when they could not all be read.
    [[nodiscard]] bool read_at(std::uint64_t offset, void* out, std::size_t bytes);
    std::uint64_t size() const { return size_; }

   private:
    std::filesystem::path path_;
    std::fstream file_;
    std::uint64_t size_ = 0;
};

template <typename T, typename Less = std::less<T>>
class ExternalSorter {
    static_assert(std::is_trivially_copyable_v<T>);

   public:
    explicit ExternalSorter(std::size_t max_in_memory, Less less = {})
        : max_in_memory_(std::max<std::size_t>(max_in_memory, 1)), less_(less) {}

    void add(const T& record) {
        batch_.push_back(record);
        if (batch_.size() >= max_in_memory_ && spill_problem_.empty()) spill();
    }
    std::uint64_t size() const { return spilled_ + batch_.size(); }

    // Sorts what was added; next() then gives the records in order. Call once, after the
    // last add().
    void finish() {
        if (!runs_.empty() && spill_problem_.empty()) spill();
        if (runs_.empty() || !spill_problem_.empty()) {
            // Nothing spilled, or spilling failed part of the way: the runs written so far are
            // read back into memory, where the rest is, and all is sorted there.
            for (Run& run : runs_) {
                while (const std::optional<T> record = take(run)) batch_.push_back(*record);
            }
            runs_.clear();
            std::sort(batch_.begin(), batch_.end(), less_);
            return;
        }
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            if (const std::optional<T> record = take(runs_[i])) heads_.push({*record, i});
        }
    }

    // The next record in order, or nullopt after the last.
    std::optional<T> next() {
        if (runs_.empty()) {
            if (position_ == batch_.size()) {
                batch_ = {};  // its memory goes now, not with the sorter
                position_ = 0;
                return std::nullopt;
            }
            return batch_[position_++];
        }
        if (heads_.empty()) return std::nullopt;
        const Head head = heads_.top();
        heads_.pop();
        if (const std::optional<T> record = take(runs_[head.run])) heads_.push({*record, head.run});
        return head.record;
    }

    const std::string& spill_problem() const { return spill_problem_; }

   private:
    static constexpr std::size_t BUFFER_RECORDS =
        std::max<std::size_t>(1, RUN_BUFFER_BYTES / sizeof(T));

    struct Run {
        std::uint64_t offset = 0;  // in the file
        std::uint64_t count = 0;   // records not yet read into the buffer
        std::vector<T> buffer;
        std::size_t position = 0;
    };
    struct Head {
        T record;
        std::size_t run;
    };
    struct HeadAfter {
        Less less;
        bool operator()(const Head& a, const Head& b) const { return less(b.record, a.record); }
    };

    void spill() {
        if (batch_.empty()) return;
        if (!file_.is_open()) {
            spill_problem_ = file_.open();
            if (!spill_problem_.empty()) return;
        }
        std::sort(batch_.begin(), batch_.end(), less_);
        const std::uint64_t offset = file_.size();
        if (!file_.append(batch_.data(), batch_.size() * sizeof(T))) {
            spill_problem_ = "the temporary file could not be written";
            return;
        }
        runs_.push_back({offset, batch_.size(), {}, 0});
        spilled_ += batch_.size();
        batch_.clear();
    }

    // The run's next record, refilling its buffer from the file.
    std::optional<T> take(Run& run) {
        if (run.position == run.buffer.size()) {
            if (run.count == 0) return std::nullopt;
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(run.count, BUFFER_RECORDS));
            run.buffer.resize(n);
            if (!file_.read_at(run.offset, run.buffer.data(), n * sizeof(T))) {
                // The file this process wrote cannot be read back: nothing sound to go on.
                run.buffer.clear();
                run.count = 0;
                run.position = 0;
                if (spill_problem_.empty()) spill_problem_ = "the temporary file could not be read";
                return std::nullopt;
            }
            run.offset += n * sizeof(T);
            run.count -= n;
            run.position = 0;
        }
        return run.buffer[run.position++];
    }

    std::size_t max_in_memory_;
    Less less_;
    std::vector<T> batch_;
    std::size_t position_ = 0;
    std::uint64_t spilled_ = 0;
    SpillFile file_;
    std::vector<Run> runs_;
    std::priority_queue<Head, std::vector<Head>, HeadAfter> heads_{HeadAfter{less_}};
    std::string spill_problem_;
};

}  // namespace kl8
