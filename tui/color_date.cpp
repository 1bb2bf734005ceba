#include "tui/color_date.h"

#include <cstdio>
#include <cstring>

#include "bbsdata/packed_date.h"
#include "tui/colors.h"
#include "tui/field_edit.h"
#include "tui/help.h"
#include "tui/mouse.h"
#include "tui/window.h"

namespace {

const char* const foreground_names[16] = {
    "Black", "Blue",       "Green",       "Cyan",       "Red",       "Magenta",       "Brown",  "Light Gray",
    "Gray",  "Light Blue", "Light Green", "Light Cyan", "Light Red", "Light Magenta", "Yellow", "White",
};
const char* const background_suffixes[8] = {
    " on Black", " on Blue", " on Green", " on Cyan", " on Red", " on Magenta", " on Yellow", " on White",
};

constexpr const char* empty_date = "__/__/__";

// A date text on screen as MM/DD/YY, the empty text as the empty field.
void show_date_text(pos_t pos, std::uint16_t attr, const char* text) {
    if (text[0] == '\0') {
        scr_put_text(pos, 8, attr, empty_date);
        return;
    }
    char t[7] = {};
    for (int i = 0; i < 6 && text[i]; ++i) t[i] = text[i];
    scr_printf(pos, 8, attr, "%2.2s/%2.2s/%2.2s", t, t + 2, t + 4);
}

// The grid cell under a press: background row and foreground column, or false.
bool grid_cell_at(const mouse_event& e, int backgrounds, int& h, int& l) {
    if (!mouse_is_press(e) || !mouse_inside(e, make_pos(6, 30), make_pos(6 + backgrounds - 1, 30 + 3 * 16 - 1)))
        return false;
    h = e.row - 6;
    l = (e.col - 30) / 3;
    return true;
}

bool all_digits(const char* s) {
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

}  // namespace

const char* color_name(std::uint16_t attr) {
    static char name[40];
    name[0] = '\0';
    if (attr & 0x80) std::strcat(name, "Blinking ");
    std::strcat(name, foreground_names[attr & 0x0F]);
    std::strcat(name, background_suffixes[(attr & 0x70) >> 4]);
    return name;
}

std::uint16_t color_pick(const char* title, std::uint16_t* attr) { return color_grid_pick(title, attr, 16, 0x0032); }

std::uint16_t color_grid_pick(const char* title, std::uint16_t* attr, int backgrounds, pos_t clock_pos) {
    const int bottom = 6 + backgrounds + 1;  // the hint's row, below the grid
    WINDOW* win = win_open(make_pos(4, 28), make_pos(bottom, 79), 0x0F, 3);
    if (win == nullptr) return 0;
    char saved_help[64];
    std::snprintf(saved_help, sizeof saved_help, "%s", help_context_get() ? help_context_get() : "");
    help_context_set("color menu");
    cursor_shape(0);

    char heading[200];
    std::snprintf(heading, sizeof heading, " Select Color for %s ", title);
    scr_put_centered(make_pos(4, 28), 50, 0x8F, heading);
    scr_put_centered(make_pos(bottom, 28), 50, 0x0F, " Press Enter to select, ESC to abort ");
    for (int h = 0; h < backgrounds; ++h)
        for (int l = 0; l < 16; ++l)
            scr_put_text(make_pos(6 + h, 30 + 3 * l), 3, static_cast<std::uint16_t>(h << 4 | l), " x ");

    // A blinking attribute on the grid without blink starts on its background's row.
    int h = ((*attr >> 4) & 0x0F) % backgrounds, l = *attr & 0x0F;
    bool moved = false;  // Enter on the cell the chooser opened on keeps the word as it was
    std::uint16_t result = 0;
    // A click on a cell moves there; a click on the cell already chosen is Enter.
    const mouse_claim clicks([backgrounds](const mouse_event& e) {
        int ch, cl;
        return grid_cell_at(e, backgrounds, ch, cl);
    });
    while (result == 0) {
        // The frame around the cursor cell is drawn over the grid and taken away again.
        std::uint8_t under[3][5 * 2];
        for (int r = 0; r < 3; ++r) scr_read_cells(under[r], make_pos(5 + h + r, 29 + 3 * l), 5);
        draw_frame(make_pos(5 + h, 29 + 3 * l), make_pos(7 + h, 33 + 3 * l), 0x0F, 0);
        std::uint16_t key = key_wait(1, clock_pos, color_box1_normal);
        for (int r = 0; r < 3; ++r) scr_write_cells(under[r], make_pos(5 + h + r, 29 + 3 * l), 5);
        if (key == KEY_MOUSE) {
            int ch = h, cl = l;
            grid_cell_at(mouse_last(), backgrounds, ch, cl);
            if (ch != h || cl != l) {
                h = ch;
                l = cl;
                moved = true;
                continue;
            }
            key = KEY_ENTER;
        }
        switch (key) {
        case KEY_UP:
            h = (h + backgrounds - 1) % backgrounds;
            moved = true;
            break;
        case KEY_DOWN:
            h = (h + 1) % backgrounds;
            moved = true;
            break;
        case KEY_LEFT:
            l = (l + 15) % 16;
            moved = true;
            break;
        case KEY_RIGHT:
            l = (l + 1) % 16;
            moved = true;
            break;
        case KEY_ENTER:
            if (l == (h & 7)) {
                error_box(ERROR_BOX_NOTICE, 1,
                          "You cannot select both background and foreground colors to be the same!", clock_pos,
                          color_box1_normal);
            } else {
                // Not moved: bits the grid has no cell for (a high byte, blink
                // on the grid without it, as another tool may store them) stay.
                if (moved) *attr = static_cast<std::uint16_t>(h << 4 | l);
                result = EDIT_ACCEPT;
            }
            break;
        default:
            result = edit_key_result(key, false);
            if (!result) beep_error();
            break;
        }
    }

    cursor_shape(1);
    if (saved_help[0])
        help_context_set(saved_help);
    else
        help_context_clear();
    win_close(win);
    return result;
}

std::uint16_t date_check(const char* text) {
    if (text == nullptr || std::strlen(text) != 6 || !all_digits(text)) return 0;
    const int month = (text[0] - '0') * 10 + (text[1] - '0');
    const int day = (text[2] - '0') * 10 + (text[3] - '0');
    const int yy = (text[4] - '0') * 10 + (text[5] - '0');
    const int year = yy >= 80 ? 1900 + yy : 2000 + yy;
    if (month < 1 || month > 12 || day < 1) return 0;
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int last = days[month - 1];
    if (month == 2 && year % 4 == 0) last = 29;
    return day <= last ? 1 : 0;
}

void date_text_from_packed(std::uint16_t date, char* text) {
    if (date == 0)
        text[0] = '\0';
    else
        date_to_mmddyy(date, text);
}

void date_show(pos_t pos, std::uint16_t date, std::uint16_t attr) {
    if (date == 0) {
        scr_put_text(pos, 8, attr, empty_date);
        return;
    }
    char text[8];
    date_to_mmddyy(date, text);
    show_date_text(pos, attr, text);
}

std::uint16_t date_edit(pos_t pos, std::uint16_t edit_attr, char* text, std::uint16_t done_attr,
                        std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr) {
    char entry[8];
    std::snprintf(entry, sizeof entry, "%s", text);
    std::uint16_t result;
    for (;;) {
        result =
            field_edit(pos, edit_attr, done_attr, show_clock, clockline_pos, clockline_attr, "00J00J00", text, nullptr);
        if (result != EDIT_ACCEPT) break;
        const std::size_t n = std::strlen(text);
        // The date as it was handed in is taken as it is, even one no calendar has.
        if (n == 0 || std::strcmp(text, entry) == 0 || (n == 6 && date_check(text))) break;
        if (n == 6) {
            char msg[120];
            std::snprintf(msg, sizeof msg, "The date \"%2.2s/%2.2s/%2.2s\" is invalid.  Please enter a valid date....",
                          text, text + 2, text + 4);
            error_box(ERROR_BOX_NOTICE, show_clock, msg, clockline_pos, clockline_attr);
            // The field shows the date it holds again, not an empty field.
            std::memcpy(text, entry, std::strlen(entry) + 1);
            show_date_text(pos, done_attr, text);
        } else {
            beep_error();
        }
    }
    if (result != EDIT_ACCEPT) std::memcpy(text, entry, std::strlen(entry) + 1);
    show_date_text(pos, done_attr, text);
    return result;
}
