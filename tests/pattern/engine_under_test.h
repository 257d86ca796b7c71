#pragma once
// Which engine behind pattern/regex_engine.h these tests run, and where it differs from the
// reference expectations of the shared case tables (collected from an ECMAScript engine's
// RegExp). Each engine's differences are in its file: engine_under_test_pcre2.cpp (PCRE2),
// engine_under_test_win32.cpp (the platform's RegExp object). Every difference recorded there
// is checked to still be one, with the result the engine gives. The engine under test is the
// process's (regex_engine_kind(): on Windows the suite runs once with each, through
// KL8_REGEX_ENGINE).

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

// The engine the tests' RegexEngine::create makes (the platform's file).
const EngineUnderTest& engine_under_test();
const EngineUnderTest& pcre2_engine_under_test();

}  // namespace kl8::test
