// The colour picker and attribute names; the MM/DD/YY date field.
#pragma once

#include <cstdint>

#include "tui/screen.h"

const char* color_name(std::uint16_t attr);
std::uint16_t color_pick(const char* title, std::uint16_t* attr);
std::uint16_t date_check(const char* text);
void date_show(pos_t pos, std::uint16_t date, std::uint16_t attr);
std::uint16_t date_edit(pos_t pos, std::uint16_t edit_attr, char* text, std::uint16_t done_attr,
                        std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr);
