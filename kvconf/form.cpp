#include "kvconf/form.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bbsdata/packed_date.h"
#include "tui/colors.h"
#include "tui/mouse.h"
#include "tui/window.h"

// Yes stands first in the popup but must be stored as 1, so position and value differ: picking Yes
// is item 0, form_yes_no_codes[0] is 1, and form_names_yn[1] shows "Y".
const POPUP_ITEM form_yes_no_items[2] = {{'Y', "Yes"}, {'N', "No"}};
const std::uint32_t form_yes_no_codes[2] = {1, 0};
const char* const form_names_yn[2] = {"N", "Y"};
const char* const form_names_yes_no_[2] = {"No_", "Yes"};

void (*form_made_observer)(const form& f) = nullptr;

form form_make(const form_field* fields, std::size_t count, std::uint8_t* record, const form_style& style,
               const record_layout* table) {
    form f;
    f.fields = fields;
    f.count = static_cast<int>(count);
    f.record = record;
    f.style = style;
    f.table = table;
    if (form_made_observer) form_made_observer(f);
    return f;
}

form_range form_number_range(const form& f, const form_field& fld) {
    const field_desc* d = f.table ? table_field_at(*f.table, fld.value.off, fld.value.size) : nullptr;
    if (!d) return fld.range;
    const bool open = d->lo > d->hi;
    return {static_cast<std::uint32_t>(open ? field_layout_min(*d) : d->lo),
            static_cast<std::uint32_t>(open ? field_layout_max(*d) : d->hi), fld.range.error};
}

// Reads the colour globals at the time of the call, so a style made before the colours change
// keeps the old ones.
form_style form_style_box2() {
    form_style s;
    s.empty_attr = color_box2_normal;
    s.value_attr = color_box2_normal;
    s.edit_attr = color_box2_hilite;
    s.done_attr = color_box2_normal;
    s.show_clock = 1;
    s.clock_pos = make_pos(0, 50);
    s.clock_attr = color_box1_normal;
    s.popup_title_attr = color_box2_hilite;
    s.popup_normal_attr = color_box2_normal;
    s.blank_attr = color_box1_normal;
    return s;
}

// Only sizes 1, 2 and 4 are numbers. Any other size reads as 0, and form_put then writes nothing.
std::uint32_t form_get(const form& f, const form_field& fld) {
    const std::uint8_t* p = f.record + fld.value.off;
    switch (fld.value.size) {
    case 1: return p[0];
    case 2: return load_u16(p);
    case 4: return load_u32(p);
    default: return 0;
    }
}

// The value is cut to the field's size, so 300 put into one byte becomes 44. Range checks have to
// come before this call.
void form_put(form& f, const form_field& fld, std::uint32_t value) {
    std::uint8_t* p = f.record + fld.value.off;
    switch (fld.value.size) {
    case 1: p[0] = static_cast<std::uint8_t>(value); break;
    case 2: store_u16(p, static_cast<std::uint16_t>(value)); break;
    case 4: store_u32(p, value); break;
    default: break;
    }
}

// With a mask only its bits count: for mask 4, a value of 5 is true and 3 is false. Without one,
// any value but 0 is true.
bool form_truth(const form_field& fld, std::uint32_t value) {
    return fld.popup.mask ? (value & fld.popup.mask) != 0 : value != 0;
}

void form_draw_labels(const form_label* labels, std::size_t count, std::uint16_t attr) {
    for (std::size_t i = 0; i < count; ++i)
        scr_put_text(labels[i].pos, static_cast<std::uint16_t>(std::strlen(labels[i].text)), attr, labels[i].text);
}

namespace {

// The record's string as text, bounded by its array (a damaged record may
// lack the NUL); the record itself is only read.
std::string text_of(const form& f, const form_field& fld) {
    const char* s = reinterpret_cast<const char*>(f.record + fld.value.off);
    return std::string(s, strnlen(s, fld.value.size));
}

// The result may point into buf, so it is good only as long as buf is. A format takes precedence
// over the names, and a value beyond the names falls back to the other text or to an empty one.
const char* choice_text(const form& f, const form_field& fld, char* buf, std::size_t n) {
    std::uint32_t v = form_get(f, fld);
    if (fld.options & FORM_BOOL) v = form_truth(fld, v) ? 1 : 0;
    if (fld.shown.format) {
        // The sum is formed in 64 bits before it is narrowed for printing; a stored 5 with an
        // offset of 1 prints as 6.
        std::snprintf(buf, n, fld.shown.format, static_cast<unsigned>(static_cast<long long>(v) + fld.shown.offset));
        return buf;
    }
    if (fld.shown.names && v < fld.shown.count) return fld.shown.names[v];
    return fld.shown.other ? fld.shown.other : "";
}

// The empty place: the table's, else that of the kind (a flag set is blank,
// a time "__:__"), else underscores.
const char* empty_of(const form_field& fld) {
    if (fld.empty) return fld.empty;
    if (fld.kind == FORM_FLAGS) return "                ";
    if (fld.kind == FORM_TIME) return "__:__";
    return nullptr;
}

void show_empty(const form& f, const form_field& fld) {
    if (const char* empty = empty_of(fld))
        scr_put_text(fld.pos, fld.width, f.style.empty_attr, empty);
    else
        scr_put_cells('_', f.style.empty_attr, fld.pos, fld.width);
}

void notice(const form& f, const char* message) {
    error_box(ERROR_BOX_NOTICE, f.style.show_clock, message, f.style.clock_pos, f.style.clock_attr);
}

// Edited in a buffer of its own: accepting writes this field's array only,
// the new text with zeros behind it; any other result leaves every byte of
// the record as read.
std::uint16_t edit_text(form& f, const form_field& fld) {
    const form_style& s = f.style;
    char buf[256] = {};
    const std::string old = text_of(f, fld);
    // At most 255 characters are taken over, so the zeroed buffer stays terminated even when the
    // record's text has no NUL.
    std::memcpy(buf, old.data(), std::min(old.size(), sizeof buf - 1));
    std::uint16_t r = field_edit(fld.pos, s.edit_attr, s.done_attr, s.show_clock, s.clock_pos, s.clock_attr,
                                 fld.text.picture, buf, fld.text.hook);
    // A size of 0 must be kept out, because size - 1 below would wrap round to a huge length.
    // Otherwise the last byte stays zero: a field of 36 bytes takes at most 35 characters.
    if (r == EDIT_ACCEPT && fld.value.size > 0) {
        char* dst = reinterpret_cast<char*>(f.record + fld.value.off);
        std::memset(dst, 0, fld.value.size);
        std::memcpy(dst, buf, std::min(std::strlen(buf), fld.value.size - 1));
    }
    return r;
}

}  // namespace

// Blanks what a wide number leaves behind the editor's own cells. For 40000 with a maximum of 255,
// the editor covers 3 cells, so with a room of 5 the last two are cleared; otherwise the old
// digits would stand beside the input.
void form_clear_room(const form& f, const form_field& fld, const char* text, std::uint16_t max) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(max));
    const std::size_t editor = std::strlen(digits);
    if (std::strlen(text) > editor && fld.room > editor)
        scr_put_cells(' ', f.style.blank_attr, make_pos(pos_row(fld.pos), pos_col(fld.pos) + static_cast<int>(editor)),
                      static_cast<std::uint16_t>(fld.room - editor));
}

namespace {

// Holds only for a field inside f.fields; a copy of a field would give a meaningless index.
int index_of(const form& f, const form_field& fld) { return static_cast<int>(&fld - f.fields); }

std::uint16_t edit_number(form& f, const form_field& fld) {
    const form_style& s = f.style;
    const form_range range = form_number_range(f, fld);
    auto lo = static_cast<std::uint16_t>(range.min > 0xFFFF ? 0xFFFF : range.min);
    auto hi = static_cast<std::uint16_t>(range.max > 0xFFFF ? 0xFFFF : range.max);
    for (;;) {
        char buf[20];
        const std::uint32_t old = form_get(f, fld);
        std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(old));
        form_clear_room(f, fld, buf, hi);
        std::uint16_t r =
            number_edit(fld.pos, s.edit_attr, s.done_attr, buf, lo, hi, s.show_clock, s.clock_pos, s.clock_attr);
        unsigned long n = std::strtoul(buf, nullptr, 10);
        // number_edit hands a value accepted untouched back as given: one
        // outside the range (read from the file) is not stored again below.
        if (r != EDIT_ACCEPT || (n >= range.min && n <= range.max)) {
            if (r == EDIT_ACCEPT) form_put(f, fld, static_cast<std::uint32_t>(n));
            form_show_field(f, index_of(f, fld));
            return r;
        }
        if (!range.error) {  // the record keeps its value: show it again
            form_show_field(f, index_of(f, fld));
            return r;
        }
        notice(f, range.error);
    }
}

// A stored number wider than the picture cannot be typed over digit by digit:
// it is shown marked and the edit starts empty; accepted without typing, the
// record keeps it.
std::uint16_t edit_digits(form& f, const form_field& fld) {
    const form_style& s = f.style;
    char buf[100];
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(form_get(f, fld)));
    if (std::strlen(buf) > fld.width) {
        // The whole number may have been shown in the room behind the place:
        // none of its digits may stay beside the marks.
        if (fld.room > fld.width)
            scr_put_cells(' ', s.blank_attr, make_pos(pos_row(fld.pos), pos_col(fld.pos) + fld.width),
                          static_cast<std::uint16_t>(fld.room - fld.width));
        // Emptied so that the editor does not start from digits that cannot fit: 12345 in a place
        // of 4 is shown as marks, and only typing replaces it.
        buf[0] = 0;
        scr_put_cells(NUMBER_TOO_WIDE, s.value_attr, fld.pos, fld.width);
    }
    bool typed = false;
    std::uint16_t r = field_edit_typed(fld.pos, s.edit_attr, s.done_attr, s.show_clock, s.clock_pos, s.clock_attr,
                                       fld.text.picture, buf, nullptr, &typed);
    // Typed tells a deliberate entry from a plain acceptance. An entry typed and then emptied is
    // stored as 0, since strtoul finds no digits.
    if (r == EDIT_ACCEPT && typed) form_put(f, fld, static_cast<std::uint32_t>(std::strtoul(buf, nullptr, 10)));
    form_show_field(f, index_of(f, fld));
    return r;
}

// Reads at most two characters and looks at the second only if the first is not the terminator, so
// "7" gives 7 and an empty text gives 0.
unsigned two_digits(const char* s) {
    char part[3] = {s[0], s[0] ? s[1] : '\0', 0};
    return static_cast<unsigned>(std::strtoul(part, nullptr, 10));
}

std::uint16_t edit_time(form& f, const form_field& fld) {
    const form_style& s = f.style;
    for (;;) {
        auto t = static_cast<std::uint16_t>(form_get(f, fld));
        char buf[8];
        // The buffer holds the four digits without the colon: 9:05 becomes "0905" and is drawn as
        // "09" and "05" around it.
        std::snprintf(buf, sizeof buf, "%02u%02u", packed_time_hours(t), packed_time_minutes(t));
        scr_put_cells('_', s.empty_attr, fld.pos, 5);
        scr_printf(fld.pos, 5, s.value_attr, "%2.2s:%2.2s", buf, buf + 2);
        bool typed = false;
        std::uint16_t r = field_edit_typed(fld.pos, s.edit_attr, s.done_attr, s.show_clock, s.clock_pos, s.clock_attr,
                                           "00J00", buf, nullptr, &typed);
        if (r != EDIT_ACCEPT) return r;
        // Accepted as shown: the stored time stays whole, its seconds and a
        // value no clock shows (one read from the file) included.
        if (!typed) {
            form_show_field(f, index_of(f, fld));
            return r;
        }
        // A short entry is read from the left: "1" means 01:00, and "123" means 12 hours and 3
        // minutes. The length is checked so that nothing behind the terminator is read.
        std::size_t len = std::strlen(buf);
        unsigned hours = two_digits(buf);
        unsigned minutes = len > 2 ? two_digits(buf + 2) : 0;
        if (hours > 23 || minutes > 59) {
            error_box(ERROR_BOX_NOTICE, (fld.options & FORM_NOTICE_NO_CLOCK) ? 0 : s.show_clock,
                      "Invalid time!  Times must be between 00:00 and 23:59!", s.clock_pos, s.clock_attr);
            // The next round starts from the stored time, not from the refused one.
            continue;
        }
        form_put(f, fld, make_packed_time(hours, minutes));
        form_show_field(f, index_of(f, fld));
        return r;
    }
}

std::uint16_t edit_flags(form& f, const form_field& fld) {
    const form_style& s = f.style;
    // The flag editor changes this copy, so leaving the field without accepting keeps the record's
    // flags.
    auto w = static_cast<std::uint16_t>(form_get(f, fld));
    std::uint16_t r = flags_edit(fld.pos, s.edit_attr, &w, s.done_attr, s.show_clock, s.clock_pos, s.clock_attr);
    if (r == EDIT_ACCEPT) form_put(f, fld, w);
    return r;
}

std::uint16_t edit_choice(form& f, const form_field& fld) {
    const form_style& s = f.style;
    std::uint16_t r =
        popup_menu(fld.popup.pos, s.popup_title_attr, s.popup_normal_attr, fld.popup.prompt, fld.popup.count,
                   fld.popup.items, s.popup_shadow, s.popup_spaced, s.show_clock, s.clock_pos, s.clock_attr);
    // A popup that cannot open its window would fail the same way again at
    // once: leave the form instead of asking forever.
    if (r == 0) return EDIT_ABORT;
    // Results up to 0x20 are movement and exit codes, not hotkeys, and are left for the form loop
    // to handle.
    if (r <= 0x20) return r;
    int chosen = -1;
    for (int i = 0; i < fld.popup.count; ++i)
        if (std::toupper(static_cast<unsigned char>(fld.popup.items[i].hotkey)) == r) chosen = i;
    if (chosen < 0) return EDIT_NEXT;
    // Without a code table the item's position is itself the value.
    std::uint32_t code = fld.popup.codes ? fld.popup.codes[chosen] : static_cast<std::uint32_t>(chosen);
    std::uint32_t old = form_get(f, fld);
    std::uint32_t now = code;
    if (fld.options & FORM_BOOL) {
        bool yes = code != 0;
        // The answer the value already gives keeps it as read (a switch byte of 5 stays 5).
        if (yes == form_truth(fld, old))
            now = old;
        else if (fld.popup.mask)
            now = yes ? (old | fld.popup.mask) : (old & ~fld.popup.mask);
        else
            now = yes ? 1 : 0;
        // EDIT_NEXT keeps the form from counting as changed. Without the option, the same answer
        // is put back and returned as an acceptance.
        if ((fld.options & FORM_SAME_IS_NEXT) && yes == form_truth(fld, old)) {
            form_show_field(f, index_of(f, fld));
            return EDIT_NEXT;
        }
    } else if ((fld.options & FORM_SAME_IS_NEXT) && now == old) {
        form_show_field(f, index_of(f, fld));
        return EDIT_NEXT;
    }
    form_put(f, fld, now);
    form_show_field(f, index_of(f, fld));
    return EDIT_ACCEPT;
}

}  // namespace

// An index outside the table is ignored, as are empty slots and fields of width 0, so callers need
// no check of their own.
void form_show_field(form& f, int index) {
    if (index < 0 || index >= f.count) return;
    const form_field& fld = f.fields[index];
    if (fld.kind == FORM_SKIP || fld.width == 0) return;
    const form_style& s = f.style;
    // The empty pattern goes down first, because a text shorter than the one before would leave
    // its old tail on the screen.
    show_empty(f, fld);
    switch (fld.kind) {
    case FORM_TEXT: scr_put_text(fld.pos, fld.width, s.value_attr, text_of(f, fld).c_str()); break;
    case FORM_NUMBER:
    case FORM_DIGITS: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(form_get(f, fld)));
        form_show_number(f, fld, buf);
        break;
    }
    case FORM_TIME: {
        auto t = static_cast<std::uint16_t>(form_get(f, fld));
        scr_printf(fld.pos, 5, s.value_attr, "%02u:%02u", packed_time_hours(t), packed_time_minutes(t));
        break;
    }
    case FORM_FLAGS: flags_show(fld.pos, static_cast<std::uint16_t>(form_get(f, fld)), s.value_attr); break;
    case FORM_CHOICE: {
        char buf[40];
        const char* text = choice_text(f, fld, buf, sizeof buf);
        if (fld.shown.format)
            form_show_number(f, fld, text);  // a number, perhaps wider than the place
        else
            scr_put_text(fld.pos, fld.width, s.value_attr, text);
        break;
    }
    case FORM_CUSTOM:
        if (fld.custom.show) fld.custom.show(f, fld);
        break;
    case FORM_SKIP: break;
    }
}

// In a place of 4 with a room of 5, "12345" is written whole over 5 cells. "42" goes through
// number_text_show in 4, and the fifth is blanked first so that no digit of an earlier wide number
// remains.
void form_show_number(const form& f, const form_field& fld, const char* text) {
    const std::size_t len = std::strlen(text);
    if (fld.room > fld.width)
        scr_put_cells(' ', f.style.blank_attr, make_pos(pos_row(fld.pos), pos_col(fld.pos) + fld.width),
                      static_cast<std::uint16_t>(fld.room - fld.width));
    if (len > fld.width && len <= fld.room)
        scr_put_text(fld.pos, static_cast<std::uint16_t>(len), f.style.value_attr, text);
    else
        number_text_show(fld.pos, fld.width, f.style.value_attr, text);
}

void form_draw_values(form& f) {
    for (int i = 0; i < f.count; ++i) form_show_field(f, i);
}

std::uint16_t form_edit_field(form& f, int index) {
    if (index < 0 || index >= f.count) return EDIT_ABORT;
    const form_field& fld = f.fields[index];
    switch (fld.kind) {
    case FORM_TEXT: return edit_text(f, fld);
    case FORM_NUMBER: return edit_number(f, fld);
    case FORM_DIGITS: return edit_digits(f, fld);
    case FORM_TIME: return edit_time(f, fld);
    case FORM_FLAGS: return edit_flags(f, fld);
    case FORM_CHOICE: return edit_choice(f, fld);
    case FORM_CUSTOM: return fld.custom.edit ? fld.custom.edit(f, fld) : std::uint16_t{EDIT_NEXT};
    // Going up from field 3 over an empty slot at 2 has to arrive at 1; a fixed EDIT_NEXT would
    // throw the user back to 3.
    case FORM_SKIP: break;
    }
    // An empty slot passes the movement on in the direction it came from.
    return f.last_result == EDIT_PREV ? std::uint16_t{EDIT_PREV} : std::uint16_t{EDIT_NEXT};
}

// Gives the first field whose place covers the cell, or -1. Only the width counts, not the room: a
// field at column 24 with width 1 is hit at 24 and not at 25. Fields that cannot be edited are
// passed over.
int form_field_at(const form& f, int row, int col) {
    for (int i = 0; i < f.count; ++i) {
        const form_field& fld = f.fields[i];
        if (fld.kind == FORM_SKIP || fld.width == 0 || (fld.kind == FORM_CUSTOM && !fld.custom.edit)) continue;
        if (row == pos_row(fld.pos) && col >= pos_col(fld.pos) && col < pos_col(fld.pos) + fld.width) return i;
    }
    return -1;
}

std::uint16_t form_run(form& f) {
    if (f.count <= 0) return EDIT_ABORT;
    if (f.index < 0 || f.index >= f.count) f.index = 0;
    // A click on another field ends the edit of this one (EDIT_MOUSE) and moves there.
    const mouse_claim clicks([&f](const mouse_event& e) {
        const int at = mouse_is_press(e) ? form_field_at(f, e.row, e.col) : -1;
        return at >= 0 && at != f.index;
    });
    for (;;) {
        std::uint16_t r = form_edit_field(f, f.index);
        field_edit_forget_click();
        if (r == EDIT_MOUSE) {
            const mouse_event& e = mouse_last();
            f.index = form_field_at(f, e.row, e.col);
            f.last_result = r;
            field_edit_enter_by_click(e);  // a text field starts where it was clicked
            continue;
        }
        // A bad picture would come back at once, for ever: leave the form.
        if (r == EDIT_BAD_PICTURE) r = EDIT_ABORT;
        if (r == EDIT_ACCEPT) f.changed = true;
        f.last_result = r;
        if (r < 32 && (f.leave_on & form_result_bit(r))) return r;
        switch (r) {
        case EDIT_ACCEPT:
        case EDIT_NEXT: f.index = f.index + 1 < f.count ? f.index + 1 : 0; break;
        case EDIT_PREV: f.index = f.index > 0 ? f.index - 1 : f.count - 1; break;
        default: break;  // the same field again
        }
    }
}
