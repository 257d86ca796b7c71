// The part of pattern/engine_thread.h that is the same on every platform: one environment per
// thread, shared by the holds on it. Making and tearing down the environment is the
// platform's (engine_thread_posix.cpp, engine_thread_win32.cpp).

#include "pattern/engine_thread.h"

namespace kl8 {

std::shared_ptr<EngineThread> EngineThread::enter() {
    // A weak reference: the environment lives exactly as long as some hold on it does. The
    // last hold is released on this thread (a matcher is used only on the thread that made
    // it), so the environment is torn down where it was set up (on Windows, CoUninitialize
    // where CoInitializeEx ran).
    thread_local std::weak_ptr<EngineThread> current;
    if (auto held = current.lock()) return held;
    auto made = std::make_shared<EngineThread>(Key{});
    current = made;
    return made;
}

}  // namespace kl8
