#pragma once
// Which engine behind pattern/regex_engine.h these tests run, and where it differs from the
// reference expectations of the shared case tables (collected from an ECMAScript engine's
// RegExp). One file per platform: engine_under_test_posix.cpp (PCRE2),
// engine_under_test_win32.cpp (the platform's RegExp object). Every difference recorded there
// is checked to still be one, with the result the engine gives.

#include <string>
#include <vector>

namespace kl8::test {

struct ExecuteDifference {
    std::u16string pattern;
    std::u16string subject;
    bool ignore_case;
    bool multiline;
    bool global;
    std::u16string result;  // as the tests describe a collection; "<rejected>" when refused
    const char* why;
};

struct ReplaceDifference {
    std::u16string pattern;
    std::u16string subject;
    bool ignore_case;
    bool global;
    std::u16string replacement;
    std::u16string result;  // "<rejected>" when refused
    const char* why;
};

struct EngineUnderTest {
    const char* name;
    // PCRE2's own features: the work limits of a search and the JIT.
    bool pcre2;
    std::vector<ExecuteDifference> execute_differences;
    std::vector<ReplaceDifference> replace_differences;
};

const EngineUnderTest& engine_under_test();

}  // namespace kl8::test
