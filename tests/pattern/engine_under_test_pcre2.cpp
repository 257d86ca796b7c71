#include "tests/pattern/engine_under_test.h"

namespace kl8::test {

const EngineUnderTest& engine_under_test() {
    static const EngineUnderTest engine{"PCRE2", true, {}, {}};
    return engine;
}

}  // namespace kl8::test
