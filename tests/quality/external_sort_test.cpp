/*
 * Tests that `ExternalSorter` returns records in exactly the order `std::sort` gives, whatever the
 * in-memory batch size. This covers the cases where everything fits in one batch and where the
 * data is split into many sorted runs. Records are added one by one, `finish` is called, and
 * `next` is drained until it returns nothing. The test also checks that no spill problem was
 * reported and that `next` stays empty after the end.
 */
#include "quality/external_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace kl8 {
namespace {

struct Record {
    std::int64_t key;
    // Because the comparator breaks ties by `sequence`, no two records compare equal. The
    // `std::sort` result is therefore a single fixed order that the sorter must reproduce exactly.
    std::uint32_t sequence;  // the order of adding, which tells equal keys apart
    friend bool operator==(const Record&, const Record&) = default;
};
struct ByKeyThenSequence {
    bool operator()(const Record& a, const Record& b) const {
        return a.key != b.key ? a.key < b.key : a.sequence < b.sequence;
    }
};

TEST(ExternalSortTest, GivesWhatStdSortGivesThroughAnyNumberOfRuns) {
    struct Case {
        std::vector<std::int64_t> keys;
        std::size_t in_memory;
        const char* why;
    };
    // A fixed seed makes the shuffled keys the same on every run. The keys fall in -100 to 99, so
    // many of them repeat.
    std::mt19937_64 random(33);
    std::vector<std::int64_t> shuffled(1000);
    for (std::int64_t& k : shuffled) k = static_cast<std::int64_t>(random() % 200) - 100;
    std::vector<std::int64_t> ascending(500), descending(500);
    for (std::size_t i = 0; i < 500; ++i) {
        ascending[i] = static_cast<std::int64_t>(i);
        descending[i] = 500 - static_cast<std::int64_t>(i);
    }
    const Case cases[] = {
        {{}, 4, "nothing"},
        {{3, 1, 2}, 4, "fewer than a batch: no file"},
        {{4, 3, 2, 1}, 4, "exactly one batch"},
        {{4, 3, 2, 1, 0}, 4, "one batch and one more"},
        {{5, 5, 5, 5, 5, 5, 5, 5, 5}, 2, "equal keys across runs keep their order"},
        {ascending, 7, "already in order (as a record file nearly is)"},
        {descending, 7, "in reverse"},
        {shuffled, 1, "a run of one record each"},
        {shuffled, 33, "many runs"},
        {shuffled, 5000, "all in memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // `in_memory` is the batch size. With 1 every record forms its own run, and with 5000 the
        // 1000 records never leave memory.
        ExternalSorter<Record, ByKeyThenSequence> sorter(c.in_memory);
        std::vector<Record> expected;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            const Record r{c.keys[i], static_cast<std::uint32_t>(i)};
            sorter.add(r);
            expected.push_back(r);
        }
        EXPECT_EQ(sorter.size(), c.keys.size());
        std::sort(expected.begin(), expected.end(), ByKeyThenSequence{});
        // `finish` must come after the last `add` and before the first `next`.
        sorter.finish();
        std::vector<Record> got;
        while (const std::optional<Record> r = sorter.next()) got.push_back(*r);
        EXPECT_EQ(sorter.spill_problem(), "");
        EXPECT_TRUE(got == expected);
        EXPECT_FALSE(sorter.next()) << "nothing after the end";
    }
}

}  // namespace
}  // namespace kl8
