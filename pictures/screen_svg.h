// A picture of the console as SVG: one rectangle per run of a background
// colour and one text per run of characters of one colour, the PC glyphs as
// Unicode, in the sixteen colours of the PC's text mode. SVG of this kind
// shows the same on every code host and in every browser.
#pragma once

#include <string>

class console;

struct svg_cell_size {
    int width = 10, height = 20;
};

// The whole 80x25 screen; the cursor is drawn where it is shown.
std::string screen_svg(const console& c, const std::string& title, svg_cell_size cell = {});
