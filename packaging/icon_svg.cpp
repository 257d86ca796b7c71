// Writes the program's picture (window/icon_picture.h) as SVG to standard output, for the icon
// theme's files that the package build makes from it. The corners stay transparent.
//
//   kl8-icon-svg > kl8-export.svg

#include <cstdio>

#include "window/icon_picture.h"

namespace {

void print_colour(const char* attribute, kl8::icon_picture::Colour c) {
    std::printf(" %s=\"#%02x%02x%02x\"", attribute, c.red, c.green, c.blue);
}

}  // namespace

int main() {
    namespace p = kl8::icon_picture;
    std::printf(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
        "viewBox=\"0 0 %d %d\">\n",
        p::SIZE, p::SIZE, p::SIZE, p::SIZE);
    std::printf("  <circle cx=\"%d\" cy=\"%d\" r=\"%d\"", p::CENTRE, p::CENTRE, p::BALL_RADIUS);
    print_colour("fill", p::BALL);
    print_colour("stroke", p::BALL_EDGE);
    std::printf(" stroke-width=\"%d\"/>\n", p::BALL_EDGE_WIDTH);
    std::printf("  <circle cx=\"%d\" cy=\"%d\" r=\"%d\"", p::CENTRE, p::CENTRE, p::FACE_RADIUS);
    print_colour("fill", p::FACE);
    std::printf("/>\n");
    std::printf("  <ellipse cx=\"%g\" cy=\"%g\" rx=\"%g\" ry=\"%g\"",
                p::GLEAM_LEFT + p::GLEAM_WIDTH / 2.0, p::GLEAM_TOP + p::GLEAM_HEIGHT / 2.0,
                p::GLEAM_WIDTH / 2.0, p::GLEAM_HEIGHT / 2.0);
    print_colour("fill", p::GLEAM);
    std::printf("/>\n");
    // The digit's cell is DIGIT_HEIGHT high and centred on the ball, as the window draws it;
    // its baseline sits at about four fifths of the cell.
    std::printf(
        "  <text x=\"%d\" y=\"%g\" text-anchor=\"middle\" font-family=\"DejaVu Sans, sans-serif\" "
        "font-weight=\"bold\" font-size=\"%g\"",
        p::CENTRE, p::CENTRE + p::DIGIT_HEIGHT * 0.3, p::DIGIT_HEIGHT * 0.85);
    print_colour("fill", p::DIGIT_COLOUR);
    std::printf(">%s</text>\n</svg>\n", p::DIGIT);
    return std::ferror(stdout) ? 1 : 0;
}
