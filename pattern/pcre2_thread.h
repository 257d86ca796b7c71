#pragma once
// What the PCRE2 engine (regex_engine_pcre2.cpp) keeps per thread, inside EngineThread's state:
// the match context with the work limits, and the JIT stack, both used by one match at a time.

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstddef>
#include <memory>

#include "pattern/engine_thread.h"

namespace kl8 {

struct Pcre2Thread {
    Pcre2Thread();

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

// The calling thread's PCRE2 state, held by its EngineThread; made on first use where the
// platform has more than one engine (engine_thread_posix.cpp, engine_thread_win32.cpp).
Pcre2Thread& pcre2_thread(EngineThread& thread);

}  // namespace kl8
