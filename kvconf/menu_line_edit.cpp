// The menu line editing screen: one line of the open menu at a time on a form
// of twelve fields, paging between the lines and to a new blank line. A changed
// line is stored into the list when the user pages away from it; the file is
// written only by the menu editor's save question.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "kvconf/color_field.h"
#include "kvconf/form.h"
#include "kvconf/menu_editor.h"
#include "kvconf/notice.h"
#include "kvconf/record_fields.h"
#include "tui/colors.h"
#include "tui/field_edit.h"
#include "tui/menus.h"
#include "tui/window.h"

// Puts one menu line at a time on a form bound to a working copy, so field edits do not reach the
// list directly. menu_lines_edit drives the loop: load fills the copy from the list or with a
// blank line, form_run edits it, store writes it back and re-sorts, and the key that ended the
// form picks the next index. The custom fields find the list and the position through line_screen,
// carried in the form's user pointer. Inserting at a number already in use is the exception to the
// working copy: it renumbers the list entries at once, even if the edit is then abandoned.
const char* const* menu_type_descriptions() {
    static const char* items[MENU_TYPE_COUNT];
    // Static storage starts as null pointers, so a null first entry means the array is not filled
    // yet. This relies on the first type having a description.
    if (!items[0])
        for (std::size_t i = 0; i < MENU_TYPE_COUNT; ++i) items[i] = menu_types[i].description;
    return items;
}

namespace {

void out_of_memory() { error_box(ERROR_BOX_FATAL, 0, "Error: Out of memory to allocate structures!", 0, 0); }

// What the custom fields need beyond the working copy.
struct line_screen {
    // Borrowed from the caller of menu_lines_edit, not owned.
    menu_line_list* lines;
    std::size_t index;  // lines->count() is the new blank line
    // The form reads and writes the raw bytes of this record, so a list entry stays as it was
    // until store copies the record over it.
    menu_line work;
    // Set by store and by the renumbering in line_number_edit. Unlike the form's own changed flag
    // it is not reset when another line is loaded, so it covers the whole session.
    bool menu_changed = false;

    bool at_new_line() const { return index == lines->count(); }
};

// Valid only after menu_lines_edit has set f.user. That must happen before the first load, since
// drawing and editing the custom fields get the form alone.
line_screen& screen_of(form& f) { return *static_cast<line_screen*>(f.user); }

// --- field 0: the line number, with insertion -----------------------------------

constexpr unsigned HIGHEST_LINE_NUMBER = 65535;

void line_number_show(form& f, const form_field& fld) {
    scr_printf(fld.pos, fld.width, f.style.value_attr, "%u", static_cast<unsigned>(form_get(f, fld)));
}

// Inserting before `number` moves every line from it on up by one: refused
// when one of them is already numbered as high as a line can be.
bool insert_would_overflow(const line_screen& s, unsigned number) {
    // The entry being edited counts too, because the renumbering moves it along with the rest.
    // Without this check 65535 + 1 would wrap to 0 in the 16-bit field, and 0 is refused as a line
    // number.
    for (const menu_line* l : *s.lines)
        if (l->get(menu_line::line_number) >= number && l->get(menu_line::line_number) >= HIGHEST_LINE_NUMBER)
            return true;
    return false;
}

// Another entry (not the one being edited) numbered `number`.
bool number_taken(const line_screen& s, unsigned number) {
    // The edited entry is skipped by position, so its own number can be entered again without a
    // question. On a new line the index equals the count, and no entry is skipped.
    for (std::size_t i = 0; i < s.lines->count(); ++i)
        if (i != s.index && (*s.lines)[i]->get(menu_line::line_number) == number) return true;
    return false;
}

std::uint16_t line_number_edit(form& f, const form_field& fld) {
    line_screen& s = screen_of(f);
    const form_style& st = f.style;
    for (;;) {
        char buf[12] = "";
        unsigned old = form_get(f, fld);
        if (old) std::snprintf(buf, sizeof buf, "%u", old);
        // Five digits: every number a line can have (up to 65535) is shown and kept whole.
        std::uint16_t r = field_edit(fld.pos, st.edit_attr, st.done_attr, st.show_clock, st.clock_pos, st.clock_attr,
                                     "F05", buf, nullptr);
        if (r != EDIT_ACCEPT) return r;
        const unsigned long typed = std::strtoul(buf, nullptr, 10);
        // An empty field ends up here as well, since strtoul gives 0 for an empty string.
        if (typed == 0) {
            notice("Line number 0 is not a valid menu line!");
            continue;
        }
        // Five digits allow input up to 99999, so the range must be checked before the value goes
        // into a 16-bit field.
        if (typed > HIGHEST_LINE_NUMBER) {
            notice("Menu lines are numbered from 1 to 65535!");
            continue;
        }
        const auto number = static_cast<unsigned>(typed);
        if (number_taken(s, number)) {
            if (insert_would_overflow(s, number)) {
                notice("No line can be inserted here: a line behind it is numbered 65535!");
                form_show_field(f, static_cast<int>(&fld - f.fields));
                continue;
            }
            char question[100];
            std::snprintf(question, sizeof question, "There is already another line numbered %u!  Insert this line?",
                          number);
            if (!yesno_box("Insert new menu line?", question, color_box2_hilite, color_box2_normal, st.show_clock,
                           st.clock_pos, st.clock_attr)) {
                form_show_field(f, static_cast<int>(&fld - f.fields));
                continue;
            }
            for (menu_line* l : *s.lines) {
                unsigned n = l->get(menu_line::line_number);
                if (n >= number) l->set(menu_line::line_number, static_cast<std::uint16_t>(n + 1));
            }
            // The other lines have already moved in the list, so the menu counts as changed even
            // if this line is never stored.
            s.menu_changed = true;
        }
        form_put(f, fld, number);
        // The field's index is its distance from the start of the form's array, so fld must be an
        // element of that array and not a copy.
        form_show_field(f, static_cast<int>(&fld - f.fields));
        return r;
    }
}

// --- field 3: the type, with the menu data label it implies --------------------

const pos_t DATA_LABEL_POS = make_pos(8, 3);

void data_label_show(int type_index) {
    // Both label forms agree up to column 11 and write column 12, so blanking from column 13
    // removes what a longer earlier hint left behind.
    scr_put_cells(' ', color_box1_normal, make_pos(8, 13), 50);
    if (type_index < 0)
        scr_put_text(DATA_LABEL_POS, 56, color_box1_normal, "Menu data:");
    else
        scr_printf(DATA_LABEL_POS, 56, color_box1_normal, "Menu data (%s):", menu_types[type_index].hint);
}

void type_show(form& f, const form_field& fld) {
    int i = menu_type_index(static_cast<std::uint8_t>(form_get(f, fld)));
    if (i >= 0) scr_put_text(fld.pos, fld.width, f.style.value_attr, menu_types[i].description);
    // Also runs for an unknown type code, where the negative index gives the plain label without a
    // hint.
    data_label_show(i);
}

std::uint16_t type_edit(form& f, const form_field& fld) {
    int current = menu_type_index(static_cast<std::uint8_t>(form_get(f, fld)));
    // A code missing from the table has a negative index; one past the last item is passed
    // instead, so that no real type is named as the current one.
    auto first = static_cast<std::uint16_t>(current < 0 ? MENU_TYPE_COUNT : static_cast<std::size_t>(current));
    std::uint16_t r = select_menu(make_pos(12, 26), color_box2_hilite, color_box2_normal, color_box1_normal,
                                  "Select Menu Type", MENU_TYPE_COUNT, menu_type_descriptions(), 50, first,
                                  f.style.show_clock, f.style.clock_pos, f.style.clock_attr);
    // The low four bits hold the key result and the bits above them the chosen item: item 5
    // arrives as 5 * 16 plus EDIT_ACCEPT.
    if ((r & 0x0F) != EDIT_ACCEPT) return r;
    std::size_t chosen = r >> 4;
    // Guards the table access below against an item number outside the list.
    if (chosen >= MENU_TYPE_COUNT) return EDIT_NEXT;
    // The record holds the type's code, not its place in the table, so type_show has to look the
    // index up again.
    form_put(f, fld, menu_types[chosen].code);
    form_show_field(f, static_cast<int>(&fld - f.fields));
    return EDIT_ACCEPT;
}

// --- field 4: the hot key ---------------------------------------------------------

void hot_key_show(form& f, const form_field& fld) {
    auto c = static_cast<char>(form_get(f, fld));
    // Zero stands for no hot key and draws nothing.
    if (c) scr_put_cells(static_cast<std::uint8_t>(c), f.style.value_attr, fld.pos, 1);
}

std::uint16_t hot_key_edit(form& f, const form_field& fld) {
    const form_style& st = f.style;
    // A zero key makes this an empty string, and a field accepted empty stores zero again, so
    // clearing the field removes the hot key.
    char buf[2] = {static_cast<char>(form_get(f, fld)), '\0'};
    std::uint16_t r = field_edit(fld.pos, st.edit_attr, st.done_attr, st.show_clock, st.clock_pos, st.clock_attr,
                                 "FPU1", buf, first_char_filter);
    if (r == EDIT_ACCEPT) {
        form_put(f, fld, static_cast<std::uint8_t>(buf[0]));
        form_show_field(f, static_cast<int>(&fld - f.fields));
    }
    return r;
}

// --- the form --------------------------------------------------------------------

constexpr form_field custom_at(pos_t pos, std::uint16_t width, auto v, form_edit_fn edit, form_show_fn show,
                               const void* data = nullptr) {
    return {.kind = FORM_CUSTOM,
            .pos = pos,
            .width = width,
            .value = v,
            .custom = {.edit = edit, .show = show, .data = data}};
}
constexpr form_field text_at(int row, text_field v) {
    return {.kind = FORM_TEXT,
            .pos = make_pos(row, 3),
            .width = 70,
            .value = v,
            .text = {.picture = "F070", .hook = text_char_filter}};
}
constexpr form_field switch_field(pos_t pos, u8_field v, pos_t popup_pos, const char* title) {
    return {.kind = FORM_CHOICE,
            .pos = pos,
            .width = 1,
            .value = v,
            .options = FORM_BOOL | FORM_SAME_IS_NEXT,
            .popup = form_yes_no_popup(popup_pos, title),
            .shown = {.names = form_names_yn, .count = 2}};
}

const form_field fields[] = {
    custom_at(make_pos(3, 16), 5, menu_line::line_number, line_number_edit, line_number_show),
    text_at(6, menu_line::text),
    text_at(9, menu_line::data),
    custom_at(make_pos(11, 16), 56, menu_line::type, type_edit, type_show),
    custom_at(make_pos(12, 16), 1, menu_line::hot_key, hot_key_edit, hot_key_show),
    custom_at(make_pos(13, 16), 30, menu_line::color, color_field_edit, color_field_show, "Normal Line Color"),
    custom_at(make_pos(14, 16), 30, menu_line::hilite_color, color_field_edit, color_field_show,
              "Higlighted Line Color"),
    {.kind = FORM_NUMBER, .pos = make_pos(15, 16), .width = 3, .value = menu_line::priv},
    {.kind = FORM_FLAGS, .pos = make_pos(15, 33), .width = 16, .value = menu_line::flags, .empty = "abcdefghijklmnop"},
    switch_field(make_pos(16, 16), menu_line::expert, make_pos(14, 18), "Expert mode?"),
    switch_field(make_pos(17, 16), menu_line::autoexec, make_pos(15, 20), "Autoexecute?"),
    switch_field(make_pos(18, 16), menu_line::deleted, make_pos(16, 23), "Delete Line"),
};
// A loaded line already has a number, either its stored one or the highest plus one, so editing
// starts at the text.
constexpr int FIRST_FIELD = 1;

// The "Menu data" label belongs to the type field's display.
const form_label labels[] = {
    {make_pos(3, 3), "Line Number:"},
    {make_pos(5, 3), "Menu line:"},
    {make_pos(11, 5), "Menu type:"},
    {make_pos(12, 7), "Hot key:"},
    {make_pos(13, 4), "Menu color:"},
    {make_pos(14, 3), "Menu hilite:"},
    {make_pos(15, 5), "Privilege:"},
    {make_pos(15, 26), "Flags:"},
    {make_pos(16, 3), "Expert mode:     <--- Show this line even when Expert mode is on?"},
    {make_pos(17, 3), "Autoexecute:     <--- Execute this option when showing menu?"},
    {make_pos(18, 3), "Delete line?"},
};

void draw_screen() {
    // The ruler under the line text: a mark every 5 columns, a cross every 10.
    for (int col = 3; col <= 72; ++col) {
        int k = col - 3;
        // Tens are tested before fives because every multiple of ten is also one of five: column
        // 13 gives k = 10 and a cross, column 8 gives k = 5 and a mark.
        std::uint8_t ch = k == 0 ? 0xD3 : k % 10 == 0 ? 0xC5 : k % 5 == 0 ? 0xD0 : 0xC1;
        scr_put_cells(ch, color_box1_normal, make_pos(7, col), 1);
    }
    scr_put_cells(0xB4, color_box1_normal, make_pos(7, 73), 1);

    scr_put_cells(0xC3, color_box1_normal, make_pos(20, 0), 1);
    scr_put_cells(0xC4, color_box1_normal, make_pos(20, 1), 78);
    scr_put_cells(0xB4, color_box1_normal, make_pos(20, 79), 1);
    scr_put_centered(make_pos(20, 0), 80, color_box1_hilite, " Escape codes ");
    scr_put_centered(make_pos(21, 0), 80, color_box1_normal,
                     " ^: hilite     $$: $ sign      $c: continue    $r: time left  $##: area path");
    scr_put_centered(make_pos(22, 0), 80, color_box1_normal,
                     "$d: cur date   $t: cur time    $f: first name  $l: last name   $a: ansi flag");
    scr_put_centered(make_pos(23, 0), 80, color_box1_normal,
                     "$p: comm port  $u: user #  $b: baud  $*: hot fossil  $e: pause  $k: keep time");
}

std::uint16_t highest_number(const menu_line_list& lines) {
    // An empty list gives 0, so its first new line becomes number 1.
    std::uint16_t high = 0;
    for (const menu_line* l : lines)
        if (l->get(menu_line::line_number) > high) high = l->get(menu_line::line_number);
    return high;
}

// Loads the current line (or a new blank one) into the working copy and the form.
void load(line_screen& s, form& f) {
    if (s.at_new_line())
        menu_line_init(s.work, static_cast<std::uint16_t>(highest_number(*s.lines) + 1));
    else
        s.work = *(*s.lines)[s.index];
    // Cleared for each loaded line, so paging past an untouched blank line does not append it.
    f.changed = false;
    f.index = FIRST_FIELD;
    form_draw_labels(labels, std::size(labels), color_box1_normal);
    form_draw_values(f);
}

// Puts the working copy into the list, keeps the list sorted and follows the
// stored line to its new place.
void store(line_screen& s) {
    menu_line_list& lines = *s.lines;
    // Must be tested before the append: the count grows with it, and the index would then no
    // longer mean the new line.
    if (s.at_new_line()) {
        if (!lines.append(s.work)) out_of_memory();
    } else {
        *lines[s.index] = s.work;
    }
    s.menu_changed = true;
    lines.sort(menu_line_compare);
    const std::uint16_t number = s.work.get(menu_line::line_number);
    // Sorting may have moved the line, and paging goes on from its new place. The first entry with
    // the number is taken.
    for (std::size_t i = 0; i < lines.count(); ++i)
        if (lines[i]->get(menu_line::line_number) == number) {
            s.index = i;
            break;
        }
}

}  // namespace

bool menu_lines_edit(menu_line_list& lines, const char* name) {
    WINDOW* w = record_window_open("");
    if (!w) return false;
    char title[80];
    std::snprintf(title, sizeof title, " Menu Editing Screen [%s] ", name);
    scr_put_text(make_pos(0, 1), 50, color_box1_hilite, title);
    draw_screen();

    line_screen s;
    s.lines = &lines;
    s.index = 0;
    form f = form_make(fields, std::size(fields), s.work.raw.data(), form_style_box2(), &menu_line_layout);
    f.user = &s;
    f.leave_on = FORM_LEAVE_DEFAULT | form_result_bit(EDIT_PGDN) | form_result_bit(EDIT_PGUP);
    // With an empty list index 0 equals the count, so the screen opens on a new blank line.
    load(s, f);

    for (;;) {
        std::uint16_t r = form_run(f);
        // Comes before store, so aborting drops the working copy; lines stored or renumbered
        // earlier stay changed.
        if (r == EDIT_ABORT) break;
        if (r == EDIT_SAVE_EXIT && !f.changed) continue;  // nothing to store: the same field again
        if (f.changed) store(s);
        // Read after store, which may have added a line.
        const std::size_t count = lines.count();
        std::size_t next;
        // The new line is one stop in a ring: with three lines, paging down goes 0, 1, 2, 3 (new)
        // and back to 0, and paging up from 0 goes to 3.
        if (r == EDIT_PGDN)
            next = s.index >= count ? 0 : s.index + 1;
        else if (r == EDIT_PGUP)
            next = s.index == 0 ? count : s.index - 1;
        else
            next = count;  // stored by Ctrl-End: on to a new line
        // A new line is numbered one above the highest: none is left above 65535.
        if (next == count && s.index != count && highest_number(lines) >= HIGHEST_LINE_NUMBER) {
            notice("No new line can be added: the highest line is numbered 65535!");
            next = s.index;
        }
        s.index = next;
        load(s, f);
    }
    win_close(w);
    return s.menu_changed;
}
