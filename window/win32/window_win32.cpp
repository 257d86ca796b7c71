// The main window on Windows: plain Win32 and the common controls (comctl32 version 6 through
// the program's manifest), no toolkit. A shell, as the Linux one (window/wx): it draws and
// hands the created handler, 开始 and the close to the session (window/window_session.h).
//
// Threads: the UI thread owns the window and its controls. Workers reach it through
// PostMessageW with an action on the heap, which the UI thread takes over and frees; once the
// window is gone nothing more is posted (WindowLink).

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/codepage.h"
#include "foundation/fatal.h"
#include "foundation/gbk_literals.h"
#include "foundation/wide_text_win32.h"
#include "record/record_file.h"
#include "record/record_home.h"
#include "web/fetch.h"
#include "window/window_app.h"
#include "window/window_date_text.h"
#include "window/window_layout.h"
#include "window/window_session.h"

namespace kl8 {
namespace {

// Messages to the UI thread.
constexpr UINT ACTION_MESSAGE = WM_APP + 1;  // lParam owns a std::function<void()> to run
constexpr UINT NOTES_MESSAGE = WM_APP + 3;   // the start-up notes, after the window shows

// A text of the system (code page 936) as the W functions take it; "\r\n" stays.
std::wstring wide(const Text& gbk) { return widen_utf8(text_to_utf8(gbk)); }

// Where the workers post their reports. The window clears it in WM_DESTROY, so that a report
// that comes later is dropped (and freed) instead of going to a window that is gone.
struct WindowLink {
    std::mutex mutex;
    HWND window = nullptr;

    // Any thread. Ownership of the action passes to the UI thread when the post succeeds.
    void post(std::function<void()> action) {
        auto payload = std::make_unique<std::function<void()>>(std::move(action));
        std::lock_guard lock(mutex);
        if (window != nullptr &&
            PostMessageW(window, ACTION_MESSAGE, 0, reinterpret_cast<LPARAM>(payload.get()))) {
            payload.release();
        }
    }
};

// The window's texts, converted once.
struct WindowTexts {
    std::wstring title = wide(Text(gbk::WINDOW_TITLE));
    std::wstring label1 = wide(Text(gbk::LABEL1_TEXT));
    std::wstring button1 = wide(Text(gbk::BUTTON1_TEXT));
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

// The height of control's text wrapped at width in font, as a static control of style SS_LEFT
// draws it (DrawTextW with DT_WORDBREAK and DT_EXPANDTABS; SS_NOPREFIX: DT_NOPREFIX), and at
// least two of the font's lines (tmHeight), the note's design.
int note_text_height(HWND control, HFONT font, int width) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
    HDC dc = GetDC(control);
    const HGDIOBJ before = SelectObject(dc, font);
    RECT box{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
              DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    return std::max(static_cast<int>(box.bottom - box.top), 2 * static_cast<int>(metrics.tmHeight));
}

// The message box of the window's notices: an OK button, no icon, no owner, so that the main
// window stays usable while it is open.
void show_notice_box(const std::wstring& text) {
    MessageBoxW(nullptr, text.c_str(), texts().notice_caption.c_str(), MB_OK | MB_SETFOREGROUND);
}

class MainWindow : private WindowShell {
   public:
    explicit MainWindow(WindowStart start)
        : link_(std::make_shared<WindowLink>()),
          session_(
              static_cast<WindowShell&>(*this),
              [link = link_](std::function<void()> action) { link->post(std::move(action)); },
              std::move(start.record_path), std::move(start.site_host), start.data_home_note) {
        session_.use_settings(std::move(start.settings));
    }
    ~MainWindow() {
        if (font_ != nullptr) DeleteObject(font_);
        if (date_box_font_ != nullptr) DeleteObject(date_box_font_);
    }

    // Registers the class, creates the window with its controls, centred, and shows it.
    bool create(HINSTANCE instance, int show);
    HWND window() const { return window_; }

   private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void on_created();
    void lay_out(bool centre);
    void fit_date_box_font(LOGFONTW face);
    void fit_note(bool centre);
    void on_close();
    DateTime date_box_value() const;

    // WindowShell
    void show_notice(const std::string& text, std::function<void()> on_closed) override;
    void show_progress(const std::string& text) override;
    void enable_start(bool enabled) override;
    void hide() override;
    void destroy() override;

    std::shared_ptr<WindowLink> link_;
    HWND window_ = nullptr;
    HWND 标签1 = nullptr;
    HWND 日期框1 = nullptr;
    HWND 按钮1 = nullptr;
    HWND 标签3 = nullptr;
    HWND 标签2 = nullptr;
    HFONT font_ = nullptr;
    HFONT date_box_font_ = nullptr;  // when the date box needs a smaller one
    UINT dpi_ = 96;
    // After the link: it posts through it. Stops a harvest still running when the window goes.
    WindowSession session_;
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
        lay_out(true);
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
            if (LOWORD(wparam) == BUTTON1_ID && HIWORD(wparam) == BN_CLICKED)
                session_.start(date_box_value());
            return 0;
        case ACTION_MESSAGE: {
            std::unique_ptr<std::function<void()>> action(
                reinterpret_cast<std::function<void()>*>(lparam));
            (*action)();
            return 0;
        }
        case NOTES_MESSAGE:
            session_.show_startup_notes();
            return 0;
        case WM_DPICHANGED: {
            // The system's suggested rectangle keeps the window where the user put it.
            dpi_ = HIWORD(wparam);
            const RECT* rect = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window_, nullptr, rect->left, rect->top, rect->right - rect->left,
                         rect->bottom - rect->top, SWP_NOZORDER | SWP_NOACTIVATE);
            lay_out(false);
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
            while (PeekMessageW(&pending, window_, ACTION_MESSAGE, ACTION_MESSAGE, PM_REMOVE))
                delete reinterpret_cast<std::function<void()>*>(pending.lParam);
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
    标签2 =
        child(0, WC_STATICW, widen_utf8(session_.record_note()), SS_LEFT | SS_NOPREFIX, LABEL2_ID);

    // The long date as "2010年9月3日" on every locale, starting at 2010-09-03 00:00:00.
    SendMessageW(日期框1, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(DATE_BOX_FORMAT));
    const DateTime first = initial_date_box_day();
    SYSTEMTIME start{};
    start.wYear = static_cast<WORD>(year_of(first));
    start.wMonth = static_cast<WORD>(month_of(first));
    start.wDay = static_cast<WORD>(day_of(first));
    SendMessageW(日期框1, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
    lay_out(true);

    // The created handler. What cannot work is said once the window shows (NOTES_MESSAGE),
    // and the window works on.
    session_.open();
    std::lock_guard lock(link_->mutex);
    link_->window = window_;
}

// The controls at their client positions, and the font, for the window's density. centre: the
// window is where create() put it, centred, and stays centred if the note makes it taller.
void MainWindow::lay_out(bool centre) {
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
    fit_note(centre);
}

// The note's lines all show (two with the system's font): its height is the wrapped text's at
// the note's width in the window's font, at least two lines (note_text_height), and its box at
// least the layout's. The
// layout's client area leaves 35 pixels at 96 dpi below the note's top, made for Wine's 12-pixel
// font; a system font with taller lines (Microsoft YaHei's are about 1.3 times its size) may
// need more, and then the window grows by the difference, its width and its controls' places
// kept.
void MainWindow::fit_note(bool centre) {
    const int top = scaled(LABEL2_BOX.top, dpi_);
    const int width = scaled(LABEL2_BOX.width, dpi_);
    const int needed = note_text_height(标签2, font_, width);
    SetWindowPos(标签2, nullptr, 0, 0, width, std::max(scaled(LABEL2_BOX.height, dpi_), needed),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(window_, &client);
    const int short_by = top + needed - client.bottom;
    if (short_by <= 0) return;
    RECT outer{};
    GetWindowRect(window_, &outer);
    const int height = outer.bottom - outer.top + short_by;
    // Centred as centred_rect centres; else it grows downwards from where it is.
    const int new_top = centre ? (GetSystemMetrics(SM_CYSCREEN) - height) / 2 : outer.top;
    SetWindowPos(window_, nullptr, outer.left, new_top, outer.right - outer.left, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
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

void MainWindow::show_notice(const std::string& text, std::function<void()> on_closed) {
    // The box's own loop keeps the main window working while it is open.
    show_notice_box(widen_utf8(text));
    if (on_closed) on_closed();
}

void MainWindow::show_progress(const std::string& text) {
    SetWindowTextW(标签3, widen_utf8(text).c_str());
}

void MainWindow::enable_start(bool enabled) {
    // Disabled, the focus goes back to the date box rather than nowhere.
    if (!enabled) SetFocus(日期框1);
    EnableWindow(按钮1, enabled ? TRUE : FALSE);
}

void MainWindow::hide() { ShowWindow(window_, SW_HIDE); }

void MainWindow::destroy() { DestroyWindow(window_); }

void MainWindow::on_close() {
    // During a harvest the window goes away at once and is destroyed when the chain is over.
    if (session_.close() == WindowSession::CloseStep::destroy) DestroyWindow(window_);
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
        MainWindow main_window(window_start());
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
        // The window is gone, and with it the session: a harvest still running ends there and
        // lets go of the record file.
    }
    set_fatal_reporter({});
    if (ole) OleUninitialize();
    return code;
}

}  // namespace kl8
