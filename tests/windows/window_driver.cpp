// window_driver.exe: drives kl8-export.exe's main window from outside, as a user would, in the
// same Wine prefix (or on Windows). One command a run; what it finds goes to standard output as
// UTF-8 lines; exit code 0 when the command's checks hold, 1 when one does not (with the cause
// on standard error), 2 for a usage error.
//
//   window_driver.exe layout EXE [DPI]        the window's size, centring, border, controls,
//                                             texts, start values and the icon resource of EXE;
//                                             sizes and places scaled to DPI (96 by default);
//                                             the note's height measured here, in the window's
//                                             font, and the client area tall enough for it
//   window_driver.exe geometry                "client X Y" and each control's box on the screen
//   window_driver.exe set-date Y M D          puts a day into the date box
//   window_driver.exe date-widths YEAR        every day of YEAR fits the date box's width
//   window_driver.exe click                   presses 开始
//   window_driver.exe state                   "window enabled|disabled", "button enabled|disabled"
//                                             and "label3 " and 标签3's caption
//   window_driver.exe wait-notice MS          waits for a notice "信息：", prints its text
//   window_driver.exe close-notice            presses the notice's OK
//   window_driver.exe close                   closes the main window (its close box)
//   window_driver.exe wait-gone MS            waits until the main window is gone
//   window_driver.exe hold-file PATH MS       opens PATH sharing nothing, as another program
//                                             that keeps it locked, prints "held" and keeps it
//                                             for MS milliseconds
//   window_driver.exe run-without-output HOW EXE [ARGS...]
//                                             starts EXE with ARGS with its standard handles
//                                             null (HOW "closed") or the NUL device ("nul"),
//                                             waits for its end and prints "exit CODE"
//
// Messages whose argument is a pointer (the date-time picker's) are not carried between
// processes: the driver puts their structures into the window's process (VirtualAllocEx).

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "window/window_layout.h"

namespace {

using kl8::ControlBox;

std::string utf8_of(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

void out(const std::string& line) {
    const std::string text = line + "\n";
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &put,
              nullptr);
}

// How long a command waits for what it is after (the main window, a notice, a close) before it
// fails: a guard against a hang only, far beyond what Wine on a loaded machine needs.
constexpr DWORD EVENT_BOUND_MS = 120000;

int failures = 0;
void fail(const std::string& why) {
    ++failures;
    const std::string text = "window_driver: " + why + "\n";
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &put,
              nullptr);
}

std::wstring text_of(HWND window) {
    wchar_t buffer[4096] = {};
    // WM_GETTEXT is carried between processes.
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_BLOCK,
                        EVENT_BOUND_MS, nullptr);
    return buffer;
}

std::wstring class_of(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

HWND main_window() { return FindWindowW(kl8::MAIN_WINDOW_CLASS, nullptr); }

HWND wait_for_main_window(DWORD most_ms = EVENT_BOUND_MS) {
    const ULONGLONG deadline = GetTickCount64() + most_ms;
    for (;;) {
        if (HWND window = main_window(); window != nullptr && IsWindowVisible(window))
            return window;
        if (GetTickCount64() >= deadline) return nullptr;
        Sleep(100);
    }
}

// Memory in the window's process for one structure of the picker's messages.
class RemoteBlock {
   public:
    RemoteBlock(HWND window, std::size_t size) : size_(size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        process_ =
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_ != nullptr)
            address_ =
                VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteBlock() {
        if (address_ != nullptr) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        if (process_ != nullptr) CloseHandle(process_);
    }
    bool ok() const { return address_ != nullptr; }
    LPARAM param() const { return reinterpret_cast<LPARAM>(address_); }
    void write(const void* data) { WriteProcessMemory(process_, address_, data, size_, nullptr); }
    void read(void* data) { ReadProcessMemory(process_, address_, data, size_, nullptr); }

   private:
    HANDLE process_ = nullptr;
    void* address_ = nullptr;
    std::size_t size_;
};

bool get_date(HWND box, SYSTEMTIME& day) {
    RemoteBlock block(box, sizeof day);
    if (!block.ok()) return false;
    const LRESULT r = SendMessageW(box, DTM_GETSYSTEMTIME, 0, block.param());
    block.read(&day);
    return r == GDT_VALID;
}

bool set_date(HWND box, int year, int month, int day) {
    SYSTEMTIME value{};
    value.wYear = static_cast<WORD>(year);
    value.wMonth = static_cast<WORD>(month);
    value.wDay = static_cast<WORD>(day);
    RemoteBlock block(box, sizeof value);
    if (!block.ok()) return false;
    block.write(&value);
    return SendMessageW(box, DTM_SETSYSTEMTIME, GDT_VALID, block.param()) != 0;
}

RECT client_box_of(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

struct Control {
    const char* name;
    int id;
    ControlBox box;
    const wchar_t* window_class;
};

const Control CONTROLS[] = {
    {"标签1", kl8::LABEL1_ID, kl8::LABEL1_BOX, L"Static"},
    {"日期框1", kl8::DATE_BOX_ID, kl8::DATE_BOX_BOX, L"SysDateTimePick32"},
    {"按钮1", kl8::BUTTON1_ID, kl8::BUTTON1_BOX, L"Button"},
    {"标签3", kl8::LABEL3_ID, kl8::LABEL3_BOX, L"Static"},
    {"标签2", kl8::LABEL2_ID, kl8::LABEL2_BOX, L"Static"},
};

// The icon resource of the program: one image of 48 x 48 in 24-bit colour.
void check_icon(const std::wstring& exe) {
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return fail("cannot open the program's resources");
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(kl8::MAIN_ICON_ID), RT_GROUP_ICON);
    if (group == nullptr) {
        FreeLibrary(module);
        return fail("the program has no icon resource");
    }
    const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    // GRPICONDIR: reserved, type, count; then 14-byte entries: width, height, colours,
    // reserved, planes, bit count, size, id.
    const int count = dir[4] | (dir[5] << 8);
    const BYTE* entry = dir + 6;
    const int bits = entry[6] | (entry[7] << 8);
    out("icon " + std::to_string(count) + " image(s), " + std::to_string(entry[0]) + "x" +
        std::to_string(entry[1]) + ", " + std::to_string(bits) + " bits");
    if (count != 1 || entry[0] != 48 || entry[1] != 48 || bits != 24)
        fail("the icon is not one 48 x 48 image in 24-bit colour");
    FreeLibrary(module);
}

// The density the window is expected at: its sizes and places are the layout's times dpi / 96.
int expected_dpi = 96;
int scaled(int pixels) { return MulDiv(pixels, expected_dpi, 96); }

// What the note needs, measured in this process as the window measures it: the system's message
// font at 9 points of the expected density, the note's text wrapped at its width as a static
// control wraps it, and two lines at least.
struct NoteNeeds {
    int height = 0;  // of the wrapped text, at least two lines
    int line = 0;    // one line's (tmHeight)
    std::string face;
};
NoteNeeds note_needs(const std::wstring& text) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW face{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        face = metrics.lfMessageFont;
    face.lfHeight = -MulDiv(9, expected_dpi, 72);
    face.lfWidth = 0;
    HFONT font = CreateFontIndirectW(&face);
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ before = SelectObject(dc, font);
    RECT box{0, 0, scaled(kl8::LABEL2_BOX.width), 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
              DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, before);
    DeleteDC(dc);
    DeleteObject(font);
    return {std::max(static_cast<int>(box.bottom - box.top), 2 * static_cast<int>(tm.tmHeight)),
            static_cast<int>(tm.tmHeight), utf8_of(face.lfFaceName)};
}

int layout(const std::wstring& exe) {
    HWND window = wait_for_main_window();
    if (window == nullptr) {
        fail("no main window within " + std::to_string(EVENT_BOUND_MS / 1000) + " s");
        return 1;
    }
    RECT outer{};
    GetWindowRect(window, &outer);
    RECT client{};
    GetClientRect(window, &client);
    const int screen_w = GetSystemMetrics(SM_CXSCREEN);
    const int screen_h = GetSystemMetrics(SM_CYSCREEN);
    out("title " + utf8_of(text_of(window)));
    out("outer " + std::to_string(outer.right - outer.left) + "x" +
        std::to_string(outer.bottom - outer.top) + " at " + std::to_string(outer.left) + "," +
        std::to_string(outer.top) + " on a screen of " + std::to_string(screen_w) + "x" +
        std::to_string(screen_h) + "; client " + std::to_string(client.right) + "x" +
        std::to_string(client.bottom));
    if (utf8_of(text_of(window)) != "北京快乐8 彩票数据——Zarnovel") fail("wrong title");
    // The note's lines all show: where the layout's client area ends above them, the window is
    // taller by the difference (and the note's box as tall as its text).
    const NoteNeeds note = note_needs(text_of(GetDlgItem(window, kl8::LABEL2_ID)));
    const int nonclient = (outer.bottom - outer.top) - client.bottom;
    const int note_top = scaled(kl8::LABEL2_BOX.top);
    const int grown =
        std::max(0, note_top + note.height - (scaled(kl8::MAIN_WINDOW_HEIGHT) - nonclient));
    out("note needs " + std::to_string(note.height) + " pixels, lines of " +
        std::to_string(note.line) + " (" + note.face + ", " +
        std::to_string(MulDiv(9, expected_dpi, 72)) + " px); client bottom " +
        std::to_string(client.bottom) + ", window grown by " + std::to_string(grown));
    if (note_top + note.height > client.bottom) fail("the note's lines do not all show");
    const int width = scaled(kl8::MAIN_WINDOW_WIDTH);
    const int height = scaled(kl8::MAIN_WINDOW_HEIGHT) + grown;
    if (outer.right - outer.left != width || outer.bottom - outer.top != height)
        fail("the outer size is not " + std::to_string(width) + " x " + std::to_string(height));
    if (outer.left != (screen_w - width) / 2 || outer.top != (screen_h - height) / 2)
        fail("the window is not centred on the screen");
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if ((style & WS_THICKFRAME) != 0) fail("the border can be dragged to resize");
    if ((style & WS_MAXIMIZEBOX) != 0) fail("the window has a maximize button");
    if ((style & WS_MINIMIZEBOX) == 0 || (style & WS_SYSMENU) == 0)
        fail("a minimize button or the system menu is missing");
    if ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0)
        fail("the window is kept on top");
    for (const Control& c : CONTROLS) {
        HWND control = GetDlgItem(window, c.id);
        if (control == nullptr) {
            fail(std::string("no control ") + c.name);
            continue;
        }
        const RECT r = client_box_of(control);
        const int box_height = c.id == kl8::LABEL2_ID ? std::max(scaled(c.box.height), note.height)
                                                      : scaled(c.box.height);
        out(std::string(c.name) + " " + utf8_of(class_of(control)) + " " + std::to_string(r.left) +
            "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
            std::to_string(r.bottom - r.top) + " \"" + utf8_of(text_of(control)) + "\"");
        if (class_of(control) != c.window_class) fail(std::string(c.name) + ": wrong class");
        if (r.left != scaled(c.box.left) || r.top != scaled(c.box.top) ||
            r.right - r.left != scaled(c.box.width) || r.bottom - r.top != box_height)
            fail(std::string(c.name) + ": not at its place in the client area");
    }
    const struct {
        int id;
        const char* text;
    } captions[] = {
        {kl8::LABEL1_ID, "从那天开始导出："},
        {kl8::BUTTON1_ID, "开始"},
        {kl8::LABEL3_ID, ""},
        {kl8::LABEL2_ID,
         "该彩票是从2010.9.3开卖的！所以要导出所有的话，日期请选择2010.9.3,"
         "数据会导出在当前目录下的 "
         "彩票信息.txt"},
    };
    for (const auto& [id, text] : captions) {
        if (utf8_of(text_of(GetDlgItem(window, id))) != text)
            fail("control " + std::to_string(id) + " does not say \"" + text + "\"");
    }
    HWND box = GetDlgItem(window, kl8::DATE_BOX_ID);
    if ((GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) == 0)
        fail("the date box has no sunken border");
    if ((GetWindowLongPtrW(box, GWL_STYLE) & (DTS_UPDOWN | DTS_SHOWNONE)) != 0)
        fail("the date box has no drop-down calendar");
    SYSTEMTIME day{};
    if (!get_date(box, day) || day.wYear != 2010 || day.wMonth != 9 || day.wDay != 3 ||
        day.wHour != 0 || day.wMinute != 0 || day.wSecond != 0)
        fail("the date box does not start at 2010-09-03 00:00:00");
    if (!IsWindowEnabled(GetDlgItem(window, kl8::BUTTON1_ID))) fail("开始 is disabled at start");
    check_icon(exe);
    return failures == 0 ? 0 : 1;
}

int geometry() {
    HWND window = wait_for_main_window();
    if (window == nullptr) {
        fail("no main window");
        return 1;
    }
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    out("client " + std::to_string(origin.x) + " " + std::to_string(origin.y));
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", GetRValue(face), GetGValue(face),
                  GetBValue(face));
    out(std::string("face ") + colour);
    for (const Control& c : CONTROLS) {
        RECT r{};
        GetWindowRect(GetDlgItem(window, c.id), &r);
        out(std::string(c.name) + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
            std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
    }
    return 0;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Every day of the year shown whole: with the day in the box, the two columns of the box's
// client area just left of the drop-down button hold no text (a text cut by the button would
// reach them). The button is where the picker says (DTM_GETDATETIMEPICKERINFO), or, where the
// picker does not answer that (Wine), its 15 pixels at the right. Read from the screen; puts
// the box back to the day it held.
int date_widths(int year) {
    HWND window = wait_for_main_window();
    HWND box = window ? GetDlgItem(window, kl8::DATE_BOX_ID) : nullptr;
    if (box == nullptr) {
        fail("no date box");
        return 1;
    }
    SetForegroundWindow(window);
    SYSTEMTIME held{};
    get_date(box, held);
    RECT client{};
    GetClientRect(box, &client);
    int button_left = client.right - 15;
    {
        DATETIMEPICKERINFO info{};
        info.cbSize = sizeof info;
        RemoteBlock block(box, sizeof info);
        block.write(&info);
        if (SendMessageW(box, DTM_GETDATETIMEPICKERINFO, 0, block.param()) != 0) {
            block.read(&info);
            if (info.rcButton.right > info.rcButton.left) button_left = info.rcButton.left;
        }
    }
    POINT origin{0, 0};
    ClientToScreen(box, &origin);
    HDC screen = GetDC(nullptr);
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    static const int days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int cut_days = 0;
    std::string first_cut;
    for (int month = 1; month <= 12; ++month) {
        const int last = days_in[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
        for (int day = 1; day <= last; ++day) {
            set_date(box, year, month, day);
            RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            Sleep(15);
            bool cut = false;
            for (int x = button_left - 2; x < button_left && !cut; ++x) {
                for (int y = client.bottom / 4; y < client.bottom * 3 / 4 && !cut; ++y)
                    cut = GetPixel(screen, origin.x + x, origin.y + y) != background;
            }
            if (cut && cut_days++ == 0)
                first_cut =
                    std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
        }
    }
    ReleaseDC(nullptr, screen);
    set_date(box, held.wYear, held.wMonth, held.wDay);
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    out("days of " + std::to_string(year) + " cut by the drop-down button: " +
        std::to_string(cut_days) + (cut_days ? " (first " + first_cut + ")" : std::string()));
    if (cut_days > 0) fail("the date box cuts the date of " + first_cut);
    return failures == 0 ? 0 : 1;
}

// The notice: a message box titled "信息：" of the program's.
HWND find_notice() {
    DWORD program = 0;
    if (HWND window = main_window()) GetWindowThreadProcessId(window, &program);
    HWND found = nullptr;
    HWND candidate = nullptr;
    while ((candidate = FindWindowExW(nullptr, candidate, L"#32770", L"信息：")) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(candidate, &pid);
        if (IsWindowVisible(candidate) && (program == 0 || pid == program)) found = candidate;
    }
    return found;
}

int wait_notice(DWORD most_ms) {
    const ULONGLONG deadline = GetTickCount64() + most_ms;
    for (;;) {
        if (HWND notice = find_notice()) {
            // The message box's text is its static control 0xFFFF; its lines end in "\n" here.
            std::string text = utf8_of(text_of(GetDlgItem(notice, 0xFFFF)));
            for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
                text.erase(at, 1);
            out(text);
            return 0;
        }
        if (GetTickCount64() >= deadline) break;
        Sleep(100);
    }
    fail("no notice within " + std::to_string(most_ms) + " ms");
    return 1;
}

int close_notice() {
    HWND notice = find_notice();
    if (notice == nullptr) {
        fail("no notice to close");
        return 1;
    }
    PostMessageW(notice, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(notice, IDOK)));
    const ULONGLONG deadline = GetTickCount64() + EVENT_BOUND_MS;
    while (IsWindow(notice) && GetTickCount64() < deadline) Sleep(50);
    if (IsWindow(notice)) fail("the notice did not close");
    return IsWindow(notice) ? 1 : 0;
}

// One argument of a command line as the C runtime's parser reads it back.
std::wstring quoted(const std::wstring& arg) {
    std::wstring q = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, L'\\');
    return q + L"\"";
}

int run_without_output(const std::wstring& how, int argc, wchar_t** argv) {
    std::wstring line;
    for (int i = 0; i < argc; ++i) line += (i > 0 ? L" " : L"") + quoted(argv[i]);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul = nullptr;
    if (how == L"nul") {
        nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherit, OPEN_EXISTING, 0, nullptr);
        if (nul == INVALID_HANDLE_VALUE) {
            fail("cannot open NUL");
            return 1;
        }
    } else if (how != L"closed") {
        return 2;
    }
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = nul;
    start.hStdOutput = nul;
    start.hStdError = nul;
    PROCESS_INFORMATION process{};
    // No console of its own either: the handles given are all the program has.
    if (!CreateProcessW(argv[0], line.data(), nullptr, nullptr, nul != nullptr, DETACHED_PROCESS,
                        nullptr, nullptr, &start, &process)) {
        fail("cannot start the program");
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (nul != nullptr) CloseHandle(nul);
    out("exit " + std::to_string(code));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const std::wstring command = argv[1];
    auto number = [&](int i) { return i < argc ? _wtoi(argv[i]) : 0; };
    if (command == L"layout" && (argc == 3 || argc == 4)) {
        if (argc == 4) expected_dpi = number(3);
        return layout(argv[2]);
    }
    if (command == L"geometry") return geometry();
    if (command == L"date-widths") return date_widths(number(2));
    if (command == L"set-date" && argc == 5) {
        HWND window = wait_for_main_window();
        HWND box = window ? GetDlgItem(window, kl8::DATE_BOX_ID) : nullptr;
        SYSTEMTIME day{};
        if (box == nullptr || !set_date(box, number(2), number(3), number(4)) ||
            !get_date(box, day) || day.wYear != number(2) || day.wMonth != number(3) ||
            day.wDay != number(4)) {
            fail("the date box did not take the day");
            return 1;
        }
        return 0;
    }
    if (command == L"click") {
        HWND window = wait_for_main_window();
        HWND button = window ? GetDlgItem(window, kl8::BUTTON1_ID) : nullptr;
        if (button == nullptr) return 1;
        PostMessageW(button, BM_CLICK, 0, 0);
        return 0;
    }
    if (command == L"state") {
        HWND window = main_window();
        if (window == nullptr) return 1;
        out(std::string("window ") + (IsWindowEnabled(window) ? "enabled" : "disabled"));
        out(std::string("button ") +
            (IsWindowEnabled(GetDlgItem(window, kl8::BUTTON1_ID)) ? "enabled" : "disabled"));
        out("label3 " + utf8_of(text_of(GetDlgItem(window, kl8::LABEL3_ID))));
        return 0;
    }
    if (command == L"wait-notice") return wait_notice(static_cast<DWORD>(number(2)));
    if (command == L"close-notice") return close_notice();
    if (command == L"close") {
        HWND window = main_window();
        if (window == nullptr) return 1;
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (command == L"hold-file" && argc == 4) {
        const HANDLE file = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            fail("cannot open the file to hold");
            return 1;
        }
        out("held");
        Sleep(static_cast<DWORD>(number(3)));
        CloseHandle(file);
        return 0;
    }
    if (command == L"run-without-output" && argc >= 4) {
        return run_without_output(argv[2], argc - 3, argv + 3);
    }
    if (command == L"wait-gone") {
        const ULONGLONG deadline = GetTickCount64() + static_cast<DWORD>(number(2));
        while (main_window() != nullptr) {
            if (GetTickCount64() >= deadline) return 1;
            Sleep(100);
        }
        return 0;
    }
    return 2;
}
