// The colour picker and attribute names; the MM/DD/YY date field.
#pragma once

#include <cstdint>

#include "tui/screen.h"

const char* color_name(std::uint16_t attr);
std::uint16_t color_pick(const char* title, std::uint16_t* attr);
// The chooser's grid for `backgrounds` background rows (16: with blink, 8: without),
// its key wait showing the clock at `clock_pos`; color_pick is the 16-row grid.
std::uint16_t color_grid_pick(const char* title, std::uint16_t* attr, int backgrounds, pos_t clock_pos);
std::uint16_t date_check(const char* text);
// A packed date of 0 means "not set": it shows as the empty field "__/__/__".
void date_show(pos_t pos, std::uint16_t date, std::uint16_t attr);
// The text a date field starts from: MMDDYY, or "" for a date that is not set
// (so that accepting the field unchanged keeps 0). `text` holds 7 bytes.
void date_text_from_packed(std::uint16_t date, char* text);
std::uint16_t date_edit(pos_t pos, std::uint16_t edit_attr, char* text, std::uint16_t done_attr,
                        std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr);
