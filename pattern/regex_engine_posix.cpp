// Linux and the other POSIX systems have no RegExp object: PCRE2 is the one engine.

#include "pattern/regex_engine_impl.h"

namespace kl8 {

std::unique_ptr<RegexEngine::Impl> make_regexp_object_engine() { return nullptr; }

std::string regexp_object_problem() {
    return "this build has no RegExp object (it is Windows'): its engine is PCRE2";
}

}  // namespace kl8
