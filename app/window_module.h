#pragma once
// On Linux the window lives in a module of its own (WINDOW_MODULE_NAME, built beside kl8-export),
// which the program loads only when it opens the window: a command-line run never loads wxWidgets,
// GTK and their dependencies (a few milliseconds of dynamic linking and some megabytes of
// mappings per run).
//
// The module carries its own copy of the harvest and the rest, so the program's copy and the
// module's never meet: nothing of the program runs before the module takes over.

namespace kl8 {

inline constexpr const char WINDOW_MODULE_NAME[] = "kl8-export-window.so";
// Where an installed tree keeps the module, relative to the executable's directory.
inline constexpr const char INSTALLED_MODULE_DIR[] = "../lib/kl8-export";
// The module's one entry point: run_window (window/window_app.h), with C linkage for dlsym.
inline constexpr const char WINDOW_MODULE_ENTRY[] = "kl8_run_window";

// Loads the module and runs the window: run_window's exit code, or 2 (with one line on standard
// error) when the module cannot be loaded. Looks beside the executable first, then in
// INSTALLED_MODULE_DIR, then where the build put it and where the system's library search
// finds it (the build directory, for copies of the program).
int run_window_module(int argc, char** argv);

// Windows: the window is part of the program (window/win32/window_win32.cpp; plain Win32 needs
// nothing loaded), and run_window_module runs it directly. The GUI program (kl8-export.exe,
// subsystem windows) has no console of its own: given arguments, it takes over the console of the
// program that started it, if any, for the command line's output.
void attach_parent_console();

}  // namespace kl8
