// Popup menus (one question, a few lettered answers) and the moving-bar
// selection menu. Both return the toolkit's edit result codes.
#pragma once

#include <cstdint>

#include "tui/screen.h"

struct POPUP_ITEM {
    char hotkey;
    const char* label;
};

// The chosen item's hot key in upper case, or 4..11; 0 when the window could not be opened.
std::uint16_t popup_menu(pos_t pos, std::uint16_t title_attr, std::uint16_t normal_attr, const char* prompt,
                         std::uint16_t count, const POPUP_ITEM* items, std::uint16_t shadow, std::uint16_t spaced,
                         std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr);

// index * 16 + 3 for Enter, or 4..9.
std::uint16_t select_menu(pos_t pos, std::uint16_t title_attr, std::uint16_t box_attr, std::uint16_t item_attr,
                          const char* title, std::uint16_t count, const char* const* items, std::uint16_t width,
                          std::uint16_t first_index, std::uint16_t show_clock, pos_t clockline_pos,
                          std::uint16_t clockline_attr);
