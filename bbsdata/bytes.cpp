#include "bbsdata/bytes.h"

// The layout helper is header-only; this unit checks it compiles on its own.
static_assert(layout_is_contiguous({u16_field{0}, text_field{2, 41}, u8_field{43}}, 44));
