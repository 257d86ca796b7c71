#pragma once
// The main window on wxWidgets: 标签1, 日期框1, 按钮1, 标签3 and 标签2 at their client positions
// (window/window_layout.h) in a fixed-size frame, centred on the screen. A shell: it draws, and
// hands the created handler, 按钮1 and the close to the session (window/window_session.h), which
// decides what happens.
//
// UI thread only, except where a comment says otherwise.

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <filesystem>
#include <memory>
#include <string>

#include "window/window_session.h"
#include "window/wx/window_date_box.h"

namespace kl8 {

// Where the workers hand their reports to the UI thread. The frame clears it when it goes, so
// a report that comes later is dropped instead of reaching a destroyed window.
struct FrameLink;

class MainFrame : public wxFrame, private WindowShell {
   public:
    // record_path: the record file to open, beside the executable in the program; site_host:
    // the draw-list site's host every harvest of this window fetches from. data_home_note: the
    // file is in the user's data directory (an installed program), which the note then names
    // instead of the current directory; the finish notice adds the file's full path.
    // settings: the rest of the settings (harvest/settings.h).
    MainFrame(const std::filesystem::path& record_path, Text site_host, bool data_home_note = false,
              WindowSettings settings = {});
    ~MainFrame() override;

    const WindowSession& session() const { return *session_; }

    // The controls, by their given names.
    wxStaticText* 标签1 = nullptr;
    DateBox* 日期框1 = nullptr;
    wxButton* 按钮1 = nullptr;
    wxStaticText* 标签3 = nullptr;
    wxStaticText* 标签2 = nullptr;

   private:
    void on_close(wxCloseEvent& event);
    void on_size(wxSizeEvent& event);
    void centre_on_screen();

    // WindowShell
    void show_notice(const std::string& text, std::function<void()> on_closed) override;
    void show_progress(const std::string& text) override;
    void enable_start(bool enabled) override;
    void hide() override;
    void destroy() override;

    std::shared_ptr<FrameLink> link_;
    // Times the outer size was put right after the window manager's decorations came in.
    int size_fixes_ = 0;
    // Stops a harvest still running when the frame goes.
    std::unique_ptr<WindowSession> session_;
};

}  // namespace kl8
