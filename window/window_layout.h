#pragma once
// The main window's geometry and the Win32 identifiers of its controls: the outer size, and
// each control's box in the client area, in pixels at 96 dots per inch. Both shells (wx and
// Win32) place their controls from here, and the Win32 test driver reads them.

namespace kl8 {

struct ControlBox {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int MAIN_WINDOW_WIDTH = 362;
inline constexpr int MAIN_WINDOW_HEIGHT = 133;

inline constexpr ControlBox LABEL1_BOX{24, 14, 104, 32};
inline constexpr ControlBox DATE_BOX_BOX{144, 14, 112, 25};
inline constexpr ControlBox BUTTON1_BOX{265, 3, 88, 48};
inline constexpr ControlBox LABEL3_BOX{80, 48, 192, 16};
inline constexpr ControlBox LABEL2_BOX{7, 73, 344, 48};

// Control identifiers (GetDlgItem) and the window class, for finding the window from outside.
inline constexpr int LABEL1_ID = 101;
inline constexpr int DATE_BOX_ID = 102;
inline constexpr int BUTTON1_ID = 103;
inline constexpr int LABEL3_ID = 104;
inline constexpr int LABEL2_ID = 105;
inline constexpr const wchar_t MAIN_WINDOW_CLASS[] = L"kl8-export.MainWindow";

// The date box's display format: "2010年9月3日" whatever the locale (a date-time picker's format
// string, the Chinese marks quoted).
inline constexpr const wchar_t DATE_BOX_FORMAT[] = L"yyyy'\u5E74'M'\u6708'd'\u65E5'";

// The icon's resource identifier.
inline constexpr int MAIN_ICON_ID = 1;

}  // namespace kl8
