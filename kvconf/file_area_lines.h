// The columns of a file area line, shared by the file board list and the
// listing area choice.
#pragma once

#include "bbsdata/file_area.h"
#include "bbsdata/record_list.h"
#include "kvconf/record_list_screen.h"

extern const list_text file_area_headings[3];
extern const int file_area_bars[3];
extern const list_span file_area_blanks[4];
// Number, name, level and flags of area `index` of `areas` on `row`.
void file_area_line(const record_list<file_area>& areas, int index, int row);
