#pragma once
// The program's picture, a red lottery ball with a white "8", described once: the window draws
// it at run time (window/wx/icon.cpp), and the package build writes it out as SVG for the desktop's
// icon theme (packaging/icon_svg.cpp). Coordinates in pixels of the 48 x 48 icon.

namespace kl8::icon_picture {

struct Colour {
    unsigned char red, green, blue;
};

inline constexpr int SIZE = 48;
// The corners outside the ball in the window's icon (24-bit colour, no transparency): the
// button face of the window it sits on. The theme's icon leaves them transparent.
inline constexpr Colour CORNERS{240, 240, 240};
inline constexpr int CENTRE = 24;
inline constexpr int BALL_RADIUS = 22;
inline constexpr Colour BALL{220, 20, 30};
inline constexpr Colour BALL_EDGE{150, 0, 0};
inline constexpr int BALL_EDGE_WIDTH = 2;
// The white disc the digit sits on.
inline constexpr int FACE_RADIUS = 14;
inline constexpr Colour FACE{255, 255, 255};
// A gleam at the upper left makes it read as a ball: the ellipse in this box.
inline constexpr int GLEAM_LEFT = 9;
inline constexpr int GLEAM_TOP = 8;
inline constexpr int GLEAM_WIDTH = 8;
inline constexpr int GLEAM_HEIGHT = 6;
inline constexpr Colour GLEAM{255, 140, 140};
// The digit, bold, this many pixels high, centred.
inline constexpr const char DIGIT[] = "8";
inline constexpr int DIGIT_HEIGHT = 22;
inline constexpr Colour DIGIT_COLOUR{200, 0, 0};

}  // namespace kl8::icon_picture
