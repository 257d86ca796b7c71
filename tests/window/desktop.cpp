/*
 * Helpers for the window tests: starting wx once inside the test process, pumping its events under
 * a time limit, finding shown dialogs, and asking the X display about windows through shell tools.
 * start_wx must have returned true before pump_until or shown_dialog is used, since both go
 * through wxTheApp, and pump_until also drains the event loop that start_wx makes active. Each
 * shell command runs under timeout with EVENT_BOUND, so a stuck tool ends instead of hanging the
 * test, and only its standard output comes back. window_geometry adds xprop's frame extents to
 * xwininfo's client rectangle to give the outer frame.
 */
#include "tests/window/desktop.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

namespace kl8::test {
namespace {

// Null until start_wx succeeds; pump_until checks it before draining native events.
wxGUIEventLoop* ui_loop = nullptr;

}  // namespace

bool start_wx() {
    // The lambda runs once and its result is kept, so a start that failed is not tried again and
    // later calls return the same false.
    static bool started = [] {
        // name and argv are static so they stay valid after the lambda returns.
        static char name[] = "window_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        if (!wxEntryStart(argc, argv)) return false;
        wxTheApp->CallOnInit();
        // A loop made active for good, so that the UI's events can be run from the tests.
        ui_loop = new wxGUIEventLoop;
        wxEventLoopBase::SetActive(ui_loop);
        return true;
    }();
    return started;
}

// Each pass dispatches all pending native events, then wx's pending events and idle handlers, and
// only then asks done(), so even a 1 ms limit runs one full pass before returning false. Passes
// are 10 ms apart.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        while (ui_loop && ui_loop->Pending()) ui_loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        if (done()) return true;
        // The time check comes after done(), so a condition met in the last pass still counts as
        // success.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
}

// Dialogs whose Destroy has been called can still be in the top-level list until deletion runs, so
// they are skipped; a notice just closed is then reported as gone.
wxDialog* shown_dialog(const std::string& title_utf8) {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsShown() && !dialog->IsBeingDeleted() &&
            dialog->GetTitle() == wxString::FromUTF8(title_utf8)) {
            return dialog;
        }
    }
    return nullptr;
}

std::string shell(const std::string& command) {
    std::string out;
    // EVENT_BOUND is two minutes, so every command runs as "timeout 120 <command>".
    const std::string bounded =
        "timeout " + std::to_string(std::chrono::seconds(EVENT_BOUND).count()) + " " + command;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(bounded.c_str(), "r"), ::pclose);
    // When popen fails the result is just empty; the exit status from pclose is discarded, so
    // callers can only judge by the output.
    if (!pipe) return out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

std::string iso_day(DateTime day) {
    char text[32];
    // Fields are zero-padded, so 2024-05-01 is written as "2024-05-01" and year 100 as "0100".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year_of(day), month_of(day), day_of(day));
    return text;
}

DateTime today() {
    const DateTime now = now_datetime();
    // Rebuilding from year, month and day drops the time of day, giving midnight.
    return make_datetime(year_of(now), month_of(now), day_of(now));
}

// xdotool prints one window id per line; each id's title is fetched and compared exactly, so an
// empty search or no matching title gives an empty vector.
std::vector<std::string> windows_of(pid_t pid, const std::string& title_utf8) {
    std::vector<std::string> found;
    std::istringstream ids(
        shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    for (std::string id; ids >> id;) {
        std::string name = shell("xdotool getwindowname " + id + " 2>/dev/null");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        if (name == title_utf8) found.push_back(id);
    }
    return found;
}

namespace {

// The number after "label" in text, or nullopt.
std::optional<int> number_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return std::nullopt;
    // stoi skips leading spaces and stops at the first non-digit; text with no number or one out
    // of int range throws, which becomes nullopt. Only the label's first occurrence is read.
    try {
        return std::stoi(text.substr(at + label.size()));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// The extents come in the order left, right, top, bottom. For a client at 100,80 of 400x300 with
// extents 2, 2, 30, 2 the outer frame is at 98,50 and 404x332.
std::optional<WindowGeometry> window_geometry(const std::string& window) {
    const std::string info = shell("xwininfo -id " + window + " 2>/dev/null");
    const std::string extents = shell("xprop -id " + window + " _NET_FRAME_EXTENTS 2>/dev/null");
    auto x = number_after(info, "Absolute upper-left X:");
    auto y = number_after(info, "Absolute upper-left Y:");
    auto w = number_after(info, "Width:");
    auto h = number_after(info, "Height:");
    const std::size_t eq = extents.find(" = ");
    // A window without the extents property has no " = " in xprop's output, so it gives nullopt
    // rather than a frame of zero width.
    if (!x || !y || !w || !h || eq == std::string::npos) return std::nullopt;
    int l = 0, r = 0, t = 0, b = 0;
    if (std::sscanf(extents.c_str() + eq + 3, "%d, %d, %d, %d", &l, &r, &t, &b) != 4) {
        return std::nullopt;
    }
    WindowGeometry g;
    g.left = *x - l;
    g.top = *y - t;
    g.width = *w + l + r;
    g.height = *h + t + b;
    g.client_left = *x;
    g.client_top = *y;
    return g;
}

std::pair<int, int> screen_size() {
    const std::string info = shell("xwininfo -root");
    // A value that cannot be read becomes 0 instead of failing.
    return {number_after(info, "Width:").value_or(0), number_after(info, "Height:").value_or(0)};
}

bool save_screenshot(const std::filesystem::path& png) {
    std::error_code ignored;
    std::filesystem::create_directories(png.parent_path(), ignored);
    // The old file is removed first, so exists() reports this capture and not an earlier one;
    // filesystem errors are ignored through the error_code.
    std::filesystem::remove(png, ignored);
    // The path is put in single quotes so spaces and other shell characters in it are passed as
    // one argument.
    shell("import -window root '" + png.string() + "' 2>/dev/null");
    return std::filesystem::exists(png);
}

}  // namespace kl8::test
