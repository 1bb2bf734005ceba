/*
 * Lets a form edit a colour through the picker, on a local copy, so the record is written only
 * when a different colour was accepted.
 */
#include "kvconf/color_field.h"

#include "tui/color_date.h"

std::uint16_t color_field_edit(form& f, const form_field& fld) {
    auto attr = static_cast<std::uint16_t>(form_get(f, fld));
    const std::uint16_t old = attr;
    std::uint16_t r = color_pick(static_cast<const char*>(fld.custom.data), &attr);
    if (r == 0) return EDIT_NEXT;
    if (r == EDIT_ACCEPT && attr != old) {
        form_put(f, fld, attr);
        // The subtraction gives the table index only because fld is an element of f.fields.
        form_show_field(f, static_cast<int>(&fld - f.fields));
    }
    return r;
}

void color_field_show(form& f, const form_field& fld) {
    scr_put_text(fld.pos, fld.width, f.style.value_attr, color_name(static_cast<std::uint16_t>(form_get(f, fld))));
}
