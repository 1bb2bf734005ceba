// The columns of a file area line, shared by the file board list and the
// listing area choice.
#pragma once

#include "kvconf/record_list_screen.h"

extern const list_text file_area_headings[3];
extern const int file_area_bars[3];
extern const list_span file_area_blanks[4];
// Number, name, level and flags of file_area_list entry `index` on `row`.
void file_area_line(int index, int row);
