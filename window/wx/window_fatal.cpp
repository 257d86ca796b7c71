/*
 * Installs the window's reporter for fatal errors, which shows the report in a modal error box. A
 * report raised on the UI thread, or raised while no application exists, is shown straight away. A
 * report from another thread is handed to the UI thread, and that thread blocks until the box is
 * closed.
 */
#include "window/wx/window_fatal.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <condition_variable>
#include <mutex>

#include "foundation/gbk_literals.h"
#include "window/wx/window_text.h"

namespace kl8 {
namespace {

void show_fatal_box(const Text& report) {
    wxMessageDialog box(nullptr, ui_text(report), ui_text(Text(gbk::FATAL_CAPTION)),
                        wxOK | wxICON_ERROR | wxCENTRE);
    box.ShowModal();
}

}  // namespace

void install_window_fatal_reporter() {
    set_fatal_reporter([](const Text& report) {
        if (wxThread::IsMain() || !wxTheApp) {
            show_fatal_box(report);
            return;
        }
        struct Shown {
            std::mutex mutex;
            std::condition_variable closed_cv;
            bool closed = false;
        };
        // The flag is shared so that it stays alive for as long as either the posted call or the
        // waiting thread holds it.
        auto shown = std::make_shared<Shown>();
        wxTheApp->CallAfter([report, shown] {
            show_fatal_box(report);
            {
                std::lock_guard lock(shown->mutex);
                shown->closed = true;
            }
            shown->closed_cv.notify_all();
        });
        std::unique_lock lock(shown->mutex);
        // The predicate keeps the thread waiting through spurious wakeups, and lets it return at
        // once when the box closed before the wait began.
        shown->closed_cv.wait(lock, [&] { return shown->closed; });
    });
}

}  // namespace kl8
