// A colour attribute in a form (FORM_CUSTOM, 1 byte, data = the picker's title):
// shown by its name and chosen with the colour picker.
#pragma once

#include <cstdint>

#include "kvconf/form.h"

// Accepting stores the picked colour and redraws its name (only when it differs
// from the old one). A picker that cannot open its window gives EDIT_NEXT, so
// the form moves on instead of asking again at once.
std::uint16_t color_field_edit(form& f, const form_field& fld);
void color_field_show(form& f, const form_field& fld);
