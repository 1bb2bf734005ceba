/*
 * Passes messages to error_box in the notice style, window failures through the same path.
 */
#include "kvconf/notice.h"

#include "tui/colors.h"
#include "tui/window.h"

void notice(const char* text, pos_t clock_pos) { error_box(ERROR_BOX_NOTICE, 1, text, clock_pos, color_box1_normal); }

void window_failed_notice(pos_t clock_pos) { notice("Unable to open window!", clock_pos); }
