// The form engine: every editing screen is a table of fields run by one field
// loop. A field says where its value sits on the screen, how it is edited and
// where it lives in the record being edited (a byte offset into the record's
// bytes), so the same engine serves the configuration record, the areas, the
// users, the events and the menu lines.
//
// Use:
//     static const form_field fields[] = {
//         form_text(make_pos(3, 13), 60, "F060", text_char_filter, bbs_config::bbs_name),
//         form_number(make_pos(8, 24), 3, bbs_config::zone, 0, 255),
//         ...
//     };
//     form f = form_make(fields, std::size(fields), config.data(), style);
//     form_draw_labels(labels, std::size(labels), label_attr);
//     form_draw_values(f);
//     std::uint16_t how = form_run(f);      // EDIT_ABORT or EDIT_SAVE_EXIT
//     if (f.changed) session_changed = 1;
//
// Loop rules: EDIT_ACCEPT marks the form changed and moves to the next field,
// EDIT_NEXT / EDIT_PREV move on / back (wrapping at both ends), the results in
// `leave_on` (EDIT_ABORT and EDIT_SAVE_EXIT unless the caller widens it) end
// the loop, any other result edits the same field again. Only EDIT_ACCEPT
// keeps an edited value: a text field left any other way has every byte of its
// array as before. A popup that cannot open its window (result 0), or a bad
// picture, ends the form as EDIT_ABORT rather than failing again for ever.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbsdata/bytes.h"
#include "tui/field_edit.h"
#include "tui/menus.h"
#include "tui/screen.h"

enum form_kind : std::uint8_t {
    FORM_TEXT,     // field_edit on the record's string in place (picture + hook)
    FORM_NUMBER,   // number_edit with min..max; stored in 1, 2 or 4 bytes
    FORM_DIGITS,   // field_edit with a digit picture ("F04"), no hook; empty stores 0
    FORM_TIME,     // packed_time typed as HH:MM ("00J00"), checked 00:00-23:59
    FORM_FLAGS,    // flags_edit on a 16-bit flag set (letters A-P)
    FORM_CHOICE,   // popup_menu; each item stores its code (yes/no questions included)
    FORM_SKIP,     // an empty slot: passes the previous direction on
    FORM_CUSTOM,   // the screen's own editor and display (edit/show below)
};

// Field option bits.
enum : std::uint8_t {
    // FORM_CHOICE: the value is a yes/no truth: with `mask` the bits of the
    // value, without it the whole value (non-zero is yes). Item codes are 0/1.
    FORM_BOOL = 0x01,
    // FORM_CHOICE: choosing the value already held gives EDIT_NEXT and no change.
    FORM_SAME_IS_NEXT = 0x02,
    // FORM_TIME: the invalid-time notice is shown without the clock.
    FORM_NOTICE_NO_CLOCK = 0x04,
};

struct form;
struct form_field;

// The screen's own editor for a FORM_CUSTOM field: returns an edit result code.
using form_edit_fn = std::uint16_t (*)(form& f, const form_field& fld);
// Draws the field's value (the empty place has already been drawn).
using form_show_fn = void (*)(form& f, const form_field& fld);

struct form_field {
    form_kind kind = FORM_SKIP;
    pos_t pos = 0;             // first cell of the value place
    std::uint16_t width = 0;   // cells of the value place
    std::size_t off = 0;       // the value's offset in the record
    std::uint8_t size = 0;     // bytes: the text array, or a number's 1, 2 or 4
    std::uint8_t options = 0;  // FORM_BOOL, FORM_SAME_IS_NEXT

    // FORM_TEXT, FORM_DIGITS
    const char* picture = nullptr;
    field_hook hook = nullptr;

    // FORM_NUMBER: number_edit's range. A value outside it (one read from the
    // file) accepted unchanged is not stored: with `range_error` a notice is
    // shown and the field edited again, without it the old value is shown again.
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    const char* range_error = nullptr;

    // FORM_CHOICE / FORM_BOOL: the bits of the value that hold the truth (0: the whole value).
    std::uint32_t mask = 0;

    // FORM_CHOICE: the popup and the code each item stores.
    pos_t popup_pos = 0;
    const char* prompt = nullptr;
    const POPUP_ITEM* items = nullptr;
    std::uint16_t item_count = 0;
    const std::uint32_t* codes = nullptr;  // null: item i stores i

    // Display of FORM_CHOICE values: names[value] (for FORM_BOOL names[0] is
    // "no", names[1] "yes"), else `other_name`; or, with `format`, printf of
    // value + shown_offset (e.g. "Com%u" with 1).
    const char* const* names = nullptr;
    std::uint16_t name_count = 0;
    const char* other_name = "";
    const char* format = nullptr;
    int shown_offset = 0;

    // The empty value place; null: `width` underscores.
    const char* empty = nullptr;

    // FORM_CUSTOM
    form_edit_fn edit = nullptr;
    form_show_fn show = nullptr;
    const void* data = nullptr;  // anything the custom editor needs (a title, a table)
};

// Colours and clock of one form.
struct form_style {
    std::uint16_t empty_attr = 0;   // underscores of the empty places
    std::uint16_t value_attr = 0;   // values as shown
    std::uint16_t edit_attr = 0;    // the field being edited
    std::uint16_t done_attr = 0;    // the field after its edit
    std::uint16_t show_clock = 1;
    pos_t clock_pos = make_pos(0, 50);
    std::uint16_t clock_attr = 0;
    std::uint16_t popup_title_attr = 0;
    std::uint16_t popup_normal_attr = 0;
    std::uint16_t popup_shadow = 1;
    std::uint16_t popup_spaced = 1;
};

// A text written on the form (labels, notes).
struct form_label {
    pos_t pos;
    const char* text;
};

constexpr std::uint32_t form_result_bit(std::uint16_t result) { return 1u << result; }
constexpr std::uint32_t FORM_LEAVE_DEFAULT = form_result_bit(EDIT_ABORT) | form_result_bit(EDIT_SAVE_EXIT);

// One run of a form over one record.
struct form {
    const form_field* fields = nullptr;
    int count = 0;
    std::uint8_t* record = nullptr;     // the record's bytes (rec.data())
    form_style style{};
    std::uint32_t leave_on = FORM_LEAVE_DEFAULT;
    int index = 0;                      // the current field
    bool changed = false;               // a field ended with EDIT_ACCEPT
    std::uint16_t last_result = EDIT_NEXT;
    int record_index = -1;              // the list index of the record edited (area number rule)
    void* user = nullptr;               // the screen's own state, for custom fields
};

form form_make(const form_field* fields, std::size_t count, std::uint8_t* record, const form_style& style);

// The style of the configuration screens: values in color_box2_normal, edits in
// color_box2_hilite, clock at row 0 column 50 in color_box1_normal, popups titled
// in color_box2_hilite with shadow and spacing.
form_style form_style_box2();

void form_draw_labels(const form_label* labels, std::size_t count, std::uint16_t attr);
// The empty place and the value of one field, or of every field.
void form_show_field(form& f, int index);
void form_draw_values(form& f);
// Edits one field once and returns its result (the loop's step).
std::uint16_t form_edit_field(form& f, int index);
// The field loop from f.index until a result in f.leave_on; returns that result
// with f.index on the field that gave it.
std::uint16_t form_run(form& f);

// Reading and writing a field's value in the record (numbers of 1, 2 or 4 bytes).
std::uint32_t form_get(const form& f, const form_field& fld);
void form_put(form& f, const form_field& fld, std::uint32_t value);
// The FORM_BOOL truth of a value.
bool form_truth(const form_field& fld, std::uint32_t value);

// ---------------------------------------------------------------------------
// Table builders.

constexpr form_field form_text(pos_t pos, std::uint16_t width, const char* picture, field_hook hook, text_field t) {
    form_field f;
    f.kind = FORM_TEXT;
    f.pos = pos;
    f.width = width;
    f.off = t.off;
    f.size = static_cast<std::uint8_t>(t.size > 255 ? 255 : t.size);
    f.picture = picture;
    f.hook = hook;
    return f;
}

constexpr form_field form_number_at(pos_t pos, std::uint16_t width, std::size_t off, std::uint8_t size,
                                    std::uint32_t min, std::uint32_t max, const char* range_error = nullptr) {
    form_field f;
    f.kind = FORM_NUMBER;
    f.pos = pos;
    f.width = width;
    f.off = off;
    f.size = size;
    f.min = min;
    f.max = max;
    f.range_error = range_error;
    return f;
}
constexpr form_field form_number(pos_t pos, std::uint16_t width, u8_field v, std::uint32_t min, std::uint32_t max,
                                 const char* range_error = nullptr) {
    return form_number_at(pos, width, v.off, 1, min, max, range_error);
}
constexpr form_field form_number(pos_t pos, std::uint16_t width, u16_field v, std::uint32_t min, std::uint32_t max,
                                 const char* range_error = nullptr) {
    return form_number_at(pos, width, v.off, 2, min, max, range_error);
}
constexpr form_field form_number(pos_t pos, std::uint16_t width, u32_field v, std::uint32_t min, std::uint32_t max,
                                 const char* range_error = nullptr) {
    return form_number_at(pos, width, v.off, 4, min, max, range_error);
}

// Digits typed through field_edit's picture (e.g. "F04"), stored in 16 bits.
constexpr form_field form_digits(pos_t pos, std::uint16_t width, const char* picture, u16_field v,
                                 const char* empty = nullptr) {
    form_field f;
    f.kind = FORM_DIGITS;
    f.pos = pos;
    f.width = width;
    f.off = v.off;
    f.size = 2;
    f.picture = picture;
    f.empty = empty;
    return f;
}

constexpr form_field form_time(pos_t pos, u16_field v) {
    form_field f;
    f.kind = FORM_TIME;
    f.pos = pos;
    f.width = 5;
    f.off = v.off;
    f.size = 2;
    f.empty = "__:__";
    return f;
}

constexpr form_field form_flags(pos_t pos, u16_field v) {
    form_field f;
    f.kind = FORM_FLAGS;
    f.pos = pos;
    f.width = 16;
    f.off = v.off;
    f.size = 2;
    f.empty = "                ";
    return f;
}

// A popup choice over a number; `codes` (count items) says what each item stores.
constexpr form_field form_choice_at(pos_t pos, std::uint16_t width, std::size_t off, std::uint8_t size,
                                    pos_t popup_pos, const char* prompt, const POPUP_ITEM* items,
                                    std::uint16_t item_count, const std::uint32_t* codes) {
    form_field f;
    f.kind = FORM_CHOICE;
    f.pos = pos;
    f.width = width;
    f.off = off;
    f.size = size;
    f.popup_pos = popup_pos;
    f.prompt = prompt;
    f.items = items;
    f.item_count = item_count;
    f.codes = codes;
    return f;
}
constexpr form_field form_choice(pos_t pos, std::uint16_t width, u8_field v, pos_t popup_pos, const char* prompt,
                                 const POPUP_ITEM* items, std::uint16_t item_count, const std::uint32_t* codes) {
    return form_choice_at(pos, width, v.off, 1, popup_pos, prompt, items, item_count, codes);
}
constexpr form_field form_choice(pos_t pos, std::uint16_t width, u16_field v, pos_t popup_pos, const char* prompt,
                                 const POPUP_ITEM* items, std::uint16_t item_count, const std::uint32_t* codes) {
    return form_choice_at(pos, width, v.off, 2, popup_pos, prompt, items, item_count, codes);
}
// Display by name for form_choice.
constexpr form_field form_named(form_field f, const char* const* names, std::uint16_t name_count,
                                const char* other_name) {
    f.names = names;
    f.name_count = name_count;
    f.other_name = other_name;
    return f;
}
// Display by printf of value + shown_offset.
constexpr form_field form_shown(form_field f, const char* format, int shown_offset = 0) {
    f.format = format;
    f.shown_offset = shown_offset;
    return f;
}
constexpr form_field form_with(form_field f, std::uint8_t options) {
    f.options = static_cast<std::uint8_t>(f.options | options);
    return f;
}

// The stock yes/no popup: Y "Yes" and N "No".
extern const POPUP_ITEM form_yes_no_items[2];
extern const std::uint32_t form_yes_no_codes[2];  // 1, 0

// A yes/no question over bits of a byte (mask != 0) or over a whole 0/1 byte.
// `names` are {no, yes} as shown ("N", "Y" or "No_", "Yes").
constexpr form_field form_yes_no_at(pos_t pos, std::uint16_t width, std::size_t off, std::uint8_t size,
                                    std::uint32_t mask, pos_t popup_pos, const char* prompt,
                                    const char* const* names) {
    form_field f = form_choice_at(pos, width, off, size, popup_pos, prompt, form_yes_no_items, 2, form_yes_no_codes);
    f.options = FORM_BOOL;
    f.mask = mask;
    f.names = names;
    f.name_count = 2;
    return f;
}
constexpr form_field form_yes_no(pos_t pos, std::uint16_t width, u8_field v, std::uint32_t mask, pos_t popup_pos,
                                 const char* prompt, const char* const* names) {
    return form_yes_no_at(pos, width, v.off, 1, mask, popup_pos, prompt, names);
}
constexpr form_field form_yes_no(pos_t pos, std::uint16_t width, u16_field v, std::uint32_t mask, pos_t popup_pos,
                                 const char* prompt, const char* const* names) {
    return form_yes_no_at(pos, width, v.off, 2, mask, popup_pos, prompt, names);
}

extern const char* const form_names_yn[2];        // "N", "Y"
extern const char* const form_names_yes_no_[2];   // "No_", "Yes"

constexpr form_field form_custom(pos_t pos, std::uint16_t width, std::size_t off, std::uint8_t size,
                                 form_edit_fn edit, form_show_fn show, const void* data = nullptr) {
    form_field f;
    f.kind = FORM_CUSTOM;
    f.pos = pos;
    f.width = width;
    f.off = off;
    f.size = size;
    f.edit = edit;
    f.show = show;
    f.data = data;
    return f;
}

constexpr form_field form_skip() { return form_field{}; }
