/*
 * Supplies the editors and painters that record forms plug into their custom fields, together with
 * the windows, the run loop and the write error box around them. An editor takes its starting
 * value from the form's record, except for passwords, which start empty, and writes back only an
 * accepted entry, so a cancelled edit leaves the record alone. The number and choice editors cast
 * `custom.data` without a check, so the field table must pair each editor with the matching
 * settings type. area_form_run wraps form_run so that a changed area is not stored with the number
 * 0.
 */
#include "kvconf/record_fields.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bbsdata/packed_date.h"
#include "kvconf/notice.h"
#include "kvconf/record_list_screen.h"
#include "tui/color_date.h"
#include "tui/colors.h"

// A null result has already been announced with a notice, so callers only need to return. An
// opened window is the caller's to close.
WINDOW* record_window_open(const char* title, pos_t notice_clock_pos) {
    WINDOW* w = win_open(make_pos(0, 0), make_pos(24, 79), color_box1_normal, 1);
    if (!w) {
        window_failed_notice(notice_clock_pos);
        return nullptr;
    }
    scr_put_text(make_pos(0, 1), 40, color_box1_hilite, title);
    scr_put_text(make_pos(24, 1), 40, color_box1_normal, " Press F1 for Help ");
    return w;
}

// Entries are numbered from 1 for the user. With 12 records, index 12 gives "#13 [New]", because
// an index equal to the count is a record not yet in the list.
WINDOW* record_form_window_open(const char* what, int index, std::size_t count) {
    char title[64];
    std::snprintf(title, sizeof title, " Edit %s Entry #%u%s ", what, static_cast<unsigned>(index + 1),
                  index == static_cast<int>(count) ? " [New]" : "");
    return record_window_open(title);
}

namespace {

std::uint16_t clock_attr(const form& f) { return f.style.clock_attr; }

}  // namespace

// ---- area number

std::uint16_t area_number_edit(form& f, const form_field& fld) {
    const auto* rule = static_cast<const area_number_rule*>(fld.custom.data);
    const int self = f.record_index;
    for (;;) {
        char text[12] = "";
        const unsigned old = form_get(f, fld);
        if (old) std::snprintf(text, sizeof text, "%u", old);
        form_clear_room(f, fld, text, 9999);
        const std::uint16_t r = number_edit(fld.pos, f.style.edit_attr, f.style.done_attr, text, 0, 9999,
                                            f.style.show_clock, f.style.clock_pos, clock_attr(f));
        if (r != EDIT_ACCEPT) {
            form_show_field(f, f.index);
            return r;
        }
        const unsigned n = static_cast<unsigned>(std::strtoul(text, nullptr, 10));
        // Empty text converts to 0 as well, so an accepted blank is refused here too.
        if (n == 0) {
            notice(rule->zero_message);
        } else if (rule->find(n, self) >= 0) {
            char msg[120];
            std::snprintf(msg, sizeof msg, rule->duplicate_format, n);
            notice(msg);
        } else {
            form_put(f, fld, n);
            form_show_field(f, f.index);
            return EDIT_ACCEPT;
        }
        // After a refusal the loop starts over from the record: with 7 stored and a taken 12
        // typed, the field goes back to 7.
        form_show_field(f, f.index);
    }
}

void area_number_show(form& f, const form_field& fld) {
    const unsigned n = form_get(f, fld);
    char text[12];
    std::snprintf(text, sizeof text, "%u", n);
    if (n) form_show_number(f, fld, text);
}

// Returns 1 to store and 0 to drop. A changed record with number 0 gets one warning and a return
// to the number field; leaving again with 0 drops the changes.
int area_form_run(form& f, int number_index) {
    const form_field& number = f.fields[number_index];
    bool warned = false;
    for (;;) {
        const std::uint16_t r = form_run(f);
        // Save with nothing changed does not end the form; it moves on to the next field, and from
        // the last to the first.
        if (r == EDIT_SAVE_EXIT && !f.changed) {
            f.index = (f.index + 1) % f.count;
            continue;
        }
        if (!f.changed || form_get(f, number) != 0) return f.changed ? 1 : 0;
        if (warned) return 0;
        warned = true;
        notice(static_cast<const area_number_rule*>(number.custom.data)->zero_message);
        f.index = number_index;
    }
}

// ---- numbers empty at 0

std::uint16_t blank_zero_number_edit(form& f, const form_field& fld) {
    const auto* range = static_cast<const number_range*>(fld.custom.data);
    char text[12] = "";
    const unsigned old = form_get(f, fld);
    if (old) std::snprintf(text, sizeof text, "%u", old);
    const std::uint16_t r = number_edit(fld.pos, f.style.edit_attr, f.style.done_attr, text, range->min, range->max,
                                        f.style.show_clock, f.style.clock_pos, clock_attr(f));
    if (r == EDIT_ACCEPT) form_put(f, fld, static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)));
    form_show_field(f, f.index);
    return r;
}

// Can be shared because area_number_show does not read custom.data; here that points to a
// number_range, not an area_number_rule.
void blank_zero_number_show(form& f, const form_field& fld) { area_number_show(f, fld); }

// ---- choices over bits

std::uint16_t bits_choice_edit(form& f, const form_field& fld) {
    const auto* c = static_cast<const bits_choice*>(fld.custom.data);
    const std::uint16_t r = popup_menu(c->popup_pos, f.style.popup_title_attr, f.style.popup_normal_attr, c->prompt,
                                       c->item_count, c->items, f.style.popup_shadow, f.style.popup_spaced,
                                       f.style.show_clock, f.style.clock_pos, clock_attr(f));
    if (r == 0) return EDIT_ABORT;  // no window for the popup: asking again would fail the same way
    for (std::uint16_t i = 0; i < c->item_count; ++i) {
        if (r != static_cast<std::uint16_t>(static_cast<unsigned char>(c->items[i].hotkey))) continue;
        const std::uint8_t v = f.record[fld.value.off];
        // Clears the masked bits, then sets the chosen ones: with mask 0x0C, byte 0x15 and code
        // 0x08 give 0x11 | 0x08 = 0x19.
        f.record[fld.value.off] = static_cast<std::uint8_t>((v & ~c->mask) | (c->codes[i] & c->mask));
        form_show_field(f, f.index);
        return EDIT_ACCEPT;
    }
    return r;
}

// The whole byte goes to `name`, which has to pick out its own bits.
void bits_choice_show(form& f, const form_field& fld) {
    const auto* c = static_cast<const bits_choice*>(fld.custom.data);
    scr_put_text(fld.pos, fld.width, f.style.value_attr, c->name(f.record[fld.value.off]));
}

// ---- dates

std::uint16_t date_field_edit(form& f, const form_field& fld) {
    const std::uint16_t old = static_cast<std::uint16_t>(form_get(f, fld));
    char text[12];
    date_text_from_packed(old, text);  // "" for a date not set: accepted unchanged it stays 0
    date_show(fld.pos, old, f.style.done_attr);
    const std::uint16_t r = date_edit(fld.pos, f.style.edit_attr, text, f.style.done_attr, f.style.show_clock,
                                      f.style.clock_pos, clock_attr(f));
    // Accepted as shown, the stored date stays as read: its text cannot tell
    // every date (a year from 2080 on reads as 19xx) or one no calendar has.
    char shown[12];
    // Converted a second time because the editor has worked on `text`.
    date_text_from_packed(old, shown);
    if (r == EDIT_ACCEPT && std::strcmp(text, shown) != 0) form_put(f, fld, text[0] ? mmddyy_to_date(text) : 0);
    form_show_field(f, f.index);
    return r;
}

void date_field_show(form& f, const form_field& fld) {
    date_show(fld.pos, static_cast<std::uint16_t>(form_get(f, fld)), f.style.value_attr);
}

// ---- password

namespace {

void draw_hidden(pos_t pos, const char* mask, const char* value, std::uint16_t attr) {
    const std::size_t width = std::strlen(mask);
    const std::size_t len = std::strlen(value);
    for (std::size_t c = 0; c < width; ++c)
        scr_put_cells(c < len ? '*' : '_', attr, make_pos(pos_row(pos), pos_col(pos) + static_cast<int>(c)), 1);
}

}  // namespace

// Returns 0 when the filter refuses the key. Keys already handled skip the filter but still
// redraw, since they may have changed the text or the column.
std::uint16_t password_echo_hook(pos_t pos, std::uint16_t edit_attr, std::uint16_t done_attr, std::uint16_t show_clock,
                                 pos_t clockline_pos, std::uint16_t clockline_attr, const char* mask, char* value,
                                 std::uint16_t* column, std::uint16_t* index, std::uint16_t insert_mode,
                                 std::uint16_t key, std::uint16_t handled) {
    if (!handled && text_char_filter(pos, edit_attr, done_attr, show_clock, clockline_pos, clockline_attr, mask, value,
                                     column, index, insert_mode, key, handled) == 0)
        return 0;
    // Draw the field ourselves and ask only for the cursor: the editor's own
    // redraw would show the characters.
    draw_hidden(pos, mask, value, edit_attr);
    cursor_set(make_pos(pos_row(pos), pos_col(pos) + *column));
    return 2;
}

std::uint16_t password_field_edit(form& f, const form_field& fld) {
    char text[64] = "";
    // One byte is kept for the ending zero: a field of 16 bytes gives 15 and the picture F015.
    // `text` holds at most 63 characters, which limits the size of field this can serve.
    const std::size_t cap = fld.value.size - 1u;
    char picture[8];
    // A digit picture: text_char_filter takes every other character as typed.
    std::snprintf(picture, sizeof picture, "F0%u", static_cast<unsigned>(cap));
    scr_put_cells('_', f.style.edit_attr, fld.pos, fld.width);
    const std::uint16_t r = field_edit(fld.pos, f.style.edit_attr, f.style.done_attr, f.style.show_clock,
                                       f.style.clock_pos, clock_attr(f), picture, text, password_echo_hook);
    // The editor has just redrawn the value: cover it before anything is shown.
    scr_put_cells('_', f.style.empty_attr, fld.pos, fld.width);
    // Accepting an empty entry keeps the old password; it is not a way to remove one.
    if (r == EDIT_ACCEPT && text[0]) {
        char* dst = reinterpret_cast<char*>(f.record + fld.value.off);
        // The whole field is zeroed first so that the tail of a longer old password does not
        // remain behind a shorter one.
        std::memset(dst, 0, fld.value.size);
        std::memcpy(dst, text, std::strlen(text) < cap ? std::strlen(text) : cap);
    }
    std::memset(text, 0, sizeof text);
    form_show_field(f, f.index);
    return r;
}

void password_field_show(form& f, const form_field& fld) {
    // Eight stars are shown whatever the length, and nothing for an empty password.
    if (f.record[fld.value.off]) scr_put_text(fld.pos, fld.width, f.style.value_attr, "********");
}

// `err` is an errno value, turned into text by strerror; callers have to save it before another
// call can overwrite errno.
void record_write_failed(const char* file_name, int err) {
    std::string msg = "Not stored: unable to write ";
    msg += file_name;
    msg += " (";
    msg += std::strerror(err);
    msg += ")!";
    error_box(ERROR_BOX_ERROR, REC_CLOCK, msg.c_str(), REC_CLOCK_POS, color_box1_normal);
}
