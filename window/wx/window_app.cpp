#include "window/window_app.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>

#include "record/record_file.h"
#include "web/fetch.h"
#include "window/wx/window_fatal.h"
#include "window/wx/window_frame.h"

namespace kl8 {
namespace {

// wx's own checks go to standard error: a dialog of wx's would block the window (and a run
// without anyone at the screen).
void report_wx_assertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                         const wxString& message) {
    std::fprintf(stderr, "kl8-export: wx assertion %s failed in %s (%s:%d): %s\n",
                 static_cast<const char*>(cond.utf8_str()),
                 static_cast<const char*>(func.utf8_str()),
                 static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(message.utf8_str()));
}

// Keeps what wx logs before the window exists. wx's own target would show it in a message
// box, and without a display that box is what aborts the process (GTK cannot create it).
class StartupLog : public wxLog {
   protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString&) override {}
};

bool window_started = false;

class WindowApp : public wxApp {
   public:
    bool OnInit() override {
        window_started = true;
        // From here on wx's messages go to standard error, as its assertions do.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        install_window_fatal_reporter();
        WindowStart start = window_start();
        auto* frame = new MainFrame(start.record_path, start.site_host, start.data_home_note,
                                    std::move(start.settings));
        frame->Show();
        return true;
    }

    int OnExit() override {
        // The window is gone, and a harvest still running (the window was destroyed by force)
        // was stopped with it.
        set_fatal_reporter({});
        return wxApp::OnExit();
    }
};

}  // namespace

int run_window(int argc, char** argv) {
    web_global_init();
    wxSetAssertHandler(report_wx_assertion);
    wxApp::SetInstance(new WindowApp);
    delete wxLog::SetActiveTarget(new StartupLog);
    const int code = wxEntry(argc, argv);
    if (!window_started) {
        std::fputs(
            "kl8-export: no display to open the window on (DISPLAY is not set or cannot be "
            "reached); without a window, run for example: kl8-export --from 2010-09-03 (see "
            "--help)\n",
            stderr);
        return 2;
    }
    return code;
}

}  // namespace kl8
