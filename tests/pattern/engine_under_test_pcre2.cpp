#include "tests/pattern/engine_under_test.h"

namespace kl8::test {

// PCRE2, with the pattern rewriting of regex_engine_pcre2.cpp: no difference from the reference.
const EngineUnderTest& pcre2_engine_under_test() {
    static const EngineUnderTest engine{"PCRE2", true, {}, {}};
    return engine;
}

}  // namespace kl8::test
