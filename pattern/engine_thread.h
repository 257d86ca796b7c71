#pragma once
// The per-thread side of the pattern engine: what a thread must hold before it can make engine
// objects, and what those objects share on that thread.
//
// EngineThread::enter() is taken once by each matcher when it is made and released when the
// matcher is destroyed, so that a matcher's life is bracketed by one enter and one release on
// its thread. The first enter on a thread sets the environment up; the last release tears it
// down. An engine object must be used only on the thread whose environment it holds.
//
// enter() is the same on every platform (engine_thread.cpp); what the environment holds is the
// platform's (State):
// - engine_thread_posix.cpp: PCRE2's match context, with the work limits, and the JIT stack,
//   both used by one match at a time;
// - engine_thread_win32.cpp: the thread's COM apartment (CoInitializeEx, single-threaded, on
//   the first enter; CoUninitialize after the last release).

#include <memory>

namespace kl8 {

class EngineThread {
   public:
    // One more hold on the calling thread's environment, made on first use.
    static std::shared_ptr<EngineThread> enter();

    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;
    ~EngineThread();

    // Defined by the platform's implementation, for its engine.
    struct State;
    State& state() const { return *state_; }

   private:
    struct Key {
        explicit Key() = default;
    };

   public:
    explicit EngineThread(Key);

   private:
    std::unique_ptr<State> state_;
};

}  // namespace kl8
