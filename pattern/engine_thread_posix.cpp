#include "pattern/engine_thread.h"
#include "pattern/pcre2_thread.h"

namespace kl8 {

// PCRE2 is the one engine here: its state is made with the environment.
struct EngineThread::State {
    Pcre2Thread pcre2;
};

EngineThread::State* EngineThread::make_state() { return new State(); }
void EngineThread::StateFree::operator()(State* state) const { delete state; }

Pcre2Thread& pcre2_thread(EngineThread& thread) { return thread.state().pcre2; }

}  // namespace kl8
