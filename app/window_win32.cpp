// The main window on Windows: plain Win32 and the common controls (comctl32 version 6 through
// the program's manifest), no toolkit. The Linux window (window_app.cpp, wxWidgets) behaves
// the same; this file is its counterpart in the platform's own terms.
//
// Threads: the UI thread owns the window and its controls. Workers report through
// PostMessageW with a copy of their payload, which the UI thread takes over and frees; once
// the window is gone nothing more is posted (WindowLink).

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
// clang-format on

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/site_host.h"
#include "app/window_app.h"
#include "app/window_date_text.h"
#include "app/window_layout.h"
#include "foundation/codepage.h"
#include "foundation/fatal.h"
#include "foundation/gbk_literals.h"
#include "foundation/wide_text_win32.h"
#include "harvest/harvest_runner.h"
#include "harvest/record_file.h"
#include "web/fetch.h"
#include "web/proxy_choice.h"
#include "web/site_address.h"

namespace kl8 {
namespace {

// Messages from the workers (and the stopper) to the UI thread. lParam owns the payload.
constexpr UINT PROGRESS_MESSAGE = WM_APP + 1;  // std::wstring*: 标签3's new caption
constexpr UINT FINISHED_MESSAGE = WM_APP + 2;  // HarvestSummary*
constexpr UINT NOTES_MESSAGE = WM_APP + 3;     // the start-up notes, after the window shows
constexpr UINT STOPPED_MESSAGE = WM_APP + 4;   // the stopped harvest is over: destroy

// A text of the system (code page 936) as the W functions take it; "\r\n" stays.
std::wstring wide(const Text& gbk) { return widen_utf8(text_to_utf8(gbk)); }

// Where the workers post their reports. The window clears it in WM_DESTROY, so that a report
// that comes later is dropped (and freed) instead of going to a window that is gone.
struct WindowLink {
    std::mutex mutex;
    HWND window = nullptr;

    // Any thread. Ownership of payload passes to the UI thread when the post succeeds.
    template <typename Payload>
    void post(UINT message, std::unique_ptr<Payload> payload) {
        std::lock_guard lock(mutex);
        if (window != nullptr &&
            PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(payload.get()))) {
            payload.release();
        }
    }
    void post(UINT message) {
        std::lock_guard lock(mutex);
        if (window != nullptr) PostMessageW(window, message, 0, 0);
    }
};

// The window's texts, converted once.
struct WindowTexts {
    std::wstring title = wide(Text(gbk::WINDOW_TITLE));
    std::wstring label1 = wide(Text(gbk::LABEL1_TEXT));
    std::wstring button1 = wide(Text(gbk::BUTTON1_TEXT));
    std::wstring label2 = wide(Text(gbk::LABEL2_TEXT));
    std::wstring notice_caption = wide(Text(gbk::FINISH_CAPTION));
    std::wstring fatal_caption = wide(Text(gbk::FATAL_CAPTION));
};

const WindowTexts& texts() {
    static const WindowTexts all;
    return all;
}

// Dots per inch of a window: GetDpiForWindow where the system has it (Windows 10 1607 on),
// else the screen's.
UINT dpi_of(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get_dpi_for_window =
        reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (window != nullptr && get_dpi_for_window != nullptr) {
        if (const UINT dpi = get_dpi_for_window(window); dpi != 0) return dpi;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

int scaled(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), 96); }

// A system metric at dpi: GetSystemMetricsForDpi where the system has it, else the system
// density's value scaled.
int metric(int index, UINT dpi) {
    using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
    static const auto for_dpi = reinterpret_cast<GetSystemMetricsForDpiFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    if (for_dpi != nullptr) return for_dpi(index, dpi);
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi),
                  static_cast<int>(dpi_of(nullptr)));
}

// The main window's outer rectangle at dpi, centred on the primary screen: left = (screen width
// - width) / 2, top likewise, in integer division.
RECT centred_rect(UINT dpi) {
    const int width = scaled(MAIN_WINDOW_WIDTH, dpi);
    const int height = scaled(MAIN_WINDOW_HEIGHT, dpi);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    return RECT{left, top, left + width, top + height};
}

// The message box of the window's notices: an OK button, no icon, no owner, so that the main
// window stays usable while it is open.
void show_notice(const std::wstring& text) {
    MessageBoxW(nullptr, text.c_str(), texts().notice_caption.c_str(), MB_OK | MB_SETFOREGROUND);
}

// The site's address as a notice, or empty when it is usable.
std::wstring site_problem_note(const Text& site_host) {
    const std::string problem = site_address_problem(site_host.view(), "");
    if (problem.empty()) return {};
    return wide(Text(gbk::BAD_SITE_NOTE)) + L"\r\n" + widen_utf8(problem);
}

class MainWindow {
   public:
    MainWindow(std::filesystem::path record_path, Text site_host)
        : link_(std::make_shared<WindowLink>()),
          record_path_(std::move(record_path)),
          site_host_(std::move(site_host)) {}
    ~MainWindow() {
        if (font_ != nullptr) DeleteObject(font_);
        if (date_box_font_ != nullptr) DeleteObject(date_box_font_);
    }

    // Registers the class, creates the window with its controls, centred, and shows it.
    bool create(HINSTANCE instance, int show);
    // After the message loop: waits for a stopper still at work.
    void wind_down() {
        if (stopper_.joinable()) stopper_.join();
    }
    // A harvest still running (the window was destroyed by force) ends here.
    void stop_harvest() { harvest_.stop(); }
    HWND window() const { return window_; }

   private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void on_created();
    void lay_out();
    void fit_date_box_font(LOGFONTW face);
    void on_start();
    void on_close();
    void on_finished(const HarvestSummary& summary);
    HarvestFrontEnd front_end();
    DateTime date_box_value() const;

    std::shared_ptr<WindowLink> link_;
    std::filesystem::path record_path_;
    Text site_host_;
    std::shared_ptr<RecordFile> record_file_;
    std::vector<std::wstring> startup_notes_;
    HWND window_ = nullptr;
    HWND 标签1 = nullptr;
    HWND 日期框1 = nullptr;
    HWND 按钮1 = nullptr;
    HWND 标签3 = nullptr;
    HWND 标签2 = nullptr;
    HFONT font_ = nullptr;
    HFONT date_box_font_ = nullptr;  // when the date box needs a smaller one
    UINT dpi_ = 96;
    bool closing_ = false;
    Harvest harvest_;
    // Waits for a stopped harvest off the UI thread, so that the UI keeps serving the workers
    // (a fatal report's message box) while the chain winds down.
    std::thread stopper_;
};

bool MainWindow::create(HINSTANCE instance, int show) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(MAIN_ICON_ID), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(MAIN_ICON_ID),
                                                         IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                         GetSystemMetrics(SM_CYSMICON), 0));
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = MAIN_WINDOW_CLASS;
    if (RegisterClassExW(&window_class) == 0) return false;

    // Fixed border, a system menu with Close, a minimize button and no maximize button.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    const UINT system_dpi = dpi_of(nullptr);
    const RECT outer = centred_rect(system_dpi);
    window_ = CreateWindowExW(0, MAIN_WINDOW_CLASS, texts().title.c_str(), style, outer.left,
                              outer.top, outer.right - outer.left, outer.bottom - outer.top,
                              nullptr, nullptr, instance, this);
    if (window_ == nullptr) return false;
    // A monitor of another density than the system's: the window takes that monitor's scale.
    if (dpi_ != system_dpi) {
        const RECT rect = centred_rect(dpi_);
        SetWindowPos(window_, nullptr, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
        lay_out();
    }
    ShowWindow(window_, show);
    UpdateWindow(window_);
    PostMessageW(window_, NOTES_MESSAGE, 0, 0);
    return true;
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            on_created();
            return 0;
        case WM_CTLCOLORSTATIC: {
            // The note in red, the labels in black, all on the button face.
            HDC dc = reinterpret_cast<HDC>(wparam);
            const HWND control = reinterpret_cast<HWND>(lparam);
            SetTextColor(dc, control == 标签2 ? RGB(255, 0, 0) : RGB(0, 0, 0));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == BUTTON1_ID && HIWORD(wparam) == BN_CLICKED) on_start();
            return 0;
        case PROGRESS_MESSAGE: {
            std::unique_ptr<std::wstring> caption(reinterpret_cast<std::wstring*>(lparam));
            SetWindowTextW(标签3, caption->c_str());
            return 0;
        }
        case FINISHED_MESSAGE: {
            std::unique_ptr<HarvestSummary> summary(reinterpret_cast<HarvestSummary*>(lparam));
            on_finished(*summary);
            return 0;
        }
        case NOTES_MESSAGE: {
            std::vector<std::wstring> notes = std::move(startup_notes_);
            startup_notes_.clear();
            for (const std::wstring& note : notes) {
                if (!closing_) show_notice(note);
            }
            return 0;
        }
        case STOPPED_MESSAGE:
            DestroyWindow(window_);
            return 0;
        case WM_DPICHANGED: {
            // The system's suggested rectangle keeps the window where the user put it.
            dpi_ = HIWORD(wparam);
            const RECT* rect = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window_, nullptr, rect->left, rect->top, rect->right - rect->left,
                         rect->bottom - rect->top, SWP_NOZORDER | SWP_NOACTIVATE);
            lay_out();
            return 0;
        }
        case WM_CLOSE:
            on_close();
            return 0;
        case WM_DESTROY: {
            {
                std::lock_guard lock(link_->mutex);
                link_->window = nullptr;
            }
            // Nothing is posted from here on; what was posted and not yet delivered is freed.
            MSG pending;
            while (PeekMessageW(&pending, window_, PROGRESS_MESSAGE, FINISHED_MESSAGE, PM_REMOVE)) {
                if (pending.message == PROGRESS_MESSAGE)
                    delete reinterpret_cast<std::wstring*>(pending.lParam);
                else
                    delete reinterpret_cast<HarvestSummary*>(pending.lParam);
            }
            PostQuitMessage(0);
            return 0;
        }
        default:
            return DefWindowProcW(window_, message, wparam, lparam);
    }
}

void MainWindow::on_created() {
    dpi_ = dpi_of(window_);
    const HINSTANCE instance =
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window_, GWLP_HINSTANCE));
    auto child = [&](DWORD ex_style, const wchar_t* window_class, const std::wstring& text,
                     DWORD style, int id) {
        return CreateWindowExW(
            ex_style, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
            window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    // One line, left-aligned, centred vertically (SS_CENTERIMAGE); the note wraps.
    标签1 = child(0, WC_STATICW, texts().label1, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, LABEL1_ID);
    日期框1 = child(WS_EX_CLIENTEDGE, DATETIMEPICK_CLASSW, L"", WS_TABSTOP | DTS_LONGDATEFORMAT,
                    DATE_BOX_ID);
    按钮1 = child(0, WC_BUTTONW, texts().button1, WS_TABSTOP | BS_PUSHBUTTON, BUTTON1_ID);
    标签3 = child(0, WC_STATICW, L"", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, LABEL3_ID);
    标签2 = child(0, WC_STATICW, texts().label2, SS_LEFT | SS_NOPREFIX, LABEL2_ID);

    // The long date as "2010年9月3日" on every locale, starting at 2010-09-03 00:00:00.
    SendMessageW(日期框1, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(DATE_BOX_FORMAT));
    const DateTime first = initial_date_box_day();
    SYSTEMTIME start{};
    start.wYear = static_cast<WORD>(year_of(first));
    start.wMonth = static_cast<WORD>(month_of(first));
    start.wDay = static_cast<WORD>(day_of(first));
    SendMessageW(日期框1, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
    lay_out();

    // The created handler: the record file, kept for the harvests. What cannot work is said
    // once the window shows (NOTES_MESSAGE), and the window works on.
    record_file_ = RecordFile::open(record_path_);
    if (!record_file_->is_open()) {
        startup_notes_.push_back(wide(Text(gbk::NO_RECORD_FILE_NOTE)) + L"\r\n" +
                                 widen_utf8(record_file_->error()));
    }
    if (std::wstring note = site_problem_note(site_host_); !note.empty())
        startup_notes_.push_back(std::move(note));
    std::lock_guard lock(link_->mutex);
    link_->window = window_;
}

// The controls at their client positions, and the font, for the window's density.
void MainWindow::lay_out() {
    // 9 points of the system's message font: the size the layout's boxes were made for.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW face{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        face = metrics.lfMessageFont;
    face.lfHeight = -MulDiv(9, static_cast<int>(dpi_), 72);
    face.lfWidth = 0;
    HFONT font = CreateFontIndirectW(&face);
    const struct {
        HWND control;
        ControlBox box;
    } placed[] = {{标签1, LABEL1_BOX},
                  {日期框1, DATE_BOX_BOX},
                  {按钮1, BUTTON1_BOX},
                  {标签3, LABEL3_BOX},
                  {标签2, LABEL2_BOX}};
    for (const auto& [control, box] : placed) {
        SetWindowPos(control, nullptr, scaled(box.left, dpi_), scaled(box.top, dpi_),
                     scaled(box.width, dpi_), scaled(box.height, dpi_),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
    fit_date_box_font(face);
}

// The date box shows the whole long date of every day: its widest text ("2222年22月22日": a
// picker may give each field the width of its widest value, and 2 is among the widest digits)
// must fit between the box's sunken edges, a 2-pixel margin and the drop-down button. Where it
// does not at 9 points, the box's font steps down a pixel at a time, to 8 points at most.
void MainWindow::fit_date_box_font(LOGFONTW face) {
    const int room = scaled(DATE_BOX_BOX.width, dpi_) - 2 * metric(SM_CXEDGE, dpi_) -
                     scaled(2, dpi_) - metric(SM_CXVSCROLL, dpi_);
    const std::wstring widest = L"2222\u5E7422\u670822\u65E5";
    const int smallest = -MulDiv(8, static_cast<int>(dpi_), 72);
    HDC dc = GetDC(日期框1);
    for (;;) {
        HFONT font = CreateFontIndirectW(&face);
        const HGDIOBJ before = SelectObject(dc, font);
        SIZE extent{};
        GetTextExtentPoint32W(dc, widest.c_str(), static_cast<int>(widest.size()), &extent);
        SelectObject(dc, before);
        if (extent.cx <= room || face.lfHeight >= smallest) {
            SendMessageW(日期框1, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
            if (date_box_font_ != nullptr) DeleteObject(date_box_font_);
            date_box_font_ = font;
            break;
        }
        DeleteObject(font);
        ++face.lfHeight;  // heights are negative: one pixel smaller
    }
    ReleaseDC(日期框1, dc);
}

DateTime MainWindow::date_box_value() const {
    SYSTEMTIME picked{};
    if (SendMessageW(日期框1, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&picked)) != GDT_VALID)
        return initial_date_box_day();
    // Only the date fields: the box holds whole days.
    return make_datetime(picked.wYear, picked.wMonth, picked.wDay);
}

HarvestFrontEnd MainWindow::front_end() {
    HarvestFrontEnd front;
    // Both run on the worker threads: they only post copies to the UI thread.
    front.show_progress = [link = link_](const Text& progress) {
        link->post(PROGRESS_MESSAGE, std::make_unique<std::wstring>(wide(progress)));
    };
    front.finished = [link = link_](const HarvestSummary& summary) {
        link->post(FINISHED_MESSAGE, std::make_unique<HarvestSummary>(summary));
    };
    return front;
}

void MainWindow::on_start() {
    if (closing_) return;
    if (const std::wstring note = site_problem_note(site_host_); !note.empty()) {
        // No request goes to an address that cannot work.
        show_notice(note);
        return;
    }
    HarvestSettings settings;
    settings.record_file = record_file_;
    settings.site_host = site_host_;
    // The window has no --proxy: the environment's proxy variables decide.
    settings.proxy = Text(environment_proxy(site_host_.view()));
    settings.start_day = date_box_value();
    switch (harvest_.start(settings, front_end())) {
        case StartResult::started:
            // Disabled until the finish notice is closed; the focus goes back to the date box
            // rather than nowhere.
            SetFocus(日期框1);
            EnableWindow(按钮1, FALSE);
            break;
        case StartResult::start_after_end:
            show_notice(wide(Text(gbk::START_AFTER_END_NOTE)));
            break;
        case StartResult::already_running:
            // The button is disabled while a harvest runs; a click queued before that is
            // dropped.
            break;
    }
}

void MainWindow::on_finished(const HarvestSummary& summary) {
    if (closing_) return;
    // The box's own loop keeps the main window working while it is open.
    show_notice(wide(finish_notice_text(summary)));
    if (!closing_) EnableWindow(按钮1, TRUE);
}

void MainWindow::on_close() {
    if (closing_) return;
    closing_ = true;
    if (!harvest_.running()) {
        DestroyWindow(window_);
        return;
    }
    // Stop the chain: the request in flight is cancelled, the running worker finishes its
    // whole lines. The window goes away at once and is destroyed when the chain is over.
    ShowWindow(window_, SW_HIDE);
    stopper_ = std::thread([link = link_, harvest = &harvest_] {
        harvest->stop();
        link->post(STOPPED_MESSAGE);
    });
}

void set_run_directory_current() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return;
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return;
    path.resize(slash + 1);
    SetCurrentDirectoryW(path.c_str());
}

}  // namespace

int run_window(int, char**) {
    web_global_init();
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                       ICC_DATE_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&classes);
    const bool ole = SUCCEEDED(OleInitialize(nullptr));
    set_run_directory_current();
    // A fatal report in a message box titled "错误", from whichever thread raised it.
    set_fatal_reporter([](const Text& report) {
        MessageBoxW(nullptr, wide(report).c_str(), texts().fatal_caption.c_str(),
                    MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    });

    int code = 0;
    {
        MainWindow main_window(default_record_path(), site_host_from_environment());
        if (!main_window.create(GetModuleHandleW(nullptr), SW_SHOWNORMAL)) {
            MessageBoxW(nullptr, L"kl8-export: the window could not be created",
                        texts().fatal_caption.c_str(), MB_OK | MB_ICONERROR);
            code = 2;
        } else {
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                // Tab and Shift+Tab move between the date box and the button.
                if (IsWindow(main_window.window()) &&
                    IsDialogMessageW(main_window.window(), &message)) {
                    continue;
                }
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            code = static_cast<int>(message.wParam);
        }
        main_window.wind_down();
        // The window is gone; a harvest still running ends here, and lets go of the record
        // file, before the window's own reference goes with it.
        main_window.stop_harvest();
    }
    set_fatal_reporter({});
    if (ole) OleUninitialize();
    return code;
}

}  // namespace kl8
