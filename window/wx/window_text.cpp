/*
 * Turns code-page text and UTF-8 into wxString; code-page text is converted to UTF-8 first, so
 * both share one line-break rule.
 */
#include "window/wx/window_text.h"

#include "foundation/codepage.h"

namespace kl8 {

wxString ui_text(const Text& gbk) { return ui_text(text_to_utf8(gbk)); }

wxString ui_text(const std::string& utf8) {
    wxString text = wxString::FromUTF8(utf8);
    text.Replace("\r\n", "\n");
    return text;
}

}  // namespace kl8
