// The menu editor: the prompt and its colours, the viewing settings of the
// preview, the preview itself, and the save question on leaving. The lines
// are edited on the line editing screen.
#include "kvconf/menu_editor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bbsdata/change_journal.h"
#include "bbsdata/change_review.h"
#include "bbsdata/record_merge.h"
#include "kvconf/color_field.h"
#include "kvconf/editor_session.h"
#include "kvconf/form.h"
#include "kvconf/notice.h"
#include "kvconf/record_fields.h"
#include "kvconf/save_review.h"
#include "kvconf/shared_files.h"
#include "tui/colors.h"
#include "tui/field_edit.h"
#include "tui/mouse.h"
#include "tui/window.h"

namespace {

constexpr pos_t CLOCK_POS = make_pos(0, 50);

const form_label labels[] = {
    {make_pos(5, 5), "Prompt String:"},  {make_pos(6, 6), "Normal Color:"},     {make_pos(7, 3), "Highlight Color:"},
    {make_pos(9, 4), "Fields in Menu:"}, {make_pos(10, 3), "View Priv Level:"}, {make_pos(11, 8), "View Flags:"},
};

struct command_text {
    pos_t key_pos;
    const char* key;
    const char* text;
};
const command_text commands[] = {
    {make_pos(18, 4), "[S]", "Show current menu"},
    {make_pos(19, 4), "[L]", "Change view priv level"},
    {make_pos(20, 4), "[F]", "Change view flags"},
    {make_pos(21, 4), "[E]", "Edit menu choices"},
    {make_pos(18, 40), "[P]", "Edit prompt string"},
    {make_pos(19, 40), "[N]", "Change normal prompt color"},
    {make_pos(20, 40), "[H]", "Change highlight prompt color"},
};

// The header's own values, edited through the form engine one field at a time.
enum { PROMPT_FIELD, COLOR_FIELD, HILITE_FIELD };
const form_field header_fields[] = {
    {.kind = FORM_TEXT,
     .pos = make_pos(5, 20),
     .width = 55,
     .value = menu_header::prompt,
     .text = {.picture = "F055", .hook = text_char_filter}},
    {.kind = FORM_CUSTOM,
     .pos = make_pos(6, 20),
     .width = 30,
     .value = menu_header::color,
     .custom = {.edit = color_field_edit, .show = color_field_show, .data = "Normal Prompt Color"}},
    {.kind = FORM_CUSTOM,
     .pos = make_pos(7, 20),
     .width = 30,
     .value = menu_header::hilite_color,
     .custom = {.edit = color_field_edit, .show = color_field_show, .data = "Highlight Prompt Color"}},
};

// The letter of the command written on the cell, or 0.
std::uint16_t command_at(const mouse_event& e) {
    for (const command_text& c : commands) {
        const int width = 5 + static_cast<int>(std::strlen(c.text));
        if (e.row == pos_row(c.key_pos) && e.col >= pos_col(c.key_pos) && e.col < pos_col(c.key_pos) + width)
            return static_cast<std::uint16_t>(c.key[1]);
    }
    return 0;
}

const pos_t COUNT_POS = make_pos(9, 20);
const pos_t PRIV_POS = make_pos(10, 20);
const pos_t FLAGS_POS = make_pos(11, 20);

void draw_screen() {
    form_draw_labels(labels, std::size(labels), color_box1_normal);
    draw_frame(make_pos(17, 2), make_pos(22, 77), color_box1_normal, 0);
    for (const command_text& c : commands) {
        scr_put_text(c.key_pos, 3, color_box1_hilite, c.key);
        scr_put_text(static_cast<pos_t>(c.key_pos + 5), 40, color_box1_normal, c.text);
    }
}

void draw_values(form& hf, const menu_line_list& lines, const menu_view& view) {
    form_draw_values(hf);
    // The row is free behind the place: a count wider than 4 digits is shown whole.
    scr_put_cells('_', color_box2_normal, COUNT_POS, 4);
    scr_put_cells(' ', color_box1_normal, static_cast<pos_t>(COUNT_POS + 4), 8);
    scr_printf(COUNT_POS, 12, color_box2_normal, "%u", static_cast<unsigned>(lines.count()));
    scr_put_cells('_', color_box2_normal, PRIV_POS, 3);
    scr_printf(PRIV_POS, 3, color_box2_normal, "%u", static_cast<unsigned>(view.view_priv));
    flags_show(FLAGS_POS, view.view_flags, color_box2_normal);
}

bool edit_view_priv(menu_view& view) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(view.view_priv));
    if (field_edit(PRIV_POS, color_box2_hilite, color_box2_normal, 1, CLOCK_POS, color_box1_normal, "F03", buf,
                   nullptr) != EDIT_ACCEPT)
        return false;
    unsigned long n = std::strtoul(buf, nullptr, 10);
    view.view_priv = static_cast<std::uint16_t>(n > 255 ? 255 : n);
    return true;
}

// The menu as read: its header and each line (lines keep their place in
// memory while they are edited; new ones are appended).
struct menu_as_read {
    menu_header header;
    std::unordered_map<const menu_line*, menu_line> lines;
};

menu_as_read remember(const menu_header& header, const menu_line_list& lines) {
    menu_as_read r{header, {}};
    for (const menu_line* l : lines) r.lines.emplace(l, *l);
    return r;
}

std::string line_title(const menu_line& l) {
    std::string s("line ");
    s += std::to_string(l.get(menu_line::line_number));
    return s;
}

// What the save would write against what was read: the header's fields, then
// every line as the save writes it (renumbered 1, 2, 3 ..., deleted ones left out).
std::vector<review_line> menu_review(const menu_as_read& as_read, const char* name, const menu_header& header,
                                     const menu_line_list& lines) {
    std::vector<review_line> out;
    review_record(out, name, menu_header_layout, "", as_read.header.data(), header.data());
    std::uint16_t next = 1;
    for (const menu_line* l : lines) {
        auto it = as_read.lines.find(l);
        const menu_line* before = it != as_read.lines.end() ? &it->second : nullptr;
        if (l->get(menu_line::deleted)) {
            if (before) review_record(out, name, menu_line_layout, line_title(*before), before->raw.data(), nullptr);
            continue;
        }
        menu_line written = *l;
        written.set(menu_line::line_number, next++);
        for (u8_field sw : {menu_line::expert, menu_line::autoexec})
            if (written.get(sw)) written.set(sw, 1);
        review_record(out, name, menu_line_layout, line_title(before ? *before : written),
                      before ? before->raw.data() : nullptr, written.raw.data());
    }
    return out;
}

// Saves the menu, offering to try again after a failure. false when it is not
// saved: the menu on disk was changed by another program and the sysop keeps
// it, its lock could not be had, or a save failed and the sysop gave up trying;
// the editor then keeps its edits.
bool save_menu(menu_file& f, file_stamp& read, const char* name, const menu_header& header, menu_line_list& lines) {
    for (;;) {
        if (!overwrite_confirmed(name, read, f.host_path)) return false;
        read = file_stamp_at(f.host_path);  // what the sysop agreed to overwrite
        // Locked whole while it is written; through its own descriptor when the
        // editor has none open on it (a reopen after an earlier save failed).
        screen_lock_wait wait;
        file_lock lock;
        locked_file by_path;
        file_error lock_error;
        const std::string bare = name;
        if (f.fd >= 0)
            // On the file under the name, should another program have renamed a new one in.
            lock = lock_named_whole({.fd = f.fd, .host = f.host_path, .name = bare}, wait, lock_error);
        else
            lock_error = open_locked(f.host_path, bare, wait, by_path);
        if (lock_error) {
            lock_error_box(lock_error, name, "saved");
            return false;  // back to editing, the changes kept
        }
        if (file_changed_since(read, f.host_path, f.fd)) continue;  // written again meanwhile: asked afresh
        const int locked_fd = f.fd;
        file_error error;
        journal_write entry;
        const bool stored = menu_write(f, header, lines, error, [&](std::string_view bytes) {
            entry = journal_write::replacing(f.host_path, bytes);
        });
        entry.finish(stored);
        if (f.fd != locked_fd) lock.forget();  // the old descriptor went, and its lock with it
        lock.release();
        by_path.lock.release();
        by_path.fd.reset();
        read = file_stamp_of(f.fd);
        if (stored) return true;
        std::string msg = "Unable to save \"" + std::string(name) + "\": " + error.reason();
        error_box(ERROR_BOX_ERROR, 1, msg.c_str(), CLOCK_POS, color_box1_normal);
        if (!yesno_box("Save Menu Changes?", "The save failed. Try to save the menu again? (Y/N) ", color_box2_hilite,
                       color_box2_normal, 1, CLOCK_POS, color_box1_normal))
            return false;
    }
}

// Esc in the menu editor: true when the editor may close (nothing to save, the
// changes saved, or the sysop chose to drop them).
bool may_leave(bool changed, menu_file& f, file_stamp& read, const char* name, const menu_header& header,
               menu_line_list& lines, const menu_as_read& as_read) {
    if (!changed) return true;
    switch (save_review("Save Menu Changes?", "Do you want to save the changes made to this menu? (Y/N) ",
                        menu_review(as_read, name, header, lines))) {
    case review_answer::drop: return true;
    case review_answer::back: return false;
    case review_answer::save: break;
    }
    return save_menu(f, read, name, header, lines);
}

// --- the preview --------------------------------------------------------------

// Writes cells like a caller's terminal: wraps at the right edge and scrolls
// the whole screen when the output runs off the bottom.
struct preview_output {
    int row = 2;
    int col = 0;

    void new_row() {
        col = 0;
        if (++row >= 25) {
            scr_scroll_up(make_pos(0, 0), make_pos(24, 79), 0x07, 1);
            row = 24;
        }
    }
    void put(char ch, std::uint16_t attr) {
        scr_put_cells(static_cast<std::uint8_t>(ch), attr, make_pos(row, col), 1);
        if (++col >= 80) new_row();
    }
    // Renders a line text or the prompt; true when a line text ends in $c.
    bool render(std::string_view s, std::uint8_t color, std::uint8_t hilite, bool line_text) {
        bool high = false;
        auto attr = [&] { return static_cast<std::uint16_t>(high ? hilite : color); };
        for (std::size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            if (c == '^') {
                high = !high;
                continue;
            }
            if (c != '$') {
                put(c, attr());
                continue;
            }
            if (i + 1 == s.size()) break;  // a lone $ at the end is dropped
            char next = s[i + 1];
            ++i;
            if (next == '$') {
                put('$', attr());
            } else if (std::strchr("abdflrtuABDFLRTU", next)) {
                put('$', attr());
                put(next, attr());
            } else if (line_text && (next == 'c' || next == 'C')) {
                if (i + 1 == s.size()) return true;
            } else {
                put(next, attr());
            }
        }
        return false;
    }
};

}  // namespace

void menu_preview(const menu_header& header, const menu_line_list& lines, const char* name, std::uint16_t priv,
                  std::uint16_t flags) {
    WINDOW* w = win_open(make_pos(0, 0), make_pos(24, 79), 0x00, 4);
    if (!w) {
        window_failed_notice();
        return;
    }
    char flag_text[17];
    for (int i = 0; i < 16; ++i) flag_text[i] = static_cast<char>(((flags >> i) & 1) ? 'A' + i : 'a' + i);
    flag_text[16] = '\0';
    scr_printf(make_pos(0, 0), 80, 0x0E, "Screen for menu \"%s\" at priv level %u and flags \"%s\"", name,
               static_cast<unsigned>(priv), flag_text);

    preview_output out;
    for (const menu_line* l : lines) {
        if (l->get(menu_line::deleted) || l->get(menu_line::priv) > priv) continue;
        // menu_line's field `text` hides the accessor of the same name.
        const record_bytes<menu_line::record_size>& bytes = *l;
        bool joined =
            out.render(bytes.text(menu_line::text), l->get(menu_line::color), l->get(menu_line::hilite_color), true);
        if (!joined) out.new_row();
    }
    out.new_row();
    out.render(header.text(menu_header::prompt), header.get(menu_header::color), header.get(menu_header::hilite_color),
               false);

    int row = out.row + 3;
    if (row > 24) {
        scr_scroll_up(make_pos(0, 0), make_pos(24, 79), 0x07, static_cast<std::uint16_t>(row - 24));
        row = 24;
    }
    scr_put_text_cursor(make_pos(row, 0), 80, 0x8E, "Press any key to continue....");
    cursor_shape(1);
    (void)key_wait(0, 0, 0);
    win_close(w);
}

namespace {

// The menu as the file holds it; false, with the reason shown, when it cannot be edited.
bool menu_load(const menu_file& f, const char* name, menu_header& header, menu_line_list& lines) {
    switch (menu_read(f.fd, header, lines)) {
    case MENU_READ_OK: return true;
    case MENU_NOT_A_MENU: {
        char msg[120];
        std::snprintf(msg, sizeof msg, "File \"%s\" is not a valid menu file...aborting edit!", name);
        notice(msg);
        return false;
    }
    case MENU_NO_MEMORY:
        error_box(ERROR_BOX_FATAL, 0, "Error: Out of memory to allocate structures!", 0, 0);
        return false;
    case MENU_READ_ERROR: {
        std::string msg = "Unable to read \"" + std::string(name) + "\": " + std::strerror(errno);
        error_box(ERROR_BOX_ERROR, 1, msg.c_str(), CLOCK_POS, color_box1_normal);
        return false;
    }
    }
    return true;
}

}  // namespace

void menu_edit(menu_view& view, menu_file& f, const char* name) {
    menu_header header;
    menu_line_list lines(MENU_LINES_GROW);
    if (!menu_load(f, name, header, lines)) return;
    const menu_as_read as_read = remember(header, lines);

    // What was read, so that a save can tell whether another program wrote the menu since.
    file_stamp read = file_stamp_of(f.fd);
    menu_type_descriptions();
    char title[80];
    std::snprintf(title, sizeof title, " Menu Editor [%s] ", name);
    WINDOW* w = record_window_open(title);
    if (!w) return;
    draw_screen();

    form hf = form_make(header_fields, std::size(header_fields), header.data(), form_style_box2(), &menu_header_layout);
    bool changed = false;
    draw_values(hf, lines, view);
    // A click on a command is its letter (the second press of a double click
    // would end the edit the first one began).
    const mouse_claim clicks(
        [](const mouse_event& e) { return mouse_is_press(e) && !e.double_click && command_at(e) != 0; });
    for (;;) {
        cursor_shape(0);
        std::uint16_t key = key_wait(1, CLOCK_POS, color_box1_normal);
        if (key == KEY_MOUSE) key = command_at(mouse_last());
        bool redraw = false;
        if (key == KEY_ESC) {
            if (may_leave(changed, f, read, name, header, lines, as_read)) break;
            redraw = true;  // not saved: back to the edits
        }
        switch (key) {
        case 'P':
        case 'p':
            if (form_edit_field(hf, PROMPT_FIELD) == EDIT_ACCEPT) changed = redraw = true;
            break;
        case 'N':
        case 'n':
        case 'H':
        case 'h': {
            int field = (key == 'N' || key == 'n') ? COLOR_FIELD : HILITE_FIELD;
            std::uint32_t old = form_get(hf, header_fields[field]);
            form_edit_field(hf, field);
            if (form_get(hf, header_fields[field]) != old) changed = redraw = true;
            break;
        }
        case 'L':
        case 'l': redraw = edit_view_priv(view); break;
        case 'F':
        case 'f':
            flags_edit(FLAGS_POS, color_box2_hilite, &view.view_flags, color_box2_normal, 1, CLOCK_POS,
                       color_box1_normal);
            break;
        case 'S':
        case 's': menu_preview(header, lines, name, view.view_priv, view.view_flags); break;
        case 'E':
        case 'e':
        case KEY_ENTER:
            if (menu_lines_edit(lines, name)) changed = redraw = true;
            break;
        default: break;
        }
        if (redraw) {
            cursor_shape(1);
            draw_values(hf, lines, view);
        }
    }

    lines.clear();
    win_close(w);
}
