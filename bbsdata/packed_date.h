// Packed dates as the screens show and take them: six-digit MMDDYY texts. The
// encoding itself, today's date and the time of day are in platform/packed_date.h.
#pragma once

#include <string>

#include "platform/packed_date.h"

// Six-digit MMDDYY text ("%02u%02u%02u": month, day, (year field + 80) % 100)
// into `out`, which must hold 7 bytes.
void date_to_mmddyy(packed_date d, char* out);
std::string date_to_mmddyy(packed_date d);
// The date an MMDDYY text names; 0 for anything that is not exactly six digits
// forming a valid day (years below 80 are 20xx, else 19xx).
packed_date mmddyy_to_date(const char* text);
