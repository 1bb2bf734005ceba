// The form for one entry of a file listing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "kvconf/notice.h"
#include "kvconf/record_editors.h"
#include "kvconf/record_fields.h"
#include "tui/box_edit.h"
#include "tui/colors.h"
#include "tui/window.h"

namespace {

// The entry's area number with the area's name beside it (data: the file
// areas), looked up again after every acceptance.
void area_show(form& f, const form_field& fld) {
    const auto& areas = *static_cast<const record_list<file_area>*>(fld.custom.data);
    const unsigned n = form_get(f, fld);
    char text[12];
    std::snprintf(text, sizeof text, "%u", n);
    form_show_number(f, fld, text);
    scr_put_cells(' ', f.style.value_attr, make_pos(11, 19), 40);
    scr_put_text(make_pos(11, 19), 40, f.style.value_attr, entry_area_name(areas, n, nullptr).c_str());
}

std::uint16_t area_edit(form& f, const form_field& fld) {
    char text[12];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(form_get(f, fld)));
    form_clear_room(f, fld, text, 9999);
    const std::uint16_t r = number_edit(fld.pos, f.style.edit_attr, f.style.done_attr, text, 1, 9999,
                                        f.style.show_clock, f.style.clock_pos, f.style.clock_attr);
    if (r == EDIT_ACCEPT) form_put(f, fld, static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)));
    form_show_field(f, f.index);
    return r;
}

// Bounded by its array: a description without a terminator shows no byte behind it.
void description_show(form& f, const form_field& fld) {
    char text[file_entry::description.size + 1] = {};
    std::memcpy(text, f.record + fld.value.off, file_entry::description.size);
    text_box_show(fld.pos, 64, text, 4, f.style.value_attr);
}

// Edited in a buffer of its own: the record's reserved bytes behind the
// description are never touched, whatever the box editor does at its limit.
std::uint16_t description_edit(form& f, const form_field& fld) {
    constexpr std::size_t cap = file_entry::description.size - 1;
    char text[2 * file_entry::description.size] = {};
    std::memcpy(text, f.record + fld.value.off, cap);
    const std::uint16_t r = text_box_edit(fld.pos, 64, text, 4, f.style.edit_attr, f.style.done_attr,
                                          f.style.show_clock, f.style.clock_pos, f.style.clock_attr);
    if (r == EDIT_ACCEPT) {
        std::memset(f.record + fld.value.off, 0, cap + 1);
        std::memcpy(f.record + fld.value.off, text, std::min(std::strlen(text), cap));
    }
    return r;
}

const number_range download_range = {0, 32000};

const form_label labels[] = {
    {make_pos(7, 3), "Filename:"}, {make_pos(8, 3), "View Prv:"},  {make_pos(8, 20), "View Flags:"},
    {make_pos(9, 3), "U/L Date:"}, {make_pos(9, 24), "U/L By:"},   {make_pos(10, 3), "D/L Date:"},
    {make_pos(10, 26), "D/Ls:"},   {make_pos(11, 3), "Filearea:"}, {make_pos(12, 4), "Descrip:"},
};

}  // namespace

int file_entry_form(const record_list<file_area>& areas, file_entry& rec, int index, bool unsaved) {
    // The name field holds 15 characters and its terminator: a 15-column field
    // keeps a sixteenth character from running into the area number behind it.
    const form_field fields[] = {
        {.kind = FORM_TEXT,
         .pos = make_pos(7, 13),
         .width = 15,
         .value = file_entry::file_name,
         .text = {.picture = "F015", .hook = filename_char_filter}},
        // A 16-bit level from the file may take 5 cells, one blank short of "View Flags:".
        {.kind = FORM_NUMBER, .pos = make_pos(8, 13), .width = 3, .room = 5, .value = file_entry::view_priv},
        {.kind = FORM_FLAGS, .pos = make_pos(8, 32), .width = 16, .value = file_entry::view_flags},
        {.kind = FORM_CUSTOM,
         .pos = make_pos(9, 13),
         .width = 8,
         .value = file_entry::upload_date,
         .custom = {.edit = date_field_edit, .show = date_field_show}},
        {.kind = FORM_TEXT,
         .pos = make_pos(9, 32),
         .width = 40,
         .value = file_entry::uploader,
         .text = {.picture = "FPC40"}},
        {.kind = FORM_CUSTOM,
         .pos = make_pos(10, 13),
         .width = 8,
         .value = file_entry::download_date,
         .custom = {.edit = date_field_edit, .show = date_field_show}},
        {.kind = FORM_CUSTOM,
         .pos = make_pos(10, 32),
         .width = 5,
         .value = file_entry::download_count,
         .custom = {.edit = blank_zero_number_edit, .show = blank_zero_number_show, .data = &download_range}},
        // One blank is kept before the area's name: a number from the file may take 5 cells.
        {.kind = FORM_CUSTOM,
         .pos = make_pos(11, 13),
         .width = 4,
         .room = 5,
         .value = file_entry::area_number,
         .custom = {.edit = area_edit, .show = area_show, .data = &areas}},
        {.kind = FORM_CUSTOM,
         .pos = make_pos(12, 13),
         .width = 64,
         .value = file_entry::description,
         .custom = {.edit = description_edit, .show = description_show}},
    };
    WINDOW* w = win_open_shadow(make_pos(5, 1), make_pos(17, 78), color_box2_normal, 1);
    if (!w) {
        window_failed_notice();
        return 0;
    }
    char title[40];
    std::snprintf(title, sizeof title, " Edit File Entry #%u ", static_cast<unsigned>(index + 1));
    scr_put_text(make_pos(5, 2), 40, color_box2_hilite, title);
    scr_put_text(make_pos(17, 2), 40, color_box2_normal, " Press F1 for Help ");
    form_draw_labels(labels, std::size(labels), color_box2_normal);

    form_style style = form_style_box2();
    style.empty_attr = style.value_attr = style.done_attr = color_box1_normal;
    style.edit_attr = color_box1_hilite;
    style.blank_attr = color_box2_normal;
    form f = form_make(fields, std::size(fields), rec.data(), style, &file_entry_layout);
    f.changed = unsaved;  // edits a failed store kept are still to be stored
    form_draw_values(f);
    const std::uint16_t r = form_run(f);
    win_close_shadow(w);
    return r == EDIT_ABORT || !f.changed ? 0 : 1;
}
