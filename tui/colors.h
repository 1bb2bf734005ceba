// The editor's seven colour globals. The toolkit reads them (number fields and
// the colour picker put the clock in color_box1_normal); the editor loads them
// from its colour file at start.
#pragma once

#include <cstdint>

extern std::uint16_t color_box1_normal;
extern std::uint16_t color_box1_hilite;
extern std::uint16_t color_error_box;
extern std::uint16_t color_box2_normal;
extern std::uint16_t color_box2_hilite;
extern std::uint16_t color_help_normal;
extern std::uint16_t color_help_hilite;
