#pragma once
// What the main window does, whatever toolkit draws it: the shells (window/wx, window/win32)
// draw the controls and hand their events here, and the session tells them what to show.
//
// - open(), the window's created handler: opens the record file and keeps it for the harvests,
//   checks the site's address and that a regular-expression engine can be made. What cannot
//   work is kept as notes, which show_startup_notes() shows once the window is up; the window
//   works on, and 开始 makes no request while it still cannot work.
// - start(day), 开始: a harvest from day to tomorrow from the site, through the proxy the
//   environment names; one at a time. It runs only with a usable site address, an engine (the
//   check is made again when it failed before) and an open record file (opened again when it
//   could not be at start, say because another program held it); otherwise 开始 shows why and
//   makes no request, so that a harvest never fetches pages it cannot read or write. 开始 is
//   disabled while it runs and until its finish notice is closed. Its progress reaches 标签3
//   through the UI thread.
// - A record file that cannot be made beside the program (a folder such as Program Files, or a
//   zip archive opened in Explorer, which the program cannot write) is said with the folder and
//   what to do: move the program into a folder of the user's own.
// - close(): closing the window during a harvest hides it and stops the chain off the UI thread
//   (the request in flight is cancelled, the running worker finishes its whole lines); the
//   window is destroyed once the chain is over.
//
// Texts given to the shell are UTF-8, lines separated by "\r\n".
// Threads: UI thread only; the harvest's workers reach the session through the shell's post.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/datetime.h"
#include "foundation/text.h"
#include "harvest/harvest_runner.h"

namespace kl8 {

class RecordFile;

// The shell's side, called on the UI thread.
class WindowShell {
   public:
    virtual ~WindowShell() = default;
    // A notice captioned "信息：" that leaves the main window usable. on_closed, when given,
    // runs on the UI thread once the user closed the notice (not when it goes with the window).
    virtual void show_notice(const std::string& text, std::function<void()> on_closed) = 0;
    // 标签3's caption.
    virtual void show_progress(const std::string& text) = 0;
    virtual void enable_start(bool enabled) = 0;
    virtual void hide() = 0;
    virtual void destroy() = 0;
};

// Any thread: runs action on the UI thread later, unless the window is gone by then (the action
// is then dropped). The session's actions touch the session: the shell drops them once its
// window, which holds the session, is gone.
using UiPost = std::function<void(std::function<void()> action)>;

// Whether a regular-expression engine can be made: empty when it can, else the reason in
// English (as regex_engine_check, pattern/regex_engine.h).
using EngineCheck = std::function<std::string()>;

// What the settings (harvest/settings.h) give the window beyond the record file and the site.
struct WindowSettings {
    // The first value that cannot be used (a bad line of the settings file, a bad KL8_SITE or
    // proxy variable), naming where it came from: said at start, and 开始 makes no request
    // while it stands. Empty when all can be used.
    std::string problem;
    // The proxy every harvest goes through, in the transfer layer's form ("" for a direct
    // connection); nullopt: the environment's proxy variables decide.
    std::optional<std::string> proxy;
    // The settings file the finish notice names (made when missing) when a harvest could not
    // reach the site; empty for none.
    std::filesystem::path file;
};

// The window's start from the settings of this process: the record file (in the settings
// file's folder when it names one, else the program's default place), the site and the rest.
struct WindowStart {
    std::filesystem::path record_path;
    Text site_host;
    bool data_home_note = false;  // the record file is not beside the program
    WindowSettings settings;
};
WindowStart window_start();

class WindowSession {
   public:
    // record_path: the record file to open, the program's default place (beside the program,
    // or in the user's data directory); site_host: the draw-list site's host every harvest
    // fetches from. data_home_note: the file is in the user's data directory (an installed
    // program), which the note then names instead of the current directory; the finish notice
    // adds the file's full path. engine_check: regex_engine_check when not given.
    WindowSession(WindowShell& shell, UiPost post, std::filesystem::path record_path,
                  Text site_host, bool data_home_note = false, EngineCheck engine_check = {});
    // Stops a harvest still running and waits for it.
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // The settings beyond the site; before open().
    void use_settings(WindowSettings settings) { settings_ = std::move(settings); }

    // The created handler.
    void open();
    // Shows the notes open() kept, once; none after a close.
    void show_startup_notes();
    // 开始 with the date box's day.
    void start(DateTime day);

    enum class CloseStep {
        refuse,   // a close is already under way: keep the window
        destroy,  // nothing runs (any more): destroy the window now
        wait,     // hidden; the session destroys it (shell.destroy) when the harvest has stopped
    };
    // The window's close. can_wait: the close may be put off (false: the harvest is stopped
    // here, on the UI thread, before the window goes).
    CloseStep close(bool can_wait = true);
    bool closing() const { return closing_; }
    // A harvest of this window runs.
    bool harvesting() const;

    // 标签2's text: the note saying where the record file is.
    std::string record_note() const;
    // The record file's full path for 标签2's tooltip: empty when it is beside the program.
    std::string record_note_tooltip() const;

   private:
    HarvestFrontEnd front_end();
    void finished(const HarvestSummary& summary);
    // Why the record file could not be opened: at start (open), or at 开始, which then makes
    // no request.
    std::string record_file_note(bool at_start) const;

    WindowShell& shell_;
    UiPost post_;
    std::filesystem::path record_path_;
    Text site_host_;
    bool data_home_note_;
    EngineCheck engine_check_;
    WindowSettings settings_;
    // The engine check's answer (empty: an engine can be made); nothing before the first.
    std::optional<std::string> engine_problem_;
    std::shared_ptr<RecordFile> record_file_;
    // The window's one harvest. After the record file: stopped, if still running, and gone
    // before the file is let go.
    Harvest harvest_;
    std::vector<std::string> startup_notes_;
    bool closing_ = false;
    // Waits for the stopped harvest off the UI thread, so that the UI keeps serving the
    // workers (a fatal report on a worker needs it) while the chain winds down.
    std::thread stopper_;
};

}  // namespace kl8
