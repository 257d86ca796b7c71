/*
 * Without the platform's RegExp object, the engine under test here is always PCRE2.
 */
#include "tests/pattern/engine_under_test.h"

namespace kl8::test {

const EngineUnderTest& engine_under_test() { return pcre2_engine_under_test(); }

}  // namespace kl8::test
