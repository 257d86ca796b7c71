/*
 * Draws the window's icon at run time: a ball with an edge, a smaller face, a gleam and a bold
 * digit centred on top. The bitmap is drawn through a memory DC and then copied into the icon.
 */
#include "window/wx/icon.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

#include "window/icon_picture.h"

namespace kl8 {

namespace {

wxColour colour(icon_picture::Colour c) { return wxColour(c.red, c.green, c.blue); }

}  // namespace

wxIcon make_window_icon() {
    namespace p = icon_picture;
    static_assert(p::SIZE == ICON_SIZE);
    wxBitmap picture(ICON_SIZE, ICON_SIZE, 24);
    {
        // The DC lives in its own block so that it lets go of the bitmap before the bitmap is
        // copied into the icon.
        wxMemoryDC dc(picture);
        dc.SetBackground(wxBrush(colour(p::CORNERS)));
        dc.Clear();
        dc.SetPen(wxPen(colour(p::BALL_EDGE), p::BALL_EDGE_WIDTH));
        dc.SetBrush(wxBrush(colour(p::BALL)));
        dc.DrawCircle(p::CENTRE, p::CENTRE, p::BALL_RADIUS);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour(p::FACE)));
        dc.DrawCircle(p::CENTRE, p::CENTRE, p::FACE_RADIUS);
        dc.SetBrush(wxBrush(colour(p::GLEAM)));
        dc.DrawEllipse(p::GLEAM_LEFT, p::GLEAM_TOP, p::GLEAM_WIDTH, p::GLEAM_HEIGHT);
        dc.SetTextForeground(colour(p::DIGIT_COLOUR));
        dc.SetFont(wxFontInfo(wxSize(0, p::DIGIT_HEIGHT)).Bold());
        const wxString digit = p::DIGIT;
        const wxSize extent = dc.GetTextExtent(digit);
        // The digit is centred by its measured extent: an extent of 20 by 30 pixels puts it at (48
        // − 20) / 2 = 14 and (48 − 30) / 2 = 9.
        dc.DrawText(digit, (ICON_SIZE - extent.x) / 2, (ICON_SIZE - extent.y) / 2);
    }
    wxIcon icon;
    icon.CopyFromBitmap(picture);
    return icon;
}

}  // namespace kl8
