// The window module's entry point (window_module.h).

#include "window/window_app.h"

extern "C" __attribute__((visibility("default"))) int kl8_run_window(int argc, char** argv) {
    return kl8::run_window(argc, argv);
}
