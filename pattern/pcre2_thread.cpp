#include "pattern/pcre2_thread.h"

#include "foundation/fatal.h"

namespace kl8 {

Pcre2Thread::Pcre2Thread() : match_context(pcre2_match_context_create_16(nullptr)) {
    if (!match_context) report_out_of_memory(static_cast<long long>(sizeof(void*) * 16));
    pcre2_set_match_limit_16(match_context.get(), MATCH_LIMIT);
    pcre2_set_depth_limit_16(match_context.get(), DEPTH_LIMIT);
    pcre2_set_heap_limit_16(match_context.get(), HEAP_LIMIT_KIB);
    // Without a stack of its own, JIT code runs on 32 KiB of the machine stack, and patterns
    // that nest repeats run out of it on a long page. The stack grows on demand up to its
    // maximum; when it cannot be had, JIT code keeps the machine-stack default.
    jit_stack.reset(pcre2_jit_stack_create_16(32 * 1024, JIT_STACK_MAX, nullptr));
    if (jit_stack) pcre2_jit_stack_assign_16(match_context.get(), nullptr, jit_stack.get());
}

}  // namespace kl8
