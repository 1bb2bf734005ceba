#include "kvconf/form.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbsdata/packed_date.h"
#include "tui/colors.h"
#include "tui/window.h"

const POPUP_ITEM form_yes_no_items[2] = {{'Y', "Yes"}, {'N', "No"}};
const std::uint32_t form_yes_no_codes[2] = {1, 0};
const char* const form_names_yn[2] = {"N", "Y"};
const char* const form_names_yes_no_[2] = {"No_", "Yes"};

form form_make(const form_field* fields, std::size_t count, std::uint8_t* record, const form_style& style) {
    form f;
    f.fields = fields;
    f.count = static_cast<int>(count);
    f.record = record;
    f.style = style;
    return f;
}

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
    return s;
}

std::uint32_t form_get(const form& f, const form_field& fld) {
    const std::uint8_t* p = f.record + fld.off;
    switch (fld.size) {
        case 1: return p[0];
        case 2: return load_u16(p);
        case 4: return load_u32(p);
        default: return 0;
    }
}

void form_put(form& f, const form_field& fld, std::uint32_t value) {
    std::uint8_t* p = f.record + fld.off;
    switch (fld.size) {
        case 1: p[0] = static_cast<std::uint8_t>(value); break;
        case 2: store_u16(p, static_cast<std::uint16_t>(value)); break;
        case 4: store_u32(p, value); break;
        default: break;
    }
}

bool form_truth(const form_field& fld, std::uint32_t value) {
    return fld.mask ? (value & fld.mask) != 0 : value != 0;
}

void form_draw_labels(const form_label* labels, std::size_t count, std::uint16_t attr) {
    for (std::size_t i = 0; i < count; ++i)
        scr_put_text(labels[i].pos, static_cast<std::uint16_t>(std::strlen(labels[i].text)), attr, labels[i].text);
}

namespace {

// The record's string, bounded by its array (a damaged record may lack the NUL).
char* text_in_place(form& f, const form_field& fld) {
    char* s = reinterpret_cast<char*>(f.record + fld.off);
    if (fld.size) s[fld.size - 1] = 0;
    return s;
}

const char* choice_text(const form& f, const form_field& fld, char* buf, std::size_t n) {
    std::uint32_t v = form_get(f, fld);
    if (fld.options & FORM_BOOL) v = form_truth(fld, v) ? 1 : 0;
    if (fld.format) {
        std::snprintf(buf, n, fld.format, static_cast<unsigned>(static_cast<long long>(v) + fld.shown_offset));
        return buf;
    }
    if (fld.names && v < fld.name_count) return fld.names[v];
    return fld.other_name ? fld.other_name : "";
}

void show_empty(const form& f, const form_field& fld) {
    if (fld.empty)
        scr_put_text(fld.pos, fld.width, f.style.empty_attr, fld.empty);
    else
        scr_put_cells('_', f.style.empty_attr, fld.pos, fld.width);
}

void notice(const form& f, const char* message) {
    error_box(ERROR_BOX_NOTICE, f.style.show_clock, message, f.style.clock_pos, f.style.clock_attr);
}

// Edited in place; a value that is not accepted leaves every byte of the
// field as it was (the editor restores only the string, not what follows it).
std::uint16_t edit_text(form& f, const form_field& fld) {
    const form_style& s = f.style;
    std::uint8_t saved[256];
    std::memcpy(saved, f.record + fld.off, fld.size);
    std::uint16_t r = field_edit(fld.pos, s.edit_attr, s.done_attr, s.show_clock, s.clock_pos, s.clock_attr,
                                 fld.picture, text_in_place(f, fld), fld.hook);
    if (r != EDIT_ACCEPT) std::memcpy(f.record + fld.off, saved, fld.size);
    return r;
}

std::uint16_t edit_number(form& f, const form_field& fld) {
    const form_style& s = f.style;
    auto lo = static_cast<std::uint16_t>(fld.min > 0xFFFF ? 0xFFFF : fld.min);
    auto hi = static_cast<std::uint16_t>(fld.max > 0xFFFF ? 0xFFFF : fld.max);
    for (;;) {
        char buf[20];
        std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(form_get(f, fld)));
        std::uint16_t r = number_edit(fld.pos, s.edit_attr, s.done_attr, buf, lo, hi, s.show_clock, s.clock_pos,
                                      s.clock_attr);
        if (r != EDIT_ACCEPT) return r;
        unsigned long n = std::strtoul(buf, nullptr, 10);
        if (n >= fld.min && n <= fld.max) {
            form_put(f, fld, static_cast<std::uint32_t>(n));
            return r;
        }
        if (!fld.range_error) {  // the record keeps its value: show it again
            form_show_field(f, static_cast<int>(&fld - f.fields));
            return r;
        }
        notice(f, fld.range_error);
    }
}

std::uint16_t edit_digits(form& f, const form_field& fld) {
    const form_style& s = f.style;
    char buf[100];
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(form_get(f, fld)));
    std::uint16_t r = field_edit(fld.pos, s.edit_attr, s.done_attr, s.show_clock, s.clock_pos, s.clock_attr,
                                 fld.picture, buf, nullptr);
    if (r == EDIT_ACCEPT) {
        form_put(f, fld, static_cast<std::uint32_t>(std::strtoul(buf, nullptr, 10)));
        form_show_field(f, static_cast<int>(&fld - f.fields));
    }
    return r;
}

unsigned two_digits(const char* s) {
    char part[3] = {s[0], s[0] ? s[1] : '\0', 0};
    return static_cast<unsigned>(std::strtoul(part, nullptr, 10));
}

std::uint16_t edit_time(form& f, const form_field& fld) {
    const form_style& s = f.style;
    for (;;) {
        auto t = static_cast<std::uint16_t>(form_get(f, fld));
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02u%02u", packed_time_hours(t), packed_time_minutes(t));
        scr_put_cells('_', s.empty_attr, fld.pos, 5);
        scr_printf(fld.pos, 5, s.value_attr, "%2.2s:%2.2s", buf, buf + 2);
        std::uint16_t r = field_edit(fld.pos, s.edit_attr, s.done_attr, s.show_clock, s.clock_pos, s.clock_attr,
                                     "00J00", buf, nullptr);
        if (r != EDIT_ACCEPT) return r;
        std::size_t len = std::strlen(buf);
        unsigned hours = two_digits(buf);
        unsigned minutes = len > 2 ? two_digits(buf + 2) : 0;
        if (hours > 23 || minutes > 59) {
            error_box(ERROR_BOX_NOTICE, (fld.options & FORM_NOTICE_NO_CLOCK) ? 0 : s.show_clock,
                      "Invalid time!  Times must be between 00:00 and 23:59!", s.clock_pos, s.clock_attr);
            continue;
        }
        form_put(f, fld, make_packed_time(hours, minutes));
        form_show_field(f, static_cast<int>(&fld - f.fields));
        return r;
    }
}

std::uint16_t edit_flags(form& f, const form_field& fld) {
    const form_style& s = f.style;
    auto w = static_cast<std::uint16_t>(form_get(f, fld));
    std::uint16_t r = flags_edit(fld.pos, s.edit_attr, &w, s.done_attr, s.show_clock, s.clock_pos, s.clock_attr);
    if (r == EDIT_ACCEPT) form_put(f, fld, w);
    return r;
}

std::uint16_t edit_choice(form& f, const form_field& fld) {
    const form_style& s = f.style;
    std::uint16_t r = popup_menu(fld.popup_pos, s.popup_title_attr, s.popup_normal_attr, fld.prompt,
                                 fld.item_count, fld.items, s.popup_shadow, s.popup_spaced, s.show_clock, s.clock_pos,
                                 s.clock_attr);
    // A popup that cannot open its window would fail the same way again at
    // once: leave the form instead of asking forever.
    if (r == 0) return EDIT_ABORT;
    if (r <= 0x20) return r;
    int chosen = -1;
    for (int i = 0; i < fld.item_count; ++i)
        if (std::toupper(static_cast<unsigned char>(fld.items[i].hotkey)) == r) chosen = i;
    if (chosen < 0) return EDIT_NEXT;
    std::uint32_t code = fld.codes ? fld.codes[chosen] : static_cast<std::uint32_t>(chosen);
    std::uint32_t old = form_get(f, fld);
    std::uint32_t now = code;
    if (fld.options & FORM_BOOL) {
        bool yes = code != 0;
        if (fld.mask)
            now = yes ? (old | fld.mask) : (old & ~fld.mask);
        else
            now = yes ? 1 : 0;
        if ((fld.options & FORM_SAME_IS_NEXT) && yes == form_truth(fld, old)) {
            form_show_field(f, static_cast<int>(&fld - f.fields));
            return EDIT_NEXT;
        }
    } else if ((fld.options & FORM_SAME_IS_NEXT) && now == old) {
        form_show_field(f, static_cast<int>(&fld - f.fields));
        return EDIT_NEXT;
    }
    form_put(f, fld, now);
    form_show_field(f, static_cast<int>(&fld - f.fields));
    return EDIT_ACCEPT;
}

}  // namespace

void form_show_field(form& f, int index) {
    if (index < 0 || index >= f.count) return;
    const form_field& fld = f.fields[index];
    if (fld.kind == FORM_SKIP || fld.width == 0) return;
    const form_style& s = f.style;
    show_empty(f, fld);
    switch (fld.kind) {
        case FORM_TEXT:
            scr_put_text(fld.pos, fld.width, s.value_attr, text_in_place(f, fld));
            break;
        case FORM_NUMBER:
        case FORM_DIGITS:
            scr_printf(fld.pos, fld.width, s.value_attr, "%u", static_cast<unsigned>(form_get(f, fld)));
            break;
        case FORM_TIME: {
            auto t = static_cast<std::uint16_t>(form_get(f, fld));
            scr_printf(fld.pos, 5, s.value_attr, "%02u:%02u", packed_time_hours(t), packed_time_minutes(t));
            break;
        }
        case FORM_FLAGS:
            flags_show(fld.pos, static_cast<std::uint16_t>(form_get(f, fld)), s.value_attr);
            break;
        case FORM_CHOICE: {
            char buf[40];
            scr_put_text(fld.pos, fld.width, s.value_attr, choice_text(f, fld, buf, sizeof buf));
            break;
        }
        case FORM_CUSTOM:
            if (fld.show) fld.show(f, fld);
            break;
        case FORM_SKIP:
            break;
    }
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
        case FORM_CUSTOM: return fld.edit ? fld.edit(f, fld) : std::uint16_t{EDIT_NEXT};
        case FORM_SKIP: break;
    }
    // An empty slot passes the movement on in the direction it came from.
    return f.last_result == EDIT_PREV ? std::uint16_t{EDIT_PREV} : std::uint16_t{EDIT_NEXT};
}

std::uint16_t form_run(form& f) {
    if (f.count <= 0) return EDIT_ABORT;
    if (f.index < 0 || f.index >= f.count) f.index = 0;
    for (;;) {
        std::uint16_t r = form_edit_field(f, f.index);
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
