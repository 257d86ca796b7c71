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
// - engine_thread_posix.cpp: PCRE2's per-thread state (pattern/pcre2_thread.h);
// - engine_thread_win32.cpp: PCRE2's, made when the thread first matches with PCRE2, and the
//   thread's COM apartment for the RegExp object, entered (CoInitializeEx, single-threaded) when
//   the thread first makes one and left (CoUninitialize) after the last release.

#include <memory>

namespace kl8 {

class EngineThread : public std::enable_shared_from_this<EngineThread> {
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
    // Made and freed by the platform's file, where State is complete.
    static State* make_state();
    struct StateFree {
        void operator()(State* state) const;
    };
    std::unique_ptr<State, StateFree> state_;
    // The thread's pointer to its environment (enter()), cleared when the environment goes.
    EngineThread** slot_ = nullptr;
};

}  // namespace kl8
