// Field editors and windows the record forms share beyond the form engine:
// the area number with its uniqueness rule, choices over a few bits of a byte,
// dates that may be "not set", and the password that is never shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "bbsdata/record_list.h"
#include "kvconf/form.h"
#include "kvconf/record_list_screen.h"
#include "tui/window.h"

// The whole-screen window of a record screen: frame style 1 in
// color_box1_normal, the title at (0,1), " Press F1 for Help " at (24,1).
// Reports "Unable to open window!" (with the clock at `notice_clock_pos`) and
// returns nullptr when it cannot open.
WINDOW* record_window_open(const char* title, pos_t notice_clock_pos = REC_CLOCK_POS);
// The same for the form of record `index` of a list of `count`: the title
// " Edit <what> Entry #<index + 1> ", with " [New]" for the add line's record.
WINDOW* record_form_window_open(const char* what, int index, std::size_t count);

// An area number field (FORM_CUSTOM, data = area_number_rule, f.record_index =
// the list index of the record being edited): number_edit 0..9999, empty when
// 0; on acceptance 0 and a number held by any other entry are refused with a
// notice and the field is edited again.
struct area_number_rule {
    const char* zero_message;
    const char* duplicate_format;  // one %u
    // Index of the first entry other than `except` with this number, else -1.
    std::function<int(unsigned number, int except)> find;
};
// The usual `find`: a list of records that begin with their area number.
template <typename T>
int find_area_number(const record_list<T>& list, unsigned number, int except) {
    for (std::size_t i = 0; i < list.count(); ++i)
        if (static_cast<int>(i) != except && list[i]->get(T::area_number) == number) return static_cast<int>(i);
    return -1;
}
std::uint16_t area_number_edit(form& f, const form_field& fld);
void area_number_show(form& f, const form_field& fld);
// The field loop of the area forms: Ctrl-End ends the form only once a field
// was accepted (before that it acts as Tab); Esc ends it keeping what was
// accepted. A changed area still numbered 0 (a new one whose number was never
// given) is not stored: the notice is shown and the number field edited again;
// leaving once more without a number drops the changes. Returns 1 to store.
int area_form_run(form& f, int number_index);

// A number shown and edited empty when it is 0 (FORM_CUSTOM, data = number_range).
struct number_range {
    std::uint16_t min, max;
};
std::uint16_t blank_zero_number_edit(form& f, const form_field& fld);
void blank_zero_number_show(form& f, const form_field& fld);

// A popup over some bits of one byte (FORM_CUSTOM, data = bits_choice): the
// chosen item's code replaces the bits under `mask`, the other bits are kept;
// every choice counts as accepted.
struct bits_choice {
    pos_t popup_pos;
    const char* prompt;
    const POPUP_ITEM* items;
    std::uint16_t item_count;
    const std::uint8_t* codes;
    std::uint8_t mask;
    const char* (*name)(std::uint8_t value);
};
std::uint16_t bits_choice_edit(form& f, const form_field& fld);
void bits_choice_show(form& f, const form_field& fld);

// A packed date (FORM_CUSTOM, 2 bytes): MM/DD/YY through date_edit; a date of
// 0 ("not set") is shown and edited as "__/__/__", so accepting it unchanged,
// or clearing the field, stores 0.
std::uint16_t date_field_edit(form& f, const form_field& fld);
void date_field_show(form& f, const form_field& fld);

// The password (FORM_CUSTOM, a text field): shown as eight asterisks when one
// is stored, never in clear, not even while typed; editing starts empty;
// accepting an empty entry keeps the stored password.
std::uint16_t password_field_edit(form& f, const form_field& fld);
void password_field_show(form& f, const form_field& fld);
// The field hook behind it: text_char_filter's characters, echoed as '*'.
std::uint16_t password_echo_hook(pos_t pos, std::uint16_t edit_attr, std::uint16_t done_attr, std::uint16_t show_clock,
                                 pos_t clockline_pos, std::uint16_t clockline_attr, const char* mask, char* value,
                                 std::uint16_t* column, std::uint16_t* index, std::uint16_t insert_mode,
                                 std::uint16_t key, std::uint16_t handled);

// An error box saying that a record was not written to `file_name`, and why.
void record_write_failed(const char* file_name, int err);
