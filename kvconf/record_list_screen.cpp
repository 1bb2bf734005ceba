/*
 * Runs a full-screen record list: a frame, a page of lines with a bar on the chosen one, and a
 * loop over keys and mouse that calls back into the list's definition. list_pager does the
 * arithmetic of cursor and top line, and record_list_run draws what it decides. The bar is taken
 * off before the cursor moves and painted again at the head of the loop, where the count is asked
 * anew since a callback may have added a record. search_first and search_again give a line index
 * or -1, the form the loop takes from a list's search.
 */
#include "kvconf/record_list_screen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kvconf/notice.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "tui/box_edit.h"
#include "tui/colors.h"
#include "tui/field_edit.h"
#include "tui/help.h"
#include "tui/mouse.h"
#include "tui/window.h"

// Returns -1 for a key that is not the pager's, 1 when the page must be drawn again and 0 when at
// most the bar moves. `last` is the last line the cursor may reach, the add line included.
int list_pager::move(std::uint16_t key, int last) {
    const int old_top = top;
    switch (key) {
    case KEY_UP:
        if (cursor > 0) {
            --cursor;
            if (cursor < top) top = top >= step ? top - step : 0;
        }
        break;
    case KEY_DOWN:
        if (cursor < last) {
            ++cursor;
            if (cursor >= top + page) top += step;
        }
        break;
    case KEY_PGUP:
        if (cursor > 0) {
            if (cursor >= page) {
                cursor -= page;
                top = top >= page ? top - page : 0;
            } else {
                cursor = 0;
                top = 0;
            }
        }
        break;
    case KEY_PGDN:
        if (cursor < last) {
            if (cursor + page <= last) {
                cursor += page;
                top += page;
            } else {
                cursor = last;
                // With page 19, top 0, cursor 10 and last 25, a full page would overshoot, so the
                // cursor stops at 25 and top becomes 19.
                if (last >= top + page) top += page;
            }
        }
        break;
    case KEY_HOME:
        cursor = 0;
        top = 0;
        break;
    case KEY_END:
        if (cursor != last) {
            cursor = last;
            if (last >= top + page) top = last - (page - 1);
        }
        break;
    default: return -1;
    }
    return top != old_top ? 1 : 0;
}

int list_pager::place(int found) {
    cursor = found;
    if (found >= top && found < top + page) return 0;
    top = found_first_on_page ? found : (found / page) * page;
    return 1;
}

bool list_pager::shows(int row, int first_row, int last, int line_rows) const {
    // The lower test is needed because division rounds toward zero: with two rows to a line, the
    // row just above the list would otherwise count as its top line.
    return row >= first_row && row < first_row + page * line_rows && top + (row - first_row) / line_rows <= last;
}

std::uint16_t list_pager::mouse(const mouse_event& e, int first_row, int line_rows) {
    if (e.kind == mouse_event::wheel_up) return KEY_UP;
    if (e.kind == mouse_event::wheel_down) return KEY_DOWN;
    // No bounds are checked here, so the row must have passed shows first.
    cursor = top + (e.row - first_row) / line_rows;
    return e.double_click ? KEY_ENTER : 0;
}

// Bits 4 to 6 are the background. On a light grey background a 0x70 bar would not stand out, so
// 0x7F gets 0x07, while 0x1F gets 0x70.
std::uint16_t list_bar_attr_for(std::uint16_t normal) { return (normal & 0x70) == 0x70 ? 0x07 : 0x70; }

namespace {

constexpr int first_row = 4;
// Rows 4 to 22, just above the bottom frame line. The pager's page must agree, or the cursor would
// leave the drawn rows.
constexpr int page_rows = 19;
constexpr std::uint16_t bar_width = 76;

void draw_frame_texts(const record_list_def& d) {
    scr_put_text(make_pos(0, 1), 40, color_box1_hilite, d.title);
    scr_put_text(make_pos(24, 1), 40, color_box1_normal, " Press F1 for Help ");
    for (const list_text& h : d.headings) scr_put_text(make_pos(2, h.col), 60, color_box1_normal, h.text);
    if (d.top_text) scr_put_centered(make_pos(1, 1), 78, color_box1_hilite, d.top_text);
    if (d.bottom_text) scr_put_centered(make_pos(23, 1), 78, color_box1_normal, d.bottom_text);
    scr_put_cells(196, color_box1_normal, make_pos(3, 2), 76);
    for (int col : d.bar_cols) {
        for (int r = 2; r <= 22; ++r) scr_put_cells(179, color_box1_normal, make_pos(r, col), 1);
        scr_put_cells(197, color_box1_normal, make_pos(3, col), 1);
    }
}

// Line numbers end at column 5; one past 9999 takes column 1 as well (column
// 6 stays blank before the bar), a larger one is marked as not fitting.
void draw_line_number(int row, int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%5u", static_cast<unsigned>(number));
    if (std::strlen(text) > 5) {
        scr_put_cells(' ', color_box1_normal, make_pos(row, 1), 1);
        number_text_show(make_pos(row, 2), 4, color_box1_normal, text);
    } else {
        scr_put_text(make_pos(row, 1), 5, color_box1_normal, text);
    }
}

void draw_add_line(const record_list_def& d, int count, int row) {
    draw_line_number(row, count + 1);
    scr_put_text(make_pos(row, d.add_col), 40, color_box1_normal, d.add_text);
}

void draw_page(const record_list_def& d, const list_pager& p) {
    // Only the spans the list names are blanked, so vertical bars outside them stay standing.
    for (int r = first_row; r < first_row + page_rows; ++r)
        for (const list_span& b : d.blank)
            scr_put_cells(' ', color_box1_normal, make_pos(r, b.from), static_cast<std::uint16_t>(b.to - b.from + 1));
    const int count = d.count();
    for (int i = 0; i < page_rows; ++i) {
        const int index = p.top + i;
        const int row = first_row + i;
        // The add line has the index equal to the count: with 5 records it is index 5, and nothing
        // is drawn from 6 on.
        if (index > count || (index == count && !d.add_text)) break;
        if (index == count) {
            draw_add_line(d, count, row);
            break;
        }
        if (d.numbered) draw_line_number(row, index + 1);
        d.draw_line(index, row);
    }
}

void paint_bar(const list_pager& p, std::uint16_t attr) {
    scr_put_attrs(make_pos(first_row + p.cursor - p.top, 2), bar_width, attr);
}

}  // namespace

void record_list_run(const record_list_def& d, int start) {
    window_guard w = win_open_guarded(make_pos(0, 0), make_pos(24, 79), color_box1_normal, 1);
    if (!w) {
        window_failed_notice();
        return;
    }
    draw_frame_texts(d);
    cursor_shape(0);
    if (d.on_open) d.on_open();
    const std::uint16_t bar = list_bar_attr_for(color_box1_normal);
    list_pager p;
    if (start > 0 && start < d.count()) p.place(start);
    draw_page(d, p);
    // Events other than presses pass anywhere, presses only on a shown line or where the list's
    // own click takes them. d.click is asked here and again in the loop, so it must answer the
    // same twice and change nothing.
    const mouse_claim clicks([&](const mouse_event& e) {
        const int last = d.add_text ? d.count() : d.count() - 1;
        if (mouse_is_press(e) && d.click && d.click(e)) return true;
        return !mouse_is_press(e) || (e.col >= 2 && e.col < 2 + bar_width && p.shows(e.row, first_row, last));
    });
    for (;;) {
        const int count = d.count();
        const int last = d.add_text ? count : count - 1;
        if (count > 0) paint_bar(p, bar);
        std::uint16_t key = key_wait_with_help(d.help_context, REC_CLOCK, REC_CLOCK_POS, color_box1_normal);
        if (key == KEY_MOUSE) {
            const mouse_event& e = mouse_last();
            const std::uint16_t clicked = d.click && mouse_is_press(e) ? d.click(e) : 0;
            if (clicked) {
                key = clicked;
            } else {
                if (count > 0) paint_bar(p, color_box1_normal);
                key = p.mouse(e, first_row);
                if (key == 0) continue;
            }
        }
        if (key == KEY_ESC) break;
        int redraw = -1;
        if ((key == KEY_F5 && d.search) || (key == KEY_F6 && d.search_next)) {
            const int r = key == KEY_F5 ? d.search() : d.search_next(p.cursor);
            if (r < 0) continue;
            if (count > 0) paint_bar(p, color_box1_normal);
            redraw = p.place(r);
        } else if (key == KEY_ENTER) {
            if (last < 0) continue;
            // On the add line the callback gets an index equal to the count.
            const int what = d.enter(p.cursor);
            if (what == LIST_LEAVE) break;
            if (what == LIST_REDRAW_PAGE) {
                draw_page(d, p);
            } else if (what == LIST_REDRAW_LINE) {
                const int row = first_row + p.cursor - p.top;
                for (const list_span& b : d.blank)
                    scr_put_cells(' ', color_box1_normal, make_pos(row, b.from),
                                  static_cast<std::uint16_t>(b.to - b.from + 1));
                if (d.numbered) draw_line_number(row, p.cursor + 1);
                d.draw_line(p.cursor, row);
                // With 3 records and top 0 the add line is on row 7; once a fourth record is
                // stored there, it is drawn again on row 8.
                const int now = d.count();
                // A line just added: the add line moves down one row when it fits on the page.
                if (d.add_text && now > count && now - p.top < page_rows)
                    draw_add_line(d, now, first_row + now - p.top);
            }
            continue;
        } else {
            if (count > 0) paint_bar(p, color_box1_normal);
            redraw = p.move(key, last);
            if (redraw < 0) {
                // Every other key is the list's own, or ignored.
                if (d.on_key && d.on_key(key, count > 0 ? p.cursor : -1) == LIST_LEAVE) break;
                continue;
            }
        }
        if (redraw == 1) draw_page(d, p);
    }
}

// ---- search

int search_ask(const char* title, char* pattern) {
    window_guard w = win_open_shadow_guarded(make_pos(10, 17), make_pos(14, 62), color_box2_normal, 1);
    if (!w) {
        pattern[0] = 0;
        window_failed_notice();
        return -1;
    }
    scr_put_text(make_pos(10, 18), 44, color_box2_hilite, title);
    scr_put_text(make_pos(12, 20), 21, color_box2_normal, "What to search for? ");
    int got = 0;
    // Only an abort or an accepted, non-empty pattern ends the loop; an empty entry is asked for
    // again.
    for (;;) {
        pattern[0] = 0;
        scr_put_cells('_', color_box2_normal, make_pos(12, 41), 20);
        const std::uint16_t r = field_edit(make_pos(12, 41), color_box1_hilite, color_box2_normal, REC_CLOCK,
                                           REC_CLOCK_POS, color_box1_normal, "FPU20", pattern, nullptr);
        if (r == EDIT_ABORT) break;
        if (r == EDIT_ACCEPT && pattern[0]) {
            got = 1;
            break;
        }
    }
    // Drops what was typed before an abort, so a later search_again reports that there is no
    // pattern.
    if (!got) pattern[0] = 0;
    return got;
}

void search_report_miss(const char* pattern) {
    std::string msg = "Nothing with the pattern \"";
    msg += pattern;
    msg += "\" was found!";
    notice(msg);
}

int search_report_no_pattern() {
    notice("No previous pattern established for searching!");
    return -1;
}

namespace {

struct upper_table {
    unsigned char map[256];
    upper_table() {
        // As the pattern field upper-cases what is typed: the accented letters too.
        for (int c = 0; c < 256; ++c) map[c] = cp437_upper(static_cast<std::uint8_t>(c));
    }
};
const upper_table upper;

}  // namespace

// Only the text is upper-cased, so the pattern must come in upper case already: "ABC" is found in
// "xabcx", "abc" is not.
bool upper_contains(std::string_view text, const char* pattern) {
    const std::size_t n = std::strlen(pattern);
    if (n == 0) return true;
    if (n > text.size()) return false;
    // Unsigned, so bytes above 127 do not become negative indexes into the table.
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = reinterpret_cast<const unsigned char*>(pattern);
    const unsigned char first = p[0];
    const std::size_t end = text.size() - n;
    for (std::size_t i = 0; i <= end; ++i) {
        if (upper.map[t[i]] != first) continue;
        std::size_t k = 1;
        while (k < n && upper.map[t[i + k]] == p[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

int search_scan(const char* wait_text, const char* pattern, int from, int count, const search_match& match) {
    WINDOW* box = info_box(wait_text, color_box2_hilite);
    con().flush();  // the box is seen while the scan runs
    int found = -1;
    for (int i = from < 0 ? 0 : from; i < count; ++i)
        if (match(i, pattern)) {
            found = i;
            break;
        }
    // Closed before the miss is reported, so the notice does not open over it.
    if (box) info_box_close(box);
    if (found < 0) search_report_miss(pattern);
    return found;
}

int search_first(const char* title, const char* wait_text, char* pattern, int count, const search_match& match) {
    if (search_ask(title, pattern) != 1) return -1;
    return search_scan(wait_text, pattern, 0, count, match);
}

int search_again(const char* wait_text, const char* pattern, int from, int count, const search_match& match) {
    if (!pattern[0]) return search_report_no_pattern();
    // Begins after the current line and does not wrap round: from 4 with 10 lines tries 5 to 9.
    return search_scan(wait_text, pattern, from + 1, count, match);
}

std::vector<list_row> list_rows(std::size_t lines, const std::function<std::string(std::size_t)>& text_of) {
    constexpr std::size_t indent = 2;
    // Leaves room for the indent, so a continued row still fits the list.
    constexpr std::uint16_t width = list_row_width - indent;
    std::vector<list_row> rows;
    rows.reserve(lines);
    for (std::size_t i = 0; i < lines; ++i) {
        std::string text = text_of(i);
        if (text.size() <= list_row_width) {
            rows.push_back({std::move(text), i});
            continue;
        }
        // Every row but the last takes at least two thirds of the width.
        const auto pieces =
            text_box_wrap(text.c_str(), width, static_cast<std::uint16_t>(text.size() / (width / 2) + 2));
        for (std::size_t k = 0; k < pieces.size() && !pieces[k].empty(); ++k)
            rows.push_back({(k ? std::string(indent, ' ') : std::string()) + pieces[k], i});
    }
    return rows;
}
