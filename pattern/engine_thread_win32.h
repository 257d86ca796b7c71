#pragma once
// The RegExp object's part of EngineThread on Windows (engine_thread_win32.cpp).

#include "pattern/engine_thread.h"

namespace kl8 {

// Enters the single-threaded COM apartment on the calling thread, once per environment; the
// environment leaves it when it goes. Must be called on the environment's own thread.
void enter_com_apartment(EngineThread& thread);

}  // namespace kl8
