// The editor's notice boxes: the message in the notice style, with the clock
// line at `clock_pos` in color_box1_normal while it waits for its key.
#pragma once

#include <string>

#include "tui/screen.h"

constexpr pos_t NOTICE_CLOCK_POS = make_pos(0, 50);

void notice(const char* text, pos_t clock_pos = NOTICE_CLOCK_POS);
inline void notice(const std::string& text, pos_t clock_pos = NOTICE_CLOCK_POS) { notice(text.c_str(), clock_pos); }
// "Unable to open window!": a screen's window could not be opened.
void window_failed_notice(pos_t clock_pos = NOTICE_CLOCK_POS);
