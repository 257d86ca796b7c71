// The fatal report with the heap really exhausted: a child process whose address space is
// capped (POSIX RLIMIT_AS, Linux /proc).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fatal.h"
#include "tests/foundation/fatal_status.h"

namespace kl8 {
namespace {

// Sanitizers keep their own allocator (and a shadow memory that no cap leaves room for).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Address space used by this process now, in bytes (Linux).
std::size_t address_space_in_use() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Allocates in small pieces until the heap is really exhausted, in a child whose address
// space is capped a little above what it already uses.
[[noreturn]] void exhaust_the_heap() {
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = address_space_in_use() + (std::size_t{48} << 20);
    setrlimit(RLIMIT_AS, &cap);
    std::vector<std::unique_ptr<char[]>> held;
    held.reserve(1 << 20);
    for (;;) {
        held.emplace_back(new char[64 * 1024]);
        held.back()[0] = 1;
    }
}

TEST(FatalTest, AnExhaustedHeapIsReportedAndEndsWith255) {
    struct Case {
        bool with_reporter;  // one that allocates, as a message box does
        const char* expected;
        const char* why;
    };
    const Case cases[] = {
        {false, "字节内存失败!", "the default report allocates nothing"},
        {true, "reporter shown: ", "an installed reporter still finds room"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EXIT(
            {
                if (c.with_reporter) {
                    set_fatal_reporter([](const Text& report) {
                        const std::string copy = "reporter shown: " + report.str();
                        std::fprintf(stderr, "%.16s%d bytes\n", copy.c_str(), report.length());
                    });
                }
                exhaust_the_heap();
            },
            testing::ExitedWithCode(test::FATAL_EXIT_STATUS), c.expected);
    }
}
#endif

}  // namespace
}  // namespace kl8
