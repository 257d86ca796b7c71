#include <objbase.h>

#include "pattern/engine_thread.h"

namespace kl8 {

struct EngineThread::State {
    // CoInitializeEx succeeded (S_OK, or S_FALSE when the thread was in the apartment already)
    // and wants its CoUninitialize. A thread already in the multithreaded apartment
    // (RPC_E_CHANGED_MODE) keeps it: the RegExp object works in either.
    bool uninitialize = false;
};

EngineThread::EngineThread(Key) : state_(std::make_unique<State>()) {
    state_->uninitialize = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

EngineThread::~EngineThread() {
    if (state_->uninitialize) CoUninitialize();
}

}  // namespace kl8
