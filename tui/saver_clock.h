// The clock line drawn while keys are awaited, and the screen saver.
#pragma once

#include <cstdint>

#include "tui/screen.h"

// The time of day as the clock line takes it: hours << 12 | minutes << 6 | seconds.
std::uint32_t clock_packed_now();
void draw_clock(pos_t pos, std::uint16_t attr, std::uint32_t packed_time, std::uint8_t shift_state);
// The five shift-state characters alone, at their place in the clock line.
void draw_clock_shift(pos_t clock_pos, std::uint16_t attr, std::uint8_t shift_state);
void screen_saver();
