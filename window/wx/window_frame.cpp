#include "window/wx/window_frame.h"

#include <wx/display.h>
#include <wx/panel.h>
#include <wx/settings.h>

#include <mutex>
#include <string>
#include <utility>

#include "foundation/gbk_literals.h"
#include "window/window_date_text.h"
#include "window/window_layout.h"
#include "window/wx/icon.h"
#include "window/wx/window_notice.h"
#include "window/wx/window_text.h"

namespace kl8 {

struct FrameLink {
    std::mutex mutex;
    MainFrame* frame = nullptr;

    // Any thread: runs action on the UI thread, unless the frame is gone by then.
    template <typename Action>
    void post(Action action) {
        std::lock_guard lock(mutex);
        if (frame)
            frame->CallAfter([target = frame, action = std::move(action)] { action(*target); });
    }
};

namespace {

// A one-line label in the box (left, top, width, height), its text centred vertically: a
// label of wx takes its own height, so it is placed in the middle of the box.
wxStaticText* box_label(wxWindow* parent, const wxString& name, const wxString& text,
                        const ControlBox& box) {
    const auto [left, top, width, height] = box;
    auto* label = new wxStaticText(parent, wxID_ANY, text, wxPoint(left, top), wxSize(width, -1),
                                   wxST_NO_AUTORESIZE | wxALIGN_LEFT, name);
    // The height of one line of this font, whatever the caption (标签3 starts empty).
    const int line = label->GetTextExtent(wxString::FromUTF8("国")).y;
    label->SetSize(left, top + (height - line) / 2, width, line);
    label->SetForegroundColour(*wxBLACK);
    return label;
}

}  // namespace

MainFrame::MainFrame(const std::filesystem::path& record_path, Text site_host, bool data_home_note,
                     WindowSettings settings)
    : wxFrame(nullptr, wxID_ANY, ui_text(Text(gbk::WINDOW_TITLE)), wxDefaultPosition,
              wxSize(MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT),
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      link_(std::make_shared<FrameLink>()) {
    link_->frame = this;
    session_ = std::make_unique<WindowSession>(
        static_cast<WindowShell&>(*this),
        [link = link_](std::function<void()> action) {
            link->post([action = std::move(action)](MainFrame&) { action(); });
        },
        record_path, std::move(site_host), data_home_note);
    session_->use_settings(std::move(settings));
    SetIcon(make_window_icon());
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    auto* face = new wxPanel(this, wxID_ANY);
    face->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    // 9 points, the size of the system's dialog font that the layout's boxes were made for;
    // the usual 10 points of GTK would not fit "从那天开始导出：" into 标签1's 104 pixels.
    face->SetFont(wxFontInfo(9));

    标签1 =
        box_label(face, wxString::FromUTF8("标签1"), ui_text(Text(gbk::LABEL1_TEXT)), LABEL1_BOX);
    日期框1 = new DateBox(face, wxID_ANY, initial_date_box_day(),
                          wxPoint(DATE_BOX_BOX.left, DATE_BOX_BOX.top),
                          wxSize(DATE_BOX_BOX.width, DATE_BOX_BOX.height));
    日期框1->SetName(wxString::FromUTF8("日期框1"));
    按钮1 = new wxButton(face, wxID_ANY, ui_text(Text(gbk::BUTTON1_TEXT)),
                         wxPoint(BUTTON1_BOX.left, BUTTON1_BOX.top),
                         wxSize(BUTTON1_BOX.width, BUTTON1_BOX.height), 0, wxDefaultValidator,
                         wxString::FromUTF8("按钮1"));
    标签3 = box_label(face, wxString::FromUTF8("标签3"), wxEmptyString, LABEL3_BOX);
    标签2 = new wxStaticText(face, wxID_ANY, ui_text(session_->record_note()),
                             wxPoint(LABEL2_BOX.left, LABEL2_BOX.top),
                             wxSize(LABEL2_BOX.width, LABEL2_BOX.height),
                             wxST_NO_AUTORESIZE | wxALIGN_LEFT, wxString::FromUTF8("标签2"));
    标签2->SetForegroundColour(wxColour(255, 0, 0));
    标签2->Wrap(LABEL2_BOX.width);
    if (const std::string tooltip = session_->record_note_tooltip(); !tooltip.empty())
        标签2->SetToolTip(wxString::FromUTF8(tooltip));

    // Fixed: the outer size is the only size (no resize border, no maximise box).
    SetSizeHints(GetSize(), GetSize());
    centre_on_screen();
    Bind(wxEVT_SIZE, &MainFrame::on_size, this);

    按钮1->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { session_->start(日期框1->value()); });
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::on_close, this);
    session_->open();
    // After the window is up, so that the notes have it to sit on.
    CallAfter([this] { session_->show_startup_notes(); });
}

MainFrame::~MainFrame() {
    {
        std::lock_guard lock(link_->mutex);
        link_->frame = nullptr;
    }
}

void MainFrame::centre_on_screen() {
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect screen =
        wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetGeometry();
    Move(screen.x + (screen.width - MAIN_WINDOW_WIDTH) / 2,
         screen.y + (screen.height - MAIN_WINDOW_HEIGHT) / 2);
}

void MainFrame::on_size(wxSizeEvent& event) {
    event.Skip();
    // wxGTK learns the size of the window manager's frame only once the window is mapped, and
    // then keeps the client size it had guessed, which changes the outer size (and the window
    // manager may have placed it anew). Put both right, a few times at most: a window manager
    // that insists on another size wins.
    const wxSize outer(MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT);
    if (GetSize() == outer || size_fixes_ >= 3) return;
    ++size_fixes_;
    CallAfter([this, outer] {
        SetSizeHints(outer, outer);
        SetSize(outer);
        centre_on_screen();
    });
}

void MainFrame::show_notice(const std::string& text, std::function<void()> on_closed) {
    new NoticeDialog(this, ui_text(Text(gbk::FINISH_CAPTION)), ui_text(text), std::move(on_closed));
}

void MainFrame::show_progress(const std::string& text) { 标签3->SetLabel(ui_text(text)); }

void MainFrame::enable_start(bool enabled) { 按钮1->Enable(enabled); }

void MainFrame::hide() { Hide(); }

void MainFrame::destroy() { Destroy(); }

void MainFrame::on_close(wxCloseEvent& event) {
    switch (session_->close(event.CanVeto())) {
        case WindowSession::CloseStep::refuse:
            if (event.CanVeto()) event.Veto();
            break;
        case WindowSession::CloseStep::destroy:
            Destroy();
            break;
        case WindowSession::CloseStep::wait:
            event.Veto();
            break;
    }
}

}  // namespace kl8
