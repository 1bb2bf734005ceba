// The one list mechanism of the record editors: a page of lines with a bar on
// the selected one, the cursor and top-of-page rules, the paging keys, search
// and search-again, and placing a found line. Each list supplies its columns,
// texts and records through a table; the searches share one window.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "tui/screen.h"

// The cursor and the first line shown, over lines 0..last (last = count for a
// list with an add line). A page holds `page` lines; when the cursor leaves it
// line by line the page moves by `step`.
struct list_pager {
    int page = 19;
    int step = 8;
    // A found line outside the page: true makes it the page's first line,
    // false shows the page (of whole pages from the start) that holds it.
    bool found_first_on_page = false;
    int cursor = 0;
    int top = 0;

    // Applies Up, Down, PgUp, PgDn, Home or End. Returns -1 for any other key,
    // 1 when the page must be drawn again, 0 when only the cursor moved (or
    // nothing changed).
    int move(std::uint16_t key, int last);
    // Puts the cursor on a found line; returns 1 when the page must be drawn again.
    int place(int found);
    // True when screen row `row` shows one of the lines 0..last (the page's
    // first line starts on `first_row`, each line `line_rows` rows high).
    bool shows(int row, int first_row, int last, int line_rows = 1) const;
    // A claimed mouse event as the list takes it: a wheel step is Up or Down;
    // a click puts the cursor on the clicked line and gives 0, or Enter when it
    // was a double click. Returns the key the list goes on with.
    std::uint16_t mouse(const mouse_event& e, int first_row, int line_rows = 1);
};

// What Enter on a line asks of the list afterwards.
// LIST_LEAVE ends the list (as Esc does).
enum : int { LIST_KEEP = 0, LIST_REDRAW_PAGE = 1, LIST_REDRAW_LINE = 2, LIST_LEAVE = 3 };

struct list_text {
    int col;
    const char* text;
};
struct list_span {
    int from, to;  // columns, inclusive
};

// One list screen: its texts and columns, and its records through callbacks
// (which reach what they show through what they capture). Screens fill it by
// member name (designated initialisers).
struct record_list_def {
    // The frame.
    const char* title = nullptr;
    std::span<const list_text> headings;  // on row 2
    std::span<const int> bar_cols;        // vertical bars on rows 2 to 22, crossings in row 3
    std::span<const list_span> blank;     // column areas blanked before the page is drawn
    const char* add_text = nullptr;       // the add line's text, or nullptr for a list without one
    int add_col = 0;
    // The records.
    std::function<int()> count = nullptr;
    // Draws the columns of one record on `row` in color_box1_normal.
    std::function<void(int index, int row)> draw_line = nullptr;
    std::function<int()> search = nullptr;               // F5: index found or -1
    std::function<int(int from)> search_next = nullptr;  // F6
    // Enter on `index` (== count on the add line); returns LIST_KEEP,
    // LIST_REDRAW_PAGE or LIST_REDRAW_LINE.
    std::function<int(int index)> enter = nullptr;
    // Called once the window is drawn, before the first page (patterns emptied, labels built).
    std::function<void()> on_open = nullptr;
    // A key the list does not take itself, with the line under the bar (-1 in
    // an empty list); LIST_LEAVE ends the list, anything else is ignored.
    std::function<int(std::uint16_t key, int index)> on_key = nullptr;
    // A click outside the lines: the key it stands for, or 0 when it is none of the list's.
    std::function<std::uint16_t(const mouse_event& e)> click = nullptr;
    // The help context while the list waits for a key.
    const char* help_context = "item select";
    // Each line's number in columns 1 to 5 (false: the line has the whole width).
    bool numbered = true;
    // Lines of text on row 1 and row 23 (centred), or nullptr.
    const char* top_text = nullptr;
    const char* bottom_text = nullptr;
};

// The attribute of the bar over the selected line: 0x07 on a light-grey
// background, else 0x70.
std::uint16_t list_bar_attr_for(std::uint16_t normal);

// Runs the list until Esc. The bar starts on line `start` (the first line
// when there is no such line), on the page that holds it.
void record_list_run(const record_list_def& def, int start = 0);

// The rows of a list whose lines may be longer than its 76 columns: a longer
// line goes on, indented, on rows of its own, so nothing is cut off (a long
// path or name is seen whole). Each row knows the line it shows.
constexpr std::uint16_t list_row_width = 76;
struct list_row {
    std::string text;
    std::size_t line;
};
std::vector<list_row> list_rows(std::size_t lines, const std::function<std::string(std::size_t)>& text_of);

// ---- the shared search window and its messages

// True when record `index` holds the pattern.
using search_match = std::function<bool(int index, const char* pattern)>;

constexpr std::size_t SEARCH_PATTERN_SIZE = 21;  // up to 20 upper-case characters

// Asks for a pattern in the search window under `title`; 1 with a non-empty
// pattern, 0 when cancelled (the pattern is then empty), -1 when the window
// could not be opened (already reported).
int search_ask(const char* title, char* pattern);
// Scans indexes from..count-1 for a match while `wait_text` is shown; reports
// a miss. Returns the index found or -1.
int search_scan(const char* wait_text, const char* pattern, int from, int count, const search_match& match);
// The complete F5 and F6 searches over an in-memory list.
int search_first(const char* title, const char* wait_text, char* pattern, int count, const search_match& match);
int search_again(const char* wait_text, const char* pattern, int from, int count, const search_match& match);
void search_report_miss(const char* pattern);
// "No previous pattern established for searching!"; returns -1.
int search_report_no_pattern();
// True when the pattern occurs in the upper-cased text.
bool upper_contains(std::string_view text, const char* pattern);

// The clock triple every record screen passes.
constexpr std::uint16_t REC_CLOCK = 1;
constexpr pos_t REC_CLOCK_POS = make_pos(0, 50);
