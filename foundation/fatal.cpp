#include "foundation/fatal.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "foundation/codepage.h"
#include "foundation/console.h"
#include "foundation/gbk_literals.h"

namespace kl8 {
namespace {

std::mutex reporter_mutex;
FatalReporter installed_reporter;

// The out-of-memory report's texts in UTF-8: "运行时出错!\r\n\r\n", then "错误信息：分配 ",
// the count and " 字节内存失败!" (the code page 936 texts of gbk_literals.h).
constexpr char8_t FATAL_HEADER_UTF8[] = u8"运行时出错!\r\n\r\n";
constexpr char8_t OUT_OF_MEMORY_BEFORE_UTF8[] = u8"错误信息：分配 ";
constexpr char8_t OUT_OF_MEMORY_AFTER_UTF8[] = u8" 字节内存失败!";

const char* u8_text(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Memory set aside at start-up and given back when an allocation fails, so that showing the
// report (a message box needs memory) can still allocate a little.
constexpr std::size_t EMERGENCY_RESERVE_BYTES = 1 << 20;
std::atomic<void*> emergency_reserve{std::malloc(EMERGENCY_RESERVE_BYTES)};

void release_emergency_reserve() { std::free(emergency_reserve.exchange(nullptr)); }

void report_to_stderr(const Text& report) {
    // The report is code page 936; standard error takes UTF-8 (a console gets characters).
    write_console(ConsoleStream::err, text_to_utf8(report));
}

}  // namespace

Text fatal_report_text(int code, const Text& message) {
    Text report(gbk::FATAL_HEADER);
    if (code != 0) {
        report = concat_text(report, Text(gbk::FATAL_CODE_LABEL), int_text(code), Text("\r\n\r\n"));
    }
    if (!message.empty()) {
        report = concat_text(report, Text(gbk::FATAL_MESSAGE_LABEL), message, Text("\r\n"));
    }
    return report;
}

void set_fatal_reporter(FatalReporter reporter) {
    std::lock_guard lock(reporter_mutex);
    installed_reporter = std::move(reporter);
}

void report_fatal_error(int code, const Text& message) {
    // One report at a time: a second thread that fails meanwhile waits here until the
    // process ends.
    static std::mutex one_report;
    one_report.lock();
    Text report = fatal_report_text(code, message);
    FatalReporter reporter;
    {
        std::lock_guard lock(reporter_mutex);
        reporter = installed_reporter;
    }
    if (reporter) {
        reporter(report);
    } else {
        report_to_stderr(report);
    }
    std::_Exit(-1);
}

void report_out_of_memory(long long requested_bytes) {
    // Nothing here may allocate on the default path: the heap is exhausted, and an allocation
    // would come back here. The report goes into fixed buffers, in code page 936 for a
    // reporter and, for standard error, in the UTF-8 of the same texts (fatal_report_text,
    // then text_to_utf8, would allocate).
    static std::atomic<bool> reporting{false};
    char utf8[256];
    const int n = std::snprintf(utf8, sizeof utf8, "%s%s%lld%s\r\n", u8_text(FATAL_HEADER_UTF8),
                                u8_text(OUT_OF_MEMORY_BEFORE_UTF8), requested_bytes,
                                u8_text(OUT_OF_MEMORY_AFTER_UTF8));
    const std::string_view plain(utf8, n > 0 ? std::min<std::size_t>(n, sizeof utf8 - 1) : 0);
    // The reserve is given back first: what the report needs beyond this (a reporter's box,
    // a console's conversion) then finds room.
    release_emergency_reserve();
    bool reporter_installed = false;
    {
        std::lock_guard lock(reporter_mutex);
        reporter_installed = static_cast<bool>(installed_reporter);
    }
    // A failure while the report is being shown (the box could not be made) is said the
    // plain way, instead of starting a report inside the report.
    if (reporting.exchange(true) || !reporter_installed) {
        write_console(ConsoleStream::err, plain);
        std::_Exit(-1);
    }
    // The count goes into a fixed buffer; the message's "%d" takes it.
    const char* format = gbk::MSG_OUT_OF_MEMORY;
    const char* slot = std::strstr(format, "%d");
    char message[128];
    std::snprintf(message, sizeof message, "%.*s%lld%s", static_cast<int>(slot - format), format,
                  requested_bytes, slot + 2);
    report_fatal_error(0, Text(message));
}

}  // namespace kl8

// Every allocation of the program goes through here, so a failed one ends in the one fatal
// report with the size that was asked for. Sanitizer builds keep their own allocator.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KL8_KEEP_SYSTEM_NEW 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(KL8_KEEP_SYSTEM_NEW)
void* operator new(std::size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = std::malloc(size)) return p;
        if (std::new_handler handler = std::get_new_handler()) {
            handler();
            continue;
        }
        kl8::report_out_of_memory(static_cast<long long>(size));
    }
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
