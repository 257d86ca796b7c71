// The part of pattern/engine_thread.h that is the same on every platform: one environment per
// thread, shared by the holds on it. Making and tearing down the environment is the
// platform's (engine_thread_posix.cpp, engine_thread_win32.cpp).

#include "pattern/engine_thread.h"

namespace kl8 {

std::shared_ptr<EngineThread> EngineThread::enter() {
    // Not an owner: the environment lives exactly as long as some hold on it does. The last
    // hold is released on this thread (a matcher is used only on the thread that made it), so
    // the environment is torn down where it was set up (on Windows, CoUninitialize where
    // CoInitializeEx ran), and it clears this pointer as it goes.
    //
    // A plain pointer, so that nothing of it runs when the thread ends: a thread-local object
    // with a destructor would be destroyed by the runtime's thread-exit callbacks, beside the
    // platform's own teardown of the thread.
    thread_local EngineThread* current = nullptr;
    if (current != nullptr) return current->shared_from_this();
    auto made = std::make_shared<EngineThread>(Key{});
    made->slot_ = &current;
    current = made.get();
    return made;
}

EngineThread::EngineThread(Key) : state_(make_state()) {}

EngineThread::~EngineThread() {
    if (slot_ != nullptr && *slot_ == this) *slot_ = nullptr;
}

}  // namespace kl8
