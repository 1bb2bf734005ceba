/*
 * Subtracts two 16-bit area numbers as ints, so nothing can overflow.
 */
#include "bbsdata/record_list.h"

int compare_area_numbers(const std::uint8_t* a, const std::uint8_t* b) {
    return static_cast<int>(load_u16(a)) - static_cast<int>(load_u16(b));
}
