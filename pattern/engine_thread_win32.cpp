#include "pattern/engine_thread_win32.h"

#include <objbase.h>

#include "pattern/engine_thread.h"
#include "pattern/pcre2_thread.h"

namespace kl8 {

// Each engine's part is made when the thread first uses that engine: a thread that matches only
// with PCRE2 never enters a COM apartment.
struct EngineThread::State {
    std::unique_ptr<Pcre2Thread> pcre2;
    // COM was entered for the RegExp object (the result of CoInitializeEx), and whether it
    // succeeded (S_OK, or S_FALSE when the thread was in the apartment already) and so wants
    // its CoUninitialize. A thread already in the multithreaded apartment (RPC_E_CHANGED_MODE)
    // keeps it: the RegExp object works in either.
    bool com_entered = false;
    bool uninitialize = false;

    ~State() {
        if (uninitialize) CoUninitialize();
    }
};

EngineThread::State* EngineThread::make_state() { return new State(); }
void EngineThread::StateFree::operator()(State* state) const { delete state; }

Pcre2Thread& pcre2_thread(EngineThread& thread) {
    EngineThread::State& state = thread.state();
    if (!state.pcre2) state.pcre2 = std::make_unique<Pcre2Thread>();
    return *state.pcre2;
}

void enter_com_apartment(EngineThread& thread) {
    EngineThread::State& state = thread.state();
    if (state.com_entered) return;
    state.com_entered = true;
    state.uninitialize = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

}  // namespace kl8
