#include "tui/menus.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "tui/field_edit.h"
#include "tui/help.h"
#include "tui/window.h"

namespace {

bool help_context_empty()
{
    const char* c = help_context_get();
    return c == nullptr || c[0] == '\0';
}

int upper(int c) { return c >= 0 && c < 0x80 ? std::toupper(c) : c; }

pos_t at(pos_t origin, int drow, int dcol) { return make_pos(pos_row(origin) + drow, pos_col(origin) + dcol); }

} // namespace

std::uint16_t popup_menu(pos_t pos, std::uint16_t title_attr, std::uint16_t normal_attr, const char* prompt,
                         std::uint16_t count, const POPUP_ITEM* items, std::uint16_t shadow, std::uint16_t spaced,
                         std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr)
{
    int w = 0;
    for (int i = 0; i < count; ++i) {
        const int n = static_cast<int>(std::strlen(items[i].label));
        if (n > w)
            w = n;
    }
    const int prompt_len = static_cast<int>(std::strlen(prompt));
    if (prompt_len + 2 > w)
        w = prompt_len + 2;
    const int first_row = spaced ? 2 : 1;
    const pos_t bottom_right = at(pos, count + 2 + (spaced ? 1 : 0), w + 7);

    WINDOW* win = shadow ? win_open_shadow(pos, bottom_right, normal_attr, 1) : win_open(pos, bottom_right, normal_attr, 1);
    if (win == nullptr)
        return 0;
    const bool own_help = help_context_empty();
    if (own_help)
        help_context_set("popup menu");

    char title[200];
    std::snprintf(title, sizeof title, " %s ", prompt);
    const int n = static_cast<int>(std::strlen(title));
    scr_put_text(at(pos, 0, (w + 7) / 2 - n / 2), static_cast<std::uint16_t>(w + 7), title_attr, title);
    for (int i = 0; i < count; ++i) {
        char hot[3] = {static_cast<char>(upper(static_cast<unsigned char>(items[i].hotkey))), '.', '\0'};
        scr_put_text(at(pos, first_row + i, 3), static_cast<std::uint16_t>(w + 5), title_attr, hot);
        scr_put_text(at(pos, first_row + i, 6), static_cast<std::uint16_t>(w + 5), normal_attr, items[i].label);
    }
    scr_put_text_cursor(make_pos(pos_row(bottom_right) - 1, pos_col(pos) + 3), 0, normal_attr, "Choice? ");

    std::uint16_t result = 0;
    while (result == 0) {
        const std::uint16_t key = key_wait(show_clock, clockline_pos, clockline_attr);
        if (key < 0x100) {
            const int k = upper(key);
            for (int i = 0; i < count; ++i) {
                if (upper(static_cast<unsigned char>(items[i].hotkey)) == k) {
                    result = static_cast<std::uint16_t>(k);
                    break;
                }
            }
            if (result != 0)
                break;
        }
        switch (key) {
        case KEY_ESC:
        case KEY_ALT_Q: result = EDIT_ABORT; break;
        case KEY_CTRL_END:
        case KEY_ALT_X: result = EDIT_SAVE_EXIT; break;
        case KEY_SHIFT_TAB: result = EDIT_PREV; break;
        case KEY_TAB:
        case KEY_ENTER: result = EDIT_NEXT; break;
        case KEY_PGUP: result = EDIT_PGUP; break;
        case KEY_PGDN: result = EDIT_PGDN; break;
        case KEY_UP: result = EDIT_UP; break;
        case KEY_DOWN: result = EDIT_DOWN; break;
        default: beep_error(); break;
        }
    }

    if (shadow)
        win_close_shadow(win);
    else
        win_close(win);
    if (own_help)
        help_context_clear();
    return result;
}

std::uint16_t select_menu(pos_t pos, std::uint16_t title_attr, std::uint16_t box_attr, std::uint16_t item_attr,
                          const char* title, std::uint16_t count, const char* const* items, std::uint16_t width,
                          std::uint16_t first_index, std::uint16_t show_clock, pos_t clockline_pos,
                          std::uint16_t clockline_attr)
{
    constexpr int page = 5;
    int top = first_index;
    if (top > count + 1)
        top = 0;
    int bar = 0;
    // A start behind the last item chooses nothing: the bar waits on the empty
    // line after the last page, and Enter there returns count (no item).
    if (top >= count) {
        top = count > page - 1 ? count - (page - 1) : 0;
        bar = count - top;
    }
    const int w = width < 32 ? 32 : width;
    const std::uint16_t bar_attr = (item_attr & 0x70) == 0x70 ? 0x07 : 0x70;

    WINDOW* win = win_open_shadow(pos, at(pos, 10, w), box_attr, 1);
    if (win == nullptr) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "Unable to open window [ %s : %u ]", "selmenu", 164u);
        error_box(ERROR_BOX_ERROR, show_clock, msg, clockline_pos, clockline_attr);
        return EDIT_ABORT;
    }
    const bool own_help = help_context_empty();
    if (own_help)
        help_context_set("selection menu");
    cursor_shape(0);

    scr_printf(at(pos, 0, 1), static_cast<std::uint16_t>(w - 2), title_attr, " %.*s ", w - 4, title);
    scr_put_text(at(pos, 10, 1), 30, title_attr, " Press F1 for Help ");
    scr_put_text(at(pos, 2, 2), 30, box_attr, "Make selection by moving bar");

    const std::uint16_t line_width = static_cast<std::uint16_t>(w - 4);
    auto draw_list = [&] {
        for (int line = 0; line < page; ++line) {
            const pos_t p = at(pos, 4 + line, 2);
            scr_put_cells('_', item_attr, p, line_width);
            if (top + line < count)
                scr_put_text(p, line_width, item_attr, items[top + line]);
        }
    };
    draw_list();

    std::uint16_t key = 0;
    bool done = false;
    while (!done) {
        scr_put_attrs(at(pos, 4 + bar, 2), line_width, bar_attr);
        key = key_wait(show_clock, clockline_pos, clockline_attr);
        scr_put_attrs(at(pos, 4 + bar, 2), line_width, item_attr);
        switch (key) {
        case KEY_UP:
            if (bar > 0) {
                --bar;
            } else if (top > 0) {
                --top;
                draw_list();
            } else {
                beep_error();
            }
            break;
        case KEY_DOWN:
            if (bar < page - 1 && top + bar < count - 1) {
                ++bar;
            } else if (top + bar < count - 1) {
                ++top;
                draw_list();
            } else {
                beep_error();
            }
            break;
        case KEY_CTRL_PGDN:
            if (top + page < count) {
                top += page;
                bar = 0;
                draw_list();
            } else {
                beep_error();
            }
            break;
        case KEY_CTRL_PGUP:
            if (top >= page) {
                top -= page;
                draw_list();
            } else if (top > 0) {
                top = 0;
                bar = 0;
                draw_list();
            } else {
                beep_error();
            }
            break;
        case KEY_ENTER:
        case KEY_TAB:
        case KEY_SHIFT_TAB:
        case KEY_ESC:
        case KEY_ALT_Q:
        case KEY_ALT_X:
        case KEY_CTRL_END:
        case KEY_PGUP:
        case KEY_PGDN: done = true; break;
        default:
            if (key < 0x100) {
                int found = -1;
                for (int i = 0; i < count && found < 0; ++i)
                    if (upper(static_cast<unsigned char>(items[i][0])) == upper(key))
                        found = i;
                if (found >= 0) {
                    top = found;
                    bar = 0;
                    draw_list();
                } else {
                    beep_error();
                }
            } else {
                beep_error();
            }
            break;
        }
    }

    win_close_shadow(win);
    if (own_help)
        help_context_clear();
    switch (key) {
    case KEY_ENTER: return static_cast<std::uint16_t>((top + bar) * 16 + 3);
    case KEY_TAB: return EDIT_NEXT;
    case KEY_SHIFT_TAB: return EDIT_PREV;
    case KEY_CTRL_END:
    case KEY_ALT_X: return EDIT_SAVE_EXIT;
    case KEY_PGUP: return EDIT_PGUP;
    case KEY_PGDN: return EDIT_PGDN;
    default: return EDIT_ABORT;
    }
}
