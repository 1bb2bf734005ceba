#include "tui/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tui/mouse.h"
#include "tui/window_depth.h"

namespace {

// upper-left, upper-right, lower-left, lower-right, vertical, horizontal
const std::uint8_t frame_chars[4][6] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xCD},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD},
};
// Used for style 4 and above, such as the screen saver's: the border is painted as spaces.
const std::uint8_t blank_frame[6] = {' ', ' ', ' ', ' ', ' ', ' '};

// Opens a window saving `extra` more rows and columns than it covers (the shadow).
WINDOW* open_saving(pos_t top_left, pos_t bottom_right, std::uint16_t attr, std::uint16_t style, int extra) {
    int rows = pos_row(bottom_right) - pos_row(top_left) + 1 + extra;
    int cols = pos_col(bottom_right) - pos_col(top_left) + 1 + extra;
    // A null return, here or when memory runs out, means nothing was drawn or counted, so there is
    // nothing to close.
    if (rows <= 0 || cols <= 0) return nullptr;
    auto w = static_cast<WINDOW*>(std::calloc(1, sizeof(WINDOW)));
    if (!w) return nullptr;
    w->cells = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(rows) * cols, 2));
    if (!w->cells) {
        std::free(w);
        return nullptr;
    }
    w->top_left = top_left;
    w->bottom_right = bottom_right;
    w->saved_cursor_pos = cursor_get();
    w->saved_cursor_lines = cursor_get_type(&w->saved_cursor_attr);
    // Must come before the fill below; with extra at 1 it also copies the row and column the
    // shadow will darken.
    for (int r = 0; r < rows; ++r)
        scr_read_cells(w->cells + static_cast<std::size_t>(r) * cols * 2,
                       make_pos(pos_row(top_left) + r, pos_col(top_left)), static_cast<std::uint16_t>(cols));
    scr_fill_region(top_left, bottom_right, attr);
    draw_frame(top_left, bottom_right, attr, style);
    win_depth_enter();
    return w;
}

// extra must be what the window was opened with, as it sets both the number of rows and the row
// stride in cells; a mismatch would shear the picture or read past the buffer. A null window is
// ignored. The WINDOW is freed, so the caller's pointer is dead afterwards.
void close_restoring(WINDOW* w, int extra) {
    if (!w) return;
    int rows = pos_row(w->bottom_right) - pos_row(w->top_left) + 1 + extra;
    int cols = pos_col(w->bottom_right) - pos_col(w->top_left) + 1 + extra;
    for (int r = 0; r < rows; ++r)
        scr_write_cells(w->cells + static_cast<std::size_t>(r) * cols * 2,
                        make_pos(pos_row(w->top_left) + r, pos_col(w->top_left)), static_cast<std::uint16_t>(cols));
    cursor_set(w->saved_cursor_pos);
    cursor_set_type(w->saved_cursor_lines, w->saved_cursor_attr);
    std::free(w->cells);
    std::free(w);
    win_depth_leave();
}

// Column of a line of n characters centred on the 80-column screen, as the
// boxes place their messages; never left of the screen.
int centred_col(std::size_t n) { return std::max(0, (80 - static_cast<int>(n)) / 2 - 1); }

// Breaks a message into lines of at most `width` at spaces (a word longer than
// a line is split), at most `most` lines: the last one then ends in "...".
std::vector<std::string> wrap_lines(std::string_view text, std::size_t width, std::size_t most) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        // A space at index width itself counts, so a word that just fills the line stays whole:
        // with width 5, "abcde fgh" breaks into "abcde" and "fgh".
        std::size_t n = text.size() <= width ? text.size() : text.rfind(' ', width);
        // A break at 0 would take nothing off and loop for ever, and without a space there is no
        // break at all; both cut a full width instead.
        if (n == std::string_view::npos || n == 0) n = std::min(width, text.size());
        lines.emplace_back(text.substr(0, n));
        text.remove_prefix(n);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    // An empty message still yields one line, so the callers may use rows.back() and size the box
    // from the count.
    if (lines.empty()) lines.emplace_back();
    if (lines.size() > most) {
        lines.resize(most);
        std::string& last = lines.back();
        // At width 74 the line keeps at most 71 characters before the dots; width must be at least
        // 3.
        last = last.substr(0, std::min(last.size(), width - 3)) + "...";
    }
    return lines;
}

// The answers a question shows as "(Y/N)": a click on a letter (or the bracket
// beside it) is that key. `col` is where the question starts on row 13.
struct shown_answers {
    int yes_col = -1;  // -1: the question shows no answers
    // Returns 0 when the click answers nothing. yes_col is the Y itself, so the slash at yes_col +
    // 1 belongs to neither answer. Row 13 must agree with where yesno_box puts its last row.
    std::uint16_t key_at(const mouse_event& e) const {
        if (yes_col < 0 || !mouse_is_press(e) || e.row != 13) return 0;
        if (e.col == yes_col - 1 || e.col == yes_col) return 'Y';
        if (e.col == yes_col + 2 || e.col == yes_col + 3) return 'N';
        return 0;
    }
};

shown_answers answers_of(const char* question, int col) {
    // Searches only the 74 characters that are drawn, so answers cut off get no click area. "Quit?
    // (Y/N)" starts at column 33 with its bracket at index 6, which puts the Y at 40: columns 39
    // and 40 answer Y, 42 and 43 answer N.
    const std::string_view shown(question, std::min<std::size_t>(std::strlen(question), 74));
    const std::size_t at = shown.find("(Y/N)");
    shown_answers a;
    if (at != std::string_view::npos) a.yes_col = col + static_cast<int>(at) + 1;
    return a;
}

}  // namespace

void draw_frame(pos_t top_left, pos_t bottom_right, std::uint16_t attr, std::uint16_t style) {
    const std::uint8_t* f = style < 4 ? frame_chars[style] : blank_frame;
    int top = pos_row(top_left), left = pos_col(top_left);
    int bottom = pos_row(bottom_right), right = pos_col(bottom_right);
    scr_put_cells(f[0], attr, top_left, 1);
    scr_put_cells(f[3], attr, bottom_right, 1);
    scr_put_cells(f[2], attr, make_pos(bottom, left), 1);
    scr_put_cells(f[1], attr, make_pos(top, right), 1);
    if (right - left - 1 > 0) {
        auto n = static_cast<std::uint16_t>(right - left - 1);
        scr_put_cells(f[5], attr, make_pos(top, left + 1), n);
        scr_put_cells(f[5], attr, make_pos(bottom, left + 1), n);
    }
    for (int r = top + 1; r < bottom; ++r) {
        scr_put_cells(f[4], attr, make_pos(r, left), 1);
        scr_put_cells(f[4], attr, make_pos(r, right), 1);
    }
}

WINDOW* win_open(pos_t top_left, pos_t bottom_right, std::uint16_t attr, std::uint16_t style) {
    return open_saving(top_left, bottom_right, attr, style, 0);
}

void win_close(WINDOW* w) { close_restoring(w, 0); }

WINDOW* win_open_shadow(pos_t top_left, pos_t bottom_right, std::uint16_t attr, std::uint16_t style) {
    // The shadow stays within the one extra row and column. For corners (11,1) and (15,78) the
    // copy is 6 rows by 79 columns; the shadow takes row 16 from column 3 to 79 and column 79 from
    // row 12 to 16.
    WINDOW* w = open_saving(top_left, bottom_right, attr, style, 1);
    if (!w) return nullptr;
    std::uint16_t shadow = adapter_mono ? 7 : 8;
    int top = pos_row(top_left), left = pos_col(top_left);
    int bottom = pos_row(bottom_right), right = pos_col(bottom_right);
    // Attributes only: what lies under the shadow stays readable. Off-screen cells are skipped.
    if (bottom + 1 < 25 && right - left > 0) {
        int from = left + 2, to = std::min(right + 1, 79);
        if (to >= from) scr_put_attrs(make_pos(bottom + 1, from), static_cast<std::uint16_t>(to - from + 1), shadow);
    }
    if (right + 1 < 80)
        for (int r = top + 1; r <= bottom + 1 && r < 25; ++r) scr_put_attrs(make_pos(r, right + 1), 1, shadow);
    return w;
}

void win_close_shadow(WINDOW* w) { close_restoring(w, 1); }

void error_box(std::uint16_t kind, std::uint16_t show_clock, const char* message, pos_t clockline_pos,
               std::uint16_t clockline_attr) {
    // A long message is wrapped inside the box, which grows downwards from its one-line size.
    const std::vector<std::string> lines = wrap_lines(message, 74, 9);
    const int bottom = 13 + static_cast<int>(lines.size());
    // Whole rows from 10 to bottom are saved as one run: a one-line message gives bottom 14 and 5
    // * 80 = 400 cells, nine lines give bottom 22.
    const std::size_t cells = static_cast<std::size_t>(bottom - 9) * 80;
    std::vector<std::uint8_t> saved(cells * 2);
    scr_read_cells(saved.data(), make_pos(10, 0), static_cast<std::uint16_t>(cells));
    pos_t saved_cursor = cursor_get();

    beep_error();
    scr_fill_region(make_pos(10, 1), make_pos(bottom, 78), error_box_attr);
    draw_frame(make_pos(10, 1), make_pos(bottom, 78), error_box_attr, 3);
    if (kind == ERROR_BOX_NOTICE)
        scr_put_text(make_pos(10, 35), 0, error_box_attr, " NOTICE! ");
    else
        scr_put_text(make_pos(10, 29), 0, error_box_attr, " An ERROR Has Occurred! ");
    for (std::size_t i = 0; i < lines.size(); ++i)
        scr_put_text(make_pos(12 + static_cast<int>(i), centred_col(lines[i].size())),
                     static_cast<std::uint16_t>(lines[i].size()), error_box_attr, lines[i].c_str());
    scr_put_text_cursor(make_pos(bottom - 1, 25), 0, error_box_attr, "Press any key to continue...");
    {
        // It covers what is under it as a window does.
        struct counted {
            counted() { win_depth_enter(); }
            ~counted() { win_depth_leave(); }
        } box;
        // Made after the count has risen, so its depth equals the box's; a claim made before the
        // box gets no clicks. Leaving the scope drops this claim first, then the count.
        const mouse_claim any_click([](const mouse_event& e) { return mouse_is_press(e); });  // as any key
        (void)key_wait(show_clock, clockline_pos, clockline_attr);
    }

    if (kind == ERROR_BOX_FATAL) {
        // Nothing under the box is put back on this path; the message is then printed whole, not
        // wrapped or shortened.
        scr_clear(7);
        cursor_set(make_pos(0, 0));
        std::fprintf(stderr, "A Fatal Error Occurred --\n %s\n\n", message);
        std::exit(-1);
    }
    scr_write_cells(saved.data(), make_pos(10, 0), static_cast<std::uint16_t>(cells));
    cursor_set(saved_cursor);
}

std::uint16_t yesno_box(const char* title, const char* question, std::uint16_t text_attr, std::uint16_t box_attr,
                        std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr) {
    WINDOW* w = win_open_shadow(make_pos(11, 1), make_pos(15, 78), box_attr, 1);
    if (!w) return 0;
    beep_error();
    scr_printf(make_pos(11, 2), 76, text_attr, " %s ", title);
    // Too long for one row: broken at a space, the answer asked on the second row.
    const std::vector<std::string> rows = wrap_lines(question, 74, 2);
    const int top = 14 - static_cast<int>(rows.size());
    int col = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        col = centred_col(rows[i].size());
        const pos_t at = make_pos(top + static_cast<int>(i), col);
        if (i + 1 == rows.size())
            scr_put_text_cursor(at, 74, text_attr, rows[i].c_str());
        else
            scr_put_text(at, 74, text_attr, rows[i].c_str());
    }
    cursor_shape(1);
    const shown_answers answers = answers_of(rows.back().c_str(), col);  // on the last row
    const mouse_claim clicks([&answers](const mouse_event& e) { return answers.key_at(e) != 0; });
    // 1 for Y, 0 for N, -1 for a key the question does not take.
    const auto answer_of = [&answers](std::uint16_t key) {
        if (key == KEY_MOUSE) key = answers.key_at(mouse_last());
        if (key >= 'a' && key <= 'z') key = static_cast<std::uint16_t>(key - 'a' + 'A');
        return key == 'Y' ? 1 : key == 'N' ? 0 : -1;
    };
    int answer = answer_of(key_wait(show_clock, clockline_pos, clockline_attr));
    while (answer < 0) {
        // Keys typed ahead that the question cannot take (a paste) go at once,
        // with one beep for them all, so the question never falls behind.
        while (answer < 0 && key_peek()) answer = answer_of(key_get());
        if (answer >= 0) break;
        beep_error();
        answer = answer_of(key_wait(show_clock, clockline_pos, clockline_attr));
    }
    win_close_shadow(w);
    return static_cast<std::uint16_t>(answer);
}

// Returns with the box still up and the cursor hidden; info_box_close puts back the screen and the
// cursor, and ignores a null window. The message is cut at 72 characters, not wrapped.
WINDOW* info_box(const char* message, std::uint16_t attr) {
    WINDOW* w = win_open_shadow(make_pos(10, 1), make_pos(14, 78), attr, 1);
    if (!w) return nullptr;
    scr_put_text(make_pos(10, 29), 80, static_cast<std::uint16_t>(attr | 0x80), " For Your Information ");
    std::size_t n = std::min<std::size_t>(std::strlen(message), 72);
    scr_put_text(make_pos(12, centred_col(n)), static_cast<std::uint16_t>(n), attr, message);
    cursor_shape(0);
    return w;
}

void info_box_close(WINDOW* w) { win_close_shadow(w); }
