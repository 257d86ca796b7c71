#pragma once
// EngineThread's state for the PCRE2 engine (engine_thread_posix.cpp, regex_engine_posix.cpp).

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstddef>
#include <memory>

#include "pattern/engine_thread.h"

namespace kl8 {

struct EngineThread::State {
    State();

    // Limits for one search (one pcre2_match call). Running out ends the search with no match.
    static constexpr unsigned MATCH_LIMIT = 10'000'000;
    static constexpr unsigned DEPTH_LIMIT = 100'000;
    static constexpr unsigned HEAP_LIMIT_KIB = 64 * 1024;
    static constexpr std::size_t JIT_STACK_MAX = 1024 * 1024;

    struct MatchContextFree {
        void operator()(pcre2_match_context_16* p) const { pcre2_match_context_free_16(p); }
    };
    struct JitStackFree {
        void operator()(pcre2_jit_stack_16* p) const { pcre2_jit_stack_free_16(p); }
    };
    // Match context with the limits above and the thread's JIT stack.
    std::unique_ptr<pcre2_match_context_16, MatchContextFree> match_context;
    std::unique_ptr<pcre2_jit_stack_16, JitStackFree> jit_stack;
};

}  // namespace kl8
