/*
 * Runs two modal menus and turns keys and clicks into one result code: a popup answered by letter,
 * and a five-line scrolling list with a bar. Both open a window, name a help context if there is
 * none, claim the mouse events they can use and wait for keys until the result is nonzero. Then
 * they close the window and clear the context they set. The popup works from a layout computed
 * once, while the list keeps its position in a struct that the move functions change and redraw
 * from.
 */
#include "tui/menus.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "tui/field_edit.h"
#include "tui/help.h"
#include "tui/mouse.h"
#include "tui/window.h"

namespace {

bool help_context_empty() {
    const char* c = help_context_get();
    return c == nullptr || c[0] == '\0';
}

// Codes outside 0 to 0x7F pass unchanged, so accented bytes and extended keys compare by exact
// value.
int upper(int c) { return c >= 0 && c < 0x80 ? std::toupper(c) : c; }

pos_t at(pos_t origin, int drow, int dcol) { return make_pos(pos_row(origin) + drow, pos_col(origin) + dcol); }

// ---------------------------------------------------------------- popup

struct popup_layout {
    pos_t pos;
    int w;          // widest label or prompt + 2
    int first_row;  // of the first item, from pos
    pos_t bottom_right;
};

// Finds the frame from the text. The prompt "Save changes" with labels "Yes" and "No" gives w =
// 14, so the frame spans columns 0 to 21 from pos. Unspaced, the items take rows 1 and 2, the
// choice line row 3 and the bottom edge row 4; spaced puts a blank row above the items and moves
// the rest down by one.
popup_layout popup_layout_of(pos_t pos, const char* prompt, std::uint16_t count, const POPUP_ITEM* items,
                             std::uint16_t spaced) {
    int w = 0;
    for (int i = 0; i < count; ++i) {
        const int n = static_cast<int>(std::strlen(items[i].label));
        if (n > w) w = n;
    }
    const int prompt_len = static_cast<int>(std::strlen(prompt));
    if (prompt_len + 2 > w) w = prompt_len + 2;
    const int first_row = spaced ? 2 : 1;
    return {pos, w, first_row, at(pos, count + 2 + (spaced ? 1 : 0), w + 7)};
}

void popup_draw(const popup_layout& l, std::uint16_t title_attr, std::uint16_t normal_attr, const char* prompt,
                std::uint16_t count, const POPUP_ITEM* items) {
    char title[200];
    std::snprintf(title, sizeof title, " %s ", prompt);
    const int n = static_cast<int>(std::strlen(title));
    // Centres the title on the top edge: with w = 14 and a 14-character title it starts at column
    // 10 - 7 = 3.
    scr_put_text(at(l.pos, 0, (l.w + 7) / 2 - n / 2), static_cast<std::uint16_t>(l.w + 7), title_attr, title);
    for (int i = 0; i < count; ++i) {
        char hot[3] = {static_cast<char>(upper(static_cast<unsigned char>(items[i].hotkey))), '.', '\0'};
        scr_put_text(at(l.pos, l.first_row + i, 3), static_cast<std::uint16_t>(l.w + 5), title_attr, hot);
        scr_put_text(at(l.pos, l.first_row + i, 6), static_cast<std::uint16_t>(l.w + 5), normal_attr, items[i].label);
    }
    scr_put_text_cursor(make_pos(pos_row(l.bottom_right) - 1, pos_col(l.pos) + 3), 0, normal_attr, "Choice? ");
}

// The item on the clicked row inside the frame, or -1.
int popup_item_at(const popup_layout& l, std::uint16_t count, const mouse_event& e) {
    if (!mouse_is_press(e) || e.col <= pos_col(l.pos) || e.col >= pos_col(l.bottom_right)) return -1;
    // Any column between the side edges counts, not just the label. With the frame at row 5 and
    // first_row 2, a click on row 8 gives item 1.
    const int i = e.row - pos_row(l.pos) - l.first_row;
    return i >= 0 && i < count ? i : -1;
}

// The answer a key gives: an item's hot key in upper case, a finishing key's
// result (Enter picks nothing: it is the next field), or 0 to refuse it.
std::uint16_t popup_answer(std::uint16_t key, std::uint16_t count, const POPUP_ITEM* items) {
    // Items are compared before finishing keys, so a hot key wins if a key could be both.
    if (key < 0x100) {
        const int k = upper(key);
        for (int i = 0; i < count; ++i)
            if (upper(static_cast<unsigned char>(items[i].hotkey)) == k) return static_cast<std::uint16_t>(k);
    }
    if (key == KEY_MOUSE) return 0;
    const std::uint16_t r = edit_key_result(key);
    return r == EDIT_ACCEPT ? std::uint16_t{EDIT_NEXT} : r;
}

}  // namespace

std::uint16_t popup_menu(pos_t pos, std::uint16_t title_attr, std::uint16_t normal_attr, const char* prompt,
                         std::uint16_t count, const POPUP_ITEM* items, std::uint16_t shadow, std::uint16_t spaced,
                         std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr) {
    const popup_layout l = popup_layout_of(pos, prompt, count, items, spaced);
    WINDOW* win =
        shadow ? win_open_shadow(pos, l.bottom_right, normal_attr, 1) : win_open(pos, l.bottom_right, normal_attr, 1);
    // Zero is otherwise the loop's sign for no answer yet, so the caller can take it as a window
    // that did not open.
    if (win == nullptr) return 0;
    // Remembers whether the context is ours: one named by the caller stays in force during the
    // menu and is not cleared afterwards.
    const bool own_help = help_context_empty();
    if (own_help) help_context_set("popup menu");
    popup_draw(l, title_attr, normal_attr, prompt, count, items);

    std::uint16_t result = 0;
    {
        // Accepts just the clicks that hit an item. The mouse branch below depends on it, as it
        // uses the item number directly as an index. The block ends the claim before the window
        // closes.
        const mouse_claim clicks([&](const mouse_event& e) { return popup_item_at(l, count, e) >= 0; });
        while (result == 0) {
            const std::uint16_t key = key_wait(show_clock, clockline_pos, clockline_attr);
            if (key == KEY_MOUSE)
                result = static_cast<std::uint16_t>(
                    upper(static_cast<unsigned char>(items[popup_item_at(l, count, mouse_last())].hotkey)));
            else
                result = popup_answer(key, count, items);
            if (result == 0) beep_error();
        }
    }

    if (shadow)
        win_close_shadow(win);
    else
        win_close(win);
    if (own_help) help_context_clear();
    return result;
}

namespace {

// ---------------------------------------------------------------- selection menu

// The five-line list of the selection menu: `top` is the first item shown,
// `bar` the line of the bar on the page.
struct selection {
    static constexpr int page = 5;
    pos_t pos;
    std::uint16_t count;
    const char* const* items;
    std::uint16_t item_attr, bar_attr;
    std::uint16_t line_width;
    // The bar stays within the page, and top + bar is below count except at the empty line that
    // select_menu may start on.
    int top = 0;
    int bar = 0;

    pos_t line_pos(int line) const { return at(pos, 4 + line, 2); }
    int chosen() const { return top + bar; }
};

void draw_lines(const selection& s) {
    for (int line = 0; line < selection::page; ++line) {
        const pos_t p = s.line_pos(line);
        // Underscores are laid down first, so short items are padded and lines past the last item
        // still show. This also wipes the bar's colour, which the menu loop paints again.
        scr_put_cells('_', s.item_attr, p, s.line_width);
        if (s.top + line < s.count) scr_put_text(p, s.line_width, s.item_attr, s.items[s.top + line]);
    }
}

// Changes attributes only; the text under the bar stays.
void paint_bar(const selection& s, std::uint16_t attr) { scr_put_attrs(s.line_pos(s.bar), s.line_width, attr); }

void draw_frame_texts(pos_t pos, int w, std::uint16_t title_attr, std::uint16_t box_attr, const char* title) {
    // The title is cut to w - 4 characters, which with its two blanks fills the w - 2 cells
    // between the corners.
    scr_printf(at(pos, 0, 1), static_cast<std::uint16_t>(w - 2), title_attr, " %.*s ", w - 4, title);
    scr_put_text(at(pos, 10, 1), 30, title_attr, " Press F1 for Help ");
    scr_put_text(at(pos, 2, 2), 30, box_attr, "Make selection by moving bar");
}

// Each move returns false when it cannot be made (the caller beeps), and
// redraws the lines when the page moved.
bool line_up(selection& s) {
    if (s.bar > 0) {
        --s.bar;
    } else if (s.top > 0) {
        --s.top;
        draw_lines(s);
    } else {
        return false;
    }
    return true;
}

bool line_down(selection& s) {
    // Also refuses from the empty start line, where chosen() equals count, and in an empty list.
    if (s.chosen() >= s.count - 1) return false;
    if (s.bar < selection::page - 1)
        ++s.bar;
    else {
        ++s.top;
        draw_lines(s);
    }
    return true;
}

bool page_down(selection& s) {
    if (s.top + selection::page >= s.count) return false;
    s.top += selection::page;
    s.bar = 0;
    draw_lines(s);
    return true;
}

bool page_up(selection& s) {
    if (s.top >= selection::page) {
        // The bar keeps its line here, since the page above is full. From a top of 3 the list goes
        // to 0 instead, with the bar on the first item.
        s.top -= selection::page;
    } else if (s.top > 0) {
        s.top = 0;
        s.bar = 0;
    } else {
        return false;
    }
    draw_lines(s);
    return true;
}

// The first item whose first character is the key (both upper-cased) goes to the top.
bool jump_to_letter(selection& s, std::uint16_t key) {
    // The search starts at item 0 each time, so pressing the same letter again finds the same
    // item.
    for (int i = 0; i < s.count; ++i)
        if (upper(static_cast<unsigned char>(s.items[i][0])) == upper(key)) {
            s.top = i;
            s.bar = 0;
            draw_lines(s);
            return true;
        }
    return false;
}

// The page line under a click, or -1 when no item is shown there.
int line_at(const selection& s, const mouse_event& e) {
    const int line = e.row - pos_row(s.line_pos(0));
    if (line < 0 || line >= selection::page || e.col < pos_col(s.pos) + 2 || e.col >= pos_col(s.pos) + 2 + s.line_width)
        return -1;
    return s.top + line < s.count ? line : -1;
}

// A wheel step moves the bar a line; a click on an item chooses it. True when
// the click chose.
bool mouse_on_list(selection& s, const mouse_event& e) {
    switch (e.kind) {
    // The result of the move is dropped, so turning the wheel at either end of the list does not
    // beep.
    case mouse_event::wheel_up: line_up(s); return false;
    case mouse_event::wheel_down: line_down(s); return false;
    // A press gets here only over an item, because the claim in select_menu checks the same
    // line_at; otherwise the bar would become -1.
    default: s.bar = line_at(s, e); return true;
    }
}

bool move(selection& s, std::uint16_t key) {
    switch (key) {
    case KEY_UP: return line_up(s);
    case KEY_DOWN: return line_down(s);
    case KEY_CTRL_PGDN: return page_down(s);
    case KEY_CTRL_PGUP: return page_up(s);
    default: return key < 0x100 && jump_to_letter(s, key);
    }
}

}  // namespace

std::uint16_t select_menu(pos_t pos, std::uint16_t title_attr, std::uint16_t box_attr, std::uint16_t item_attr,
                          const char* title, std::uint16_t count, const char* const* items, std::uint16_t width,
                          std::uint16_t first_index, std::uint16_t show_clock, pos_t clockline_pos,
                          std::uint16_t clockline_attr) {
    // The instruction line has 28 characters and starts at column 2, so narrower widths are raised
    // to 32.
    const int w = width < 32 ? 32 : width;
    selection s{pos,
                count,
                items,
                item_attr,
                static_cast<std::uint16_t>((item_attr & 0x70) == 0x70 ? 0x07 : 0x70),
                static_cast<std::uint16_t>(w - 4)};
    // first_index names the item on the top line, not a bar position. count and count + 1 are kept
    // for the case below; larger values start at 0.
    s.top = first_index > count + 1 ? 0 : first_index;
    // A start behind the last item chooses nothing: the bar waits on the empty
    // line after the last page, and Enter there returns count (no item).
    if (s.top >= count) {
        // With 10 items and first_index 10, top becomes 6 and bar 4: items 6 to 9 are shown and
        // the bar is on the empty fifth line. With 3 items, top is 0 and bar 3.
        s.top = count > selection::page - 1 ? count - (selection::page - 1) : 0;
        s.bar = count - s.top;
    }

    WINDOW* win = win_open_shadow(pos, at(pos, 10, w), box_attr, 1);
    if (win == nullptr) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "Unable to open window [ %s : %u ]", "selmenu", 164u);
        error_box(ERROR_BOX_ERROR, show_clock, msg, clockline_pos, clockline_attr);
        return EDIT_ABORT;
    }
    const bool own_help = help_context_empty();
    if (own_help) help_context_set("selection menu");
    cursor_shape(0);
    draw_frame_texts(pos, w, title_attr, box_attr, title);
    draw_lines(s);

    std::uint16_t result = 0;
    {
        const mouse_claim clicks([&](const mouse_event& e) { return !mouse_is_press(e) || line_at(s, e) >= 0; });
        while (result == 0) {
            // The bar is painted only while waiting and taken off before the key is handled. Moves
            // can then change s.bar without leaving a coloured line behind.
            paint_bar(s, s.bar_attr);
            const std::uint16_t key = key_wait(show_clock, clockline_pos, clockline_attr);
            paint_bar(s, item_attr);
            if (key == KEY_MOUSE) {
                if (mouse_on_list(s, mouse_last())) result = EDIT_ACCEPT;
                continue;
            }
            // Finishing keys are looked up first; only a key without a result is tried as a move
            // or a letter.
            result = edit_key_result(key, false);
            if (result == 0 && !move(s, key)) beep_error();
        }
    }

    win_close_shadow(win);
    if (own_help) help_context_clear();
    // Packs the index above the code: Enter on item 2 gives 2 * 16 + 3 = 35, which the caller
    // splits by dividing by 16. The 16-bit result has room for indexes up to 4095.
    return result == EDIT_ACCEPT ? static_cast<std::uint16_t>(s.chosen() * 16 + EDIT_ACCEPT) : result;
}
