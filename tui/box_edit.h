// The box editor: one long string shown word-wrapped in a box of a few lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tui/screen.h"

void text_box_show(pos_t pos, std::uint16_t width, const char* text, std::uint16_t lines, std::uint16_t attr);
// The edit result code; 20 when the buffers could not be had (or the box is empty).
std::uint16_t text_box_edit(pos_t pos, std::uint16_t width, char* text, std::uint16_t lines, std::uint16_t edit_attr,
                            std::uint16_t done_attr, std::uint16_t show_clock, pos_t clockline_pos,
                            std::uint16_t clockline_attr);
// The wrap rule on its own: the text split into `lines` lines of at most
// `width` characters (trailing lines empty; text past the last line dropped).
std::vector<std::string> text_box_wrap(const char* text, std::uint16_t width, std::uint16_t lines);
