// The one list mechanism: the paging rules over pages of lines, the bar, the
// add line and the shared search window.
#include "kvconf/record_list_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "record_fixture.h"

namespace {

struct pager_case {
    const char* what;
    int page, step;
    bool found_first;
    int last;
    std::vector<std::uint16_t> keys;
    int cursor, top;
};

TEST(ListPager, PagingRulesAtTheEdges) {
    const pager_case cases[] = {
        // An empty list with its add line: nothing moves.
        {"empty, down", 19, 8, false, 0, {KEY_DOWN, KEY_PGDN, KEY_END}, 0, 0},
        {"empty, up", 19, 8, false, 0, {KEY_UP, KEY_PGUP, KEY_HOME}, 0, 0},
        // 18 records and the add line fill exactly one page.
        {"one full page, end", 19, 8, false, 18, {KEY_END}, 18, 0},
        {"one full page, pgdn", 19, 8, false, 18, {KEY_PGDN}, 18, 0},
        {"one full page, down to the add line", 19, 8, false, 18, std::vector<std::uint16_t>(18, KEY_DOWN), 18, 0},
        // 19 records: the add line is the first line of the next page.
        {"page and one, pgdn", 19, 8, false, 19, {KEY_PGDN}, 19, 19},
        {"page and one, end", 19, 8, false, 19, {KEY_END}, 19, 1},
        {"page and one, down past the page", 19, 8, false, 19, std::vector<std::uint16_t>(19, KEY_DOWN), 19, 8},
        {"back up over the top", 19, 8, false, 19, {KEY_PGDN, KEY_UP}, 18, 11},
        {"pgup from the second page", 19, 8, false, 19, {KEY_PGDN, KEY_PGUP}, 0, 0},
        {"pgup short of a page", 19, 8, false, 40, {KEY_DOWN, KEY_DOWN, KEY_PGUP}, 0, 0},
        {"pgup keeps the distance", 19, 8, false, 60, {KEY_PGDN, KEY_PGDN, KEY_DOWN, KEY_PGUP}, 20, 19},
        {"home", 19, 8, false, 60, {KEY_PGDN, KEY_PGDN, KEY_HOME}, 0, 0},
        {"pgdn to the last line only", 19, 8, false, 30, {KEY_PGDN, KEY_PGDN}, 30, 19},
        // The listing area choice: 20 areas, no add line.
        {"choice of 20, pgdn", 19, 8, false, 19, {KEY_PGDN, KEY_PGDN}, 19, 19},
        // The listing editor: five entries a page, scrolling by three.
        {"listing, down past the page", 5, 3, true, 9, std::vector<std::uint16_t>(5, KEY_DOWN), 5, 3},
        {"listing, end", 5, 3, true, 10, {KEY_END}, 10, 6},
        {"listing, end on one page", 5, 3, true, 4, {KEY_END}, 4, 0},
        {"listing, pgdn to the new slot", 5, 3, true, 7, {KEY_PGDN, KEY_PGDN}, 7, 5},
        {"listing, up over the top", 5, 3, true, 20, {KEY_PGDN, KEY_PGDN, KEY_UP}, 9, 7},
    };
    for (const pager_case& c : cases) {
        list_pager p;
        p.page = c.page;
        p.step = c.step;
        p.found_first_on_page = c.found_first;
        for (std::uint16_t k : c.keys) EXPECT_GE(p.move(k, c.last), 0) << c.what;
        EXPECT_EQ(p.cursor, c.cursor) << c.what;
        EXPECT_EQ(p.top, c.top) << c.what;
        EXPECT_LE(p.cursor, c.last) << c.what;
        EXPECT_TRUE(p.cursor >= p.top && p.cursor < p.top + p.page) << c.what;
    }
}

TEST(ListPager, FoundLinesArePlacedOnTheirPage) {
    list_pager areas;  // whole pages from the start
    EXPECT_EQ(areas.place(5), 0);
    EXPECT_EQ(areas.place(40), 1);
    EXPECT_EQ(areas.top, 38);
    EXPECT_EQ(areas.place(45), 0);  // already on the page
    list_pager entries{5, 3, true};
    EXPECT_EQ(entries.place(12), 1);
    EXPECT_EQ(entries.top, 12);  // the found entry opens the page
    EXPECT_EQ(entries.move(KEY_F5, 20), -1);
}

TEST(ListPager, ClicksFindTheirLineAndTheWheelIsUpAndDown) {
    list_pager entries{5, 3, true};  // the listing editor: five slots of three rows from row 9
    entries.top = 10;
    EXPECT_TRUE(entries.shows(9, 9, 12, 3));
    EXPECT_TRUE(entries.shows(17, 9, 12, 3));   // the last row of the third slot: line 12
    EXPECT_FALSE(entries.shows(18, 9, 12, 3));  // no line 13
    EXPECT_FALSE(entries.shows(8, 9, 40, 3));
    EXPECT_FALSE(entries.shows(24, 9, 40, 3));  // below the fifth slot
    mouse_event e;
    e.row = 14;
    EXPECT_EQ(entries.mouse(e, 9, 3), 0);
    EXPECT_EQ(entries.cursor, 11);
    e.double_click = true;
    e.row = 21;
    EXPECT_EQ(entries.mouse(e, 9, 3), KEY_ENTER);
    EXPECT_EQ(entries.cursor, 14);
    e.kind = mouse_event::wheel_up;
    EXPECT_EQ(entries.mouse(e, 9, 3), KEY_UP);
    e.kind = mouse_event::wheel_down;
    EXPECT_EQ(entries.mouse(e, 9, 3), KEY_DOWN);
    EXPECT_EQ(entries.cursor, 14);
}

TEST(UpperContains, MatchesUpperCasedText) {
    EXPECT_TRUE(upper_contains("Space Game.zip", "ZIP"));
    EXPECT_TRUE(upper_contains("zip", "ZIP"));
    EXPECT_FALSE(upper_contains("zi", "ZIP"));
    EXPECT_FALSE(upper_contains("Z I P", "ZIP"));
    EXPECT_TRUE(upper_contains("Caf\x82 M\x81ller", "\x90 M\x9aLL"));  // "Cafe Muller" with accents
}

// A list of n plain lines, for the screen mechanics on their own.
int lines = 0;
int entered = -1;
int count_lines() { return lines; }
void draw_plain(int index, int row) { scr_printf(make_pos(row, 8), 10, color_box1_normal, "line %d", index); }
int no_search() { return -1; }
int no_search_next(int) { return -1; }
int remember_enter(int index) {
    entered = index;
    return LIST_KEEP;
}
const list_text heads[] = {{8, "Line"}};
const int bars_at[] = {6};
const list_span blank_at[] = {{2, 5}, {7, 77}};
const record_list_def plain = {
    .title = " Plain ",
    .headings = heads,
    .bar_cols = bars_at,
    .blank = blank_at,
    .add_text = "< Add >",
    .add_col = 8,
    .count = count_lines,
    .draw_line = draw_plain,
    .search = no_search,
    .search_next = no_search_next,
    .enter = remember_enter,
};

struct ListScreen : record_fixture {};

TEST_F(ListScreen, AnEmptyListShowsOnlyTheAddLineWithoutABar) {
    lines = 0;
    entered = -1;
    script({KEY_SNAPSHOT, KEY_ENTER, KEY_ESC});
    // The bar would be drawn before the first key wait.
    record_list_run(plain);
    EXPECT_NE(shot_row(0, 4).find("   1\xB3 < Add >"), std::string::npos) << shot_row(0, 4);
    EXPECT_EQ(entered, 0);  // Enter still adds
    EXPECT_EQ(shot_row(0, 5).find("line"), std::string::npos);
}

TEST_F(ListScreen, TheBarFollowsTheCursorAndThePageTurns) {
    lines = 30;
    entered = -1;
    const std::uint16_t bar = list_bar_attr_for(color_box1_normal);
    struct probe {
        int row;
        std::uint16_t attr;
    };
    std::vector<probe> seen;
    static std::vector<probe>* sink;
    sink = &seen;
    static memory_console* m;
    m = &mc;
    hotkey_set(0x1F2, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
        for (int r = 4; r <= 22; ++r)
            if (m->attr_at(r, 2) != color_box1_normal) sink->push_back({r, m->attr_at(r, 2)});
        return 0;
    });
    script({0x1F2, KEY_DOWN, 0x1F2, KEY_PGDN, 0x1F2, KEY_SNAPSHOT, KEY_END, KEY_ENTER, KEY_ESC});
    record_list_run(plain);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].row, 4);
    EXPECT_EQ(seen[0].attr, bar);
    EXPECT_EQ(seen[1].row, 5);
    EXPECT_EQ(seen[2].row, 5);  // cursor 20, top 19
    EXPECT_NE(shot_row(0, 4).find("  20"), std::string::npos);
    EXPECT_NE(shot_row(0, 4).find("line 19"), std::string::npos);
    EXPECT_NE(shot_row(0, 15).find("< Add >"), std::string::npos);  // line 31 on row 4 + 30 - 19
    EXPECT_EQ(entered, 30);                                         // End went to the add line
    expect_script_used();
}

TEST_F(ListScreen, AClickMovesTheBarADoubleClickOpensAndTheWheelMovesIt) {
    lines = 30;
    const std::uint16_t bar = list_bar_attr_for(color_box1_normal);
    static std::vector<int>* rows_seen;
    std::vector<int> seen;
    rows_seen = &seen;
    static memory_console* m;
    m = &mc;
    hotkey_set(0x1F2, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
        for (int r = 4; r <= 22; ++r)
            if (m->attr_at(r, 2) != color_box1_normal) rows_seen->push_back(r);
        return 0;
    });
    auto enter_at = [&](std::initializer_list<key_piece> before, int row, int col) {
        entered = -1;
        script(before);
        mc.push_double_click(row, col);
        script({0x1F2, KEY_ESC});
        record_list_run(plain);
        return entered;
    };
    // Lines 1-19 on rows 4-22; the bar's columns are 2 to 77.
    mc.push_click(10, 40);
    script({0x1F2});
    mc.push_click(10, 1);   // the frame
    mc.push_click(3, 40);   // the headings' rule
    mc.push_click(10, 78);  // beyond the bar
    script({0x1F2});
    mc.push_wheel(12, 40, false);
    mc.push_wheel(12, 40, false);
    mc.push_wheel(12, 40, true);
    script({0x1F2, KEY_ESC});
    entered = -1;
    record_list_run(plain);
    EXPECT_EQ(seen, (std::vector<int>{10, 10, 11}));
    EXPECT_EQ(entered, -1);  // a single click opens nothing

    EXPECT_EQ(enter_at({}, 7, 30), 3);
    EXPECT_EQ(enter_at({KEY_PGDN}, 15, 2), 30);   // on the second page the add line sits on row 15
    EXPECT_EQ(enter_at({KEY_PGDN}, 16, 30), -1);  // nothing below it
    EXPECT_EQ(mc.error_beeps(), 0u);
    EXPECT_EQ(bar, list_bar_attr_for(color_box1_normal));
    expect_script_used();
}

TEST_F(ListScreen, TheSearchWindowTakesAnUpperCasePatternAndEscCancels) {
    char pattern[SEARCH_PATTERN_SIZE] = "OLD";
    script({KEY_ENTER, KEY_TAB, KEY_SNAPSHOT, "zip", KEY_ENTER});
    EXPECT_EQ(search_ask(" Search for a Thing ", pattern), 1);
    EXPECT_STREQ(pattern, "ZIP");
    EXPECT_NE(shot_row(0, 10).find(" Search for a Thing "), std::string::npos);
    EXPECT_NE(shot_row(0, 12).find("What to search for?  ____________________ "), std::string::npos);
    script({"abc", KEY_ESC});
    EXPECT_EQ(search_ask(" Search for a Thing ", pattern), 0);
    EXPECT_STREQ(pattern, "");
    expect_script_used();
}

}  // namespace
