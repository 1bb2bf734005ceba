#include "tui/colors.h"

// The defaults the program starts with; start-up replaces them from the colour file.
std::uint16_t color_box1_normal = 0x17;
std::uint16_t color_box1_hilite = 0x1E;
std::uint16_t color_error_box = 0x4F;
std::uint16_t color_box2_normal = 0x47;
std::uint16_t color_box2_hilite = 0x4E;
std::uint16_t color_help_normal = 0x03;
std::uint16_t color_help_hilite = 0x0E;
