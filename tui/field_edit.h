// The single-line editors: the picture-driven text field, numbers and flag
// sets, the edit result codes and the stock field hooks.
#pragma once

#include <cstdint>

#include "platform/console.h"
#include "tui/screen.h"

enum : std::uint16_t {
    EDIT_ACCEPT = 3,
    EDIT_ABORT = 4,
    EDIT_SAVE_EXIT = 5,
    EDIT_NEXT = 6,
    EDIT_PREV = 7,
    EDIT_PGDN = 8,
    EDIT_PGUP = 9,
    EDIT_UP = 10,
    EDIT_DOWN = 11,
    // A click on another place of the screen ended the edit (the value is
    // kept as it was, as for every result but EDIT_ACCEPT).
    EDIT_MOUSE = 12,
    EDIT_BAD_PICTURE = 20,
};

// Hook results: 0 refuse (beep), 1 redraw, 2 cursor only, 3+ finish with that code.
using field_hook = std::uint16_t (*)(pos_t pos, std::uint16_t edit_attr, std::uint16_t done_attr,
                                     std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr,
                                     const char* mask, char* value, std::uint16_t* column, std::uint16_t* index,
                                     std::uint16_t insert_mode, std::uint16_t key, std::uint16_t handled);

std::uint16_t field_edit(pos_t pos, std::uint16_t edit_attr, std::uint16_t done_attr, std::uint16_t show_clock,
                         pos_t clockline_pos, std::uint16_t clockline_attr, const char* picture, char* value,
                         field_hook hook);
// As field_edit; `typed` tells whether any key changed the value, so that a
// caller can tell a value accepted as it was handed in from one typed anew.
std::uint16_t field_edit_typed(pos_t pos, std::uint16_t edit_attr, std::uint16_t done_attr, std::uint16_t show_clock,
                               pos_t clockline_pos, std::uint16_t clockline_attr, const char* picture, char* value,
                               field_hook hook, bool* typed);
// As field_edit, but every character of the value is shown as an asterisk
// (passwords: what is typed never appears on the screen).
std::uint16_t field_edit_hidden(pos_t pos, std::uint16_t edit_attr, std::uint16_t done_attr, std::uint16_t show_clock,
                                pos_t clockline_pos, std::uint16_t clockline_attr, const char* picture, char* value,
                                field_hook hook);
// A click that moves the editing to another field (the form following it):
// the next field_edit puts its cursor on the clicked character, or behind the
// text when the click lies past it, if the click is in that field. Every
// field_edit call uses it up; field_edit_forget_click drops it unused.
void field_edit_enter_by_click(const mouse_event& e);
void field_edit_forget_click();

// A value accepted without typing comes back exactly as it was given (even one
// below min); a value wider than the field is shown as not fitting, and the
// first key that edits it starts from an empty field.
std::uint16_t number_edit(pos_t pos, std::uint16_t edit_attr, std::uint16_t done_attr, char* value, std::uint16_t min,
                          std::uint16_t max, std::uint16_t show_clock, pos_t clockline_pos,
                          std::uint16_t clockline_attr);
std::uint16_t flags_edit(pos_t pos, std::uint16_t edit_attr, std::uint16_t* flags, std::uint16_t done_attr,
                         std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr);
void flags_show(pos_t pos, std::uint16_t flags, std::uint16_t attr);

// What a number place shows when its value is too wide for it: every cell of
// the place holds this mark, so a number is never cut to another one.
constexpr std::uint8_t NUMBER_TOO_WIDE = '*';
// Writes `text` in the `width` cells at pos when it fits, else fills them with
// NUMBER_TOO_WIDE; false when it did not fit.
bool number_text_show(pos_t pos, std::uint16_t width, std::uint16_t attr, const char* text);

// The result code a key gives in the toolkit's editors: Enter 3, Esc and Alt-Q 4,
// Alt-X and Ctrl-End 5, Tab 6, Shift-Tab 7, PgDn 8, PgUp 9, with `arrows`
// Up 10 and Down 11, and a claimed click (KEY_MOUSE) 12; 0 for any other key.
std::uint16_t edit_key_result(std::uint16_t key, bool arrows = true);

std::uint16_t text_char_filter(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t, const char*,
                               char*, std::uint16_t*, std::uint16_t*, std::uint16_t, std::uint16_t, std::uint16_t);
std::uint16_t first_char_filter(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t, const char*,
                                char*, std::uint16_t*, std::uint16_t*, std::uint16_t, std::uint16_t, std::uint16_t);
std::uint16_t basename_char_filter(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t,
                                   const char*, char*, std::uint16_t*, std::uint16_t*, std::uint16_t, std::uint16_t,
                                   std::uint16_t);
std::uint16_t filename_char_filter(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t,
                                   const char*, char*, std::uint16_t*, std::uint16_t*, std::uint16_t, std::uint16_t,
                                   std::uint16_t);
std::uint16_t path_char_filter(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t, const char*,
                               char*, std::uint16_t*, std::uint16_t*, std::uint16_t, std::uint16_t, std::uint16_t);
