// The form engine: every editing screen is a table of fields run by one field
// loop. A field says where its value sits on the screen, how it is edited and
// where it lives in the record being edited (a byte offset into the record's
// bytes), so the same engine serves the configuration record, the areas, the
// users, the events and the menu lines.
//
// Use: a screen's table names, for each field, its kind, its place, the value
// it edits and the part that belongs to its kind:
//     static const form_field fields[] = {
//         {.kind = FORM_TEXT, .pos = make_pos(3, 13), .width = 60, .value = bbs_config::bbs_name,
//          .text = {.picture = "F060", .hook = text_char_filter}},
//         {.kind = FORM_NUMBER, .pos = make_pos(8, 24), .width = 3, .room = 4, .value = bbs_config::zone},
//         ...
//     };
//     form f = form_make(fields, std::size(fields), s.config.data(), style, &config_layout);
//     form_draw_labels(labels, std::size(labels), label_attr);
//     form_draw_values(f);
//     std::uint16_t how = form_run(f);      // EDIT_ABORT or EDIT_SAVE_EXIT
//     if (f.changed) s.session_changed = 1;
//
// Numbers are shown whole, in the place and the blanks behind it up to `room`,
// or marked as not fitting (NUMBER_TOO_WIDE); never cut to another number.
//
// Loop rules: EDIT_ACCEPT marks the form changed and moves to the next field,
// EDIT_NEXT / EDIT_PREV move on / back (wrapping at both ends), the results in
// `leave_on` (EDIT_ABORT and EDIT_SAVE_EXIT unless the caller widens it) end
// the loop, a click on another field (EDIT_MOUSE) moves to it, any other result
// edits the same field again. Only EDIT_ACCEPT keeps an edited value: accepting
// a text field writes that field's array only (the new text, zeros behind it),
// and a field left any other way, or a number accepted without typing, keeps
// every byte as read. A popup that cannot open its window (result 0), or a bad
// picture, ends the form as EDIT_ABORT rather than failing again for ever.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbsdata/bytes.h"
#include "bbsdata/field_table.h"
#include "tui/field_edit.h"
#include "tui/menus.h"
#include "tui/screen.h"

enum form_kind : std::uint8_t {
    FORM_TEXT,    // field_edit on a copy of the record's string (picture + hook)
    FORM_NUMBER,  // number_edit with min..max; stored in 1, 2 or 4 bytes
    FORM_DIGITS,  // field_edit with a digit picture ("F04"), no hook; emptied stores 0
    FORM_TIME,    // packed_time typed as HH:MM ("00J00"), checked 00:00-23:59
    FORM_FLAGS,   // flags_edit on a 16-bit flag set (letters A-P)
    FORM_CHOICE,  // popup_menu; each item stores its code (yes/no questions included)
    FORM_SKIP,    // an empty slot: passes the previous direction on
    FORM_CUSTOM,  // the screen's own editor and display (edit/show below)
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

// Where a field's value lives in the record: any field of a record layout.
struct form_value {
    std::size_t off = 0;
    std::size_t size = 0;  // bytes: the text array, or a number's 1, 2 or 4
    constexpr form_value() = default;
    template <typename Field>
    constexpr form_value(Field f) : off(f.off), size(f.size) {}
};

// FORM_TEXT, FORM_DIGITS: field_edit's picture and hook.
struct form_text_part {
    const char* picture = nullptr;
    field_hook hook = nullptr;
};

// FORM_NUMBER: number_edit's range, from the record's field table when the
// form has one (form_number_range). A value outside it (one read from the
// file) accepted unchanged is not stored: with `error` a notice is shown and
// the field edited again, without it the old value is shown again.
struct form_range {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    const char* error = nullptr;
};

// FORM_CHOICE: the popup and the code each item stores.
struct form_popup {
    pos_t pos = 0;
    const char* prompt = nullptr;
    const POPUP_ITEM* items = nullptr;
    std::uint16_t count = 0;
    const std::uint32_t* codes = nullptr;  // null: item i stores i
    std::uint32_t mask = 0;                // FORM_BOOL: the bits that hold the truth (0: the whole value)
};

// How a FORM_CHOICE value is shown: names[value] (for FORM_BOOL names[0] is
// "no", names[1] "yes"), else `other`; or, with `format`, printf of value +
// offset (e.g. "Com%u" with 1).
struct form_shown {
    const char* const* names = nullptr;
    std::uint16_t count = 0;
    const char* other = "";
    const char* format = nullptr;
    int offset = 0;
};

// FORM_CUSTOM: the screen's own editor and display.
struct form_custom_part {
    form_edit_fn edit = nullptr;
    form_show_fn show = nullptr;
    const void* data = nullptr;  // anything the custom editor needs (a title, a table)
};

struct form_field {
    form_kind kind = FORM_SKIP;
    pos_t pos = 0;            // first cell of the value place
    std::uint16_t width = 0;  // cells of the value place
    // Cells a number may take when it is wider than its place: the place and
    // the blanks behind it up to (not touching) the next text; 0 is `width`.
    std::uint16_t room = 0;
    form_value value{};
    std::uint8_t options = 0;  // FORM_BOOL, FORM_SAME_IS_NEXT, FORM_NOTICE_NO_CLOCK
    // The empty value place; null: the kind's (a flag set blank, a time
    // "__:__"), else `width` underscores.
    const char* empty = nullptr;

    form_text_part text{};
    form_range range{};
    form_popup popup{};
    form_shown shown{};
    form_custom_part custom{};
};

// Colours and clock of one form.
struct form_style {
    std::uint16_t empty_attr = 0;  // underscores of the empty places
    std::uint16_t value_attr = 0;  // values as shown
    std::uint16_t edit_attr = 0;   // the field being edited
    std::uint16_t done_attr = 0;   // the field after its edit
    std::uint16_t show_clock = 1;
    pos_t clock_pos = make_pos(0, 50);
    std::uint16_t clock_attr = 0;
    std::uint16_t popup_title_attr = 0;
    std::uint16_t popup_normal_attr = 0;
    std::uint16_t popup_shadow = 1;
    std::uint16_t popup_spaced = 1;
    std::uint16_t blank_attr = 0;  // the window behind the places (cells a wide number may take)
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
    std::uint8_t* record = nullptr;  // the record's bytes (rec.data())
    form_style style{};
    std::uint32_t leave_on = FORM_LEAVE_DEFAULT;
    int index = 0;         // the current field
    bool changed = false;  // a field ended with EDIT_ACCEPT
    std::uint16_t last_result = EDIT_NEXT;
    int record_index = -1;  // the list index of the record edited (area number rule)
    void* user = nullptr;   // the screen's own state, for custom fields
    // The record's field table: a number's range is the table's.
    const record_layout* table = nullptr;
};

form form_make(const form_field* fields, std::size_t count, std::uint8_t* record, const form_style& style,
               const record_layout* table = nullptr);

// The range a FORM_NUMBER field takes: its table's (a field the table leaves
// open takes what its bytes hold), with the field's own message.
form_range form_number_range(const form& f, const form_field& fld);

// Told of every form made (tests that walk every form), or nullptr.
extern void (*form_made_observer)(const form& f);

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
// with f.index on the field that gave it. A click on another field's place
// (one that is edited: not a skipped slot) moves the loop there.
std::uint16_t form_run(form& f);
// The edited field whose value place holds the cell, or -1.
int form_field_at(const form& f, int row, int col);

// Reading and writing a field's value in the record (numbers of 1, 2 or 4 bytes).
std::uint32_t form_get(const form& f, const form_field& fld);
void form_put(form& f, const form_field& fld, std::uint32_t value);
// The FORM_BOOL truth of a value.
bool form_truth(const form_field& fld, std::uint32_t value);

// The stock yes/no popup: Y "Yes" and N "No", storing 1 and 0.
extern const POPUP_ITEM form_yes_no_items[2];
extern const std::uint32_t form_yes_no_codes[2];  // 1, 0
constexpr form_popup form_yes_no_popup(pos_t pos, const char* prompt, std::uint32_t mask = 0) {
    return {
        .pos = pos, .prompt = prompt, .items = form_yes_no_items, .count = 2, .codes = form_yes_no_codes, .mask = mask};
}

extern const char* const form_names_yn[2];       // "N", "Y"
extern const char* const form_names_yes_no_[2];  // "No_", "Yes"

// Shows a number in the place of `fld` (value_attr), whole when it fits the
// place or its room, else marked; clears the room behind the place first.
void form_show_number(const form& f, const form_field& fld, const char* text);
// Before number_edit (range up to `max`) runs on `text`: number_edit marks a
// value wider than its digits, so what the room behind showed of it is cleared.
void form_clear_room(const form& f, const form_field& fld, const char* text, std::uint16_t max);
