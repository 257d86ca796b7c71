#pragma once
// Helpers for the window tests: the UI of this process (wx started once, its events pumped
// with a time limit) and shell tools on the virtual display (xdotool, xwininfo, xprop,
// import).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/datetime.h"

class wxDialog;

namespace kl8::test {

using namespace std::chrono_literals;

// How long a window test waits for what it is after (a window, a notice, a repaint, an exit)
// before it gives up and fails: a guard against a hang only, far beyond what a sanitizer build
// on a loaded machine needs.
constexpr std::chrono::minutes EVENT_BOUND{2};

// Starts wx in this process once (false when there is no display).
bool start_wx();
// Runs the UI's events until done() holds or limit passes; done()'s last value.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = EVENT_BOUND);
// A shown dialog of this process with this title (UTF-8), or nullptr.
wxDialog* shown_dialog(const std::string& title_utf8);

// Runs a shell command (ended after EVENT_BOUND at most); its standard output.
std::string shell(const std::string& command);

// "YYYY-MM-DD" of a day.
std::string iso_day(DateTime day);
// The local today at 00:00:00.
DateTime today();

struct WindowGeometry {
    int left = 0, top = 0, width = 0, height = 0;  // outer: frame and title bar included
    int client_left = 0, client_top = 0;           // the client area's top left on the screen
};
// Visible windows of the process with this title (UTF-8), by xdotool.
std::vector<std::string> windows_of(pid_t pid, const std::string& title_utf8);
std::optional<WindowGeometry> window_geometry(const std::string& window);
// Width and height of the screen.
std::pair<int, int> screen_size();
// Saves the whole screen as a PNG; false when it could not.
bool save_screenshot(const std::filesystem::path& png);

}  // namespace kl8::test
