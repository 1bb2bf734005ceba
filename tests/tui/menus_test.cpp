/*
 * Runs the popup and selection menus on an in-memory console and checks their results, beeps and
 * drawing. Input is queued before the call, because a menu returns when it has been answered or
 * left. A menu restores the screen and the help context on its way out, so F5 is bound to a
 * handler that copies both while the menu is up. That copy lives in static members, holds the
 * latest picture and is read after the call. The selection menu tests build on the popup fixture
 * and add a list of 84 items.
 */
#include "tui/menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_script.h"
#include "platform/memory_console.h"
#include "tui/field_edit.h"
#include "tui/help.h"
#include "tui/screen.h"

namespace {

// F5 inside a menu takes a picture of the screen and is consumed by the key wait.
constexpr std::uint16_t KEY_SNAP = KEY_F5;

// The members are static because the hotkey handler is a plain function without a pointer to the
// test. Menus::SetUp must set the console before F5 can be pressed.
struct snapshot {
    static inline memory_console* mc = nullptr;
    static inline std::string help;
    // No real cursor position, so a picture that was not taken is noticed.
    static inline int cursor_row = -1, cursor_col = -1;
    static inline bool cursor_hidden = false;
    static inline std::vector<std::string> rows;
    static inline std::vector<std::vector<int>> attrs;
    static std::uint16_t take(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
        // Read while the menu is up, since the context it names is gone once it returns.
        help = help_context_get();
        cursor_row = mc->cursor_row();
        cursor_col = mc->cursor_col();
        cursor_hidden = mc->cursor_hidden();
        // The previous picture is dropped, so a test that takes two must check the first before
        // the second.
        rows.clear();
        attrs.clear();
        for (int r = 0; r < 25; ++r) {
            rows.push_back(mc->row_text(r));
            std::vector<int> a;
            for (int c = 0; c < 80; ++c) a.push_back(mc->attr_at(r, c));
            attrs.push_back(a);
        }
        return 0;
    }
};

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        set_console(&mc);
        snapshot::mc = &mc;
        hotkey_reset();
        hotkey_set(KEY_SNAP, snapshot::take);
        // With no context set, a menu may name its own. The tests for a caller's context set one
        // themselves.
        help_context_clear();
        // Each row gets its own letter, 'a' for row 0 to 'y' for row 24, so a wrongly restored row
        // shows, and row 11 can be known by its 'l'.
        for (int r = 0; r < 25; ++r)
            scr_put_text(make_pos(r, 0), 80, 0x07, std::string(80, static_cast<char>('a' + r % 26)).c_str());
    }
    void TearDown() override {
        // The handler reaches the fixture's console, so it is unbound before that console is
        // detached and destroyed.
        hotkey_reset();
        set_console(nullptr);
    }
    memory_console mc;
};

// One key is upper case and one lower, to show that the result is upper case for both.
const POPUP_ITEM yes_no[] = {{'Y', "Yes"}, {'n', "No"}};

TEST_F(Menus, PopupIsSizedByThePromptAndDrawnInPlace) {
    const std::string before = mc.screen_text();
    push_keys(mc, keys({KEY_SNAP, "y"}));
    EXPECT_EQ(popup_menu(make_pos(5, 20), 0x1E, 0x17, "Snow Checking?", 2, yes_no, 1, 1, 0, 0, 0), 'Y');

    // w = 16: the window spans columns 20 to 43, rows 5 to 10 (spaced).
    const auto& rows = snapshot::rows;
    // The prompt with a blank on each side is 14 + 2 = 16 wide, and the window adds 8 columns: 20
    // + 24 - 1 = 43.
    const auto& attrs = snapshot::attrs;
    EXPECT_EQ(static_cast<unsigned char>(rows[5][20]), 0xD5);
    EXPECT_EQ(static_cast<unsigned char>(rows[10][43]), 0xBE);
    EXPECT_EQ(rows[5].substr(23, 16), " Snow Checking? ");
    EXPECT_EQ(attrs[5][23], 0x1E);
    EXPECT_EQ(rows[6].substr(21, 22), std::string(22, ' '));  // the blank spacing row
    EXPECT_EQ(rows[7].substr(23, 6), "Y. Yes");
    EXPECT_EQ(rows[8].substr(23, 5), "N. No");
    // The key letter and its full stop have the first colour, and the label after them has the
    // second.
    EXPECT_EQ(attrs[7][23], 0x1E);
    EXPECT_EQ(attrs[7][24], 0x1E);
    EXPECT_EQ(attrs[7][26], 0x17);
    EXPECT_EQ(rows[9].substr(23, 8), "Choice? ");
    EXPECT_EQ(snapshot::cursor_row, 9);
    // "Choice? " starts at column 23 and is 8 long, so the answer is awaited at column 31.
    EXPECT_EQ(snapshot::cursor_col, 31);
    EXPECT_EQ(attrs[11][44], 8);   // shadow
    EXPECT_EQ(rows[11][44], 'l');  // characters stay under the shadow
    EXPECT_EQ(snapshot::help, "popup menu");

    // The menu removed its window and shadow, and below its help context too.
    EXPECT_EQ(mc.screen_text(), before);
    EXPECT_EQ(std::string(help_context_get()), "");
}

TEST_F(Menus, PopupWithoutShadowOrSpacing) {
    const POPUP_ITEM kinds[] = {{'L', "Local"}, {'E', "Echomail"}, {'N', "Netmail"}};
    // The caller names a context of its own, which the popup must leave in place while it is up
    // and afterwards.
    help_context_set("msg area");
    push_keys(mc, keys({KEY_SNAP, "e"}));
    EXPECT_EQ(popup_menu(make_pos(3, 2), 0x1E, 0x17, "Kind", 3, kinds, 0, 0, 0, 0, 0), 'E');
    // w = 8 (Echomail): columns 2 to 17, rows 3 to 8.
    EXPECT_EQ(static_cast<unsigned char>(snapshot::rows[8][17]), 0xBE);
    EXPECT_EQ(snapshot::rows[3].substr(2 + 7 - 3, 6), " Kind ");
    // Without spacing the items start right under the frame: three items, the prompt row and two
    // frame rows fill rows 3 to 8.
    EXPECT_EQ(snapshot::rows[4].substr(5, 8), "L. Local");
    EXPECT_EQ(snapshot::rows[6].substr(5, 10), "N. Netmail");
    EXPECT_EQ(snapshot::rows[7].substr(5, 8), "Choice? ");
    // The row below the window still has the colour that SetUp gave it.
    EXPECT_EQ(snapshot::attrs[9][4], 0x07);  // no shadow
    EXPECT_EQ(snapshot::help, "msg area");
    EXPECT_EQ(std::string(help_context_get()), "msg area");
}

// An item's letter in either case returns its capital. The leaving keys return small codes, which
// differ from the letters and so tell the caller how the menu was left. A key that is neither,
// such as "x" or F6, beeps once and the menu waits on.
TEST_F(Menus, PopupKeys) {
    const struct {
        std::vector<std::uint16_t> keys;
        std::uint16_t result;
        std::size_t beeps;
    } cases[] = {
        {keys({"y"}), 'Y', 0},         {keys({"N"}), 'N', 0},
        {keys({"n"}), 'N', 0},         {keys({"x", KEY_F6, "y"}), 'Y', 2},
        {keys({KEY_ESC}), 4, 0},       {keys({KEY_ALT_Q}), 4, 0},
        {keys({KEY_CTRL_END}), 5, 0},  {keys({KEY_ALT_X}), 5, 0},
        {keys({KEY_SHIFT_TAB}), 7, 0}, {keys({KEY_TAB}), 6, 0},
        {keys({KEY_ENTER}), 6, 0},     {keys({KEY_PGUP}), 9, 0},
        {keys({KEY_PGDN}), 8, 0},      {keys({KEY_UP}), 10, 0},
        {keys({KEY_DOWN}), 11, 0},
    };
    for (const auto& c : cases) {
        // The console collects tones over the whole test, so they are cleared for each case.
        mc.clear_tones();
        push_keys(mc, c.keys);
        EXPECT_EQ(popup_menu(make_pos(5, 20), 0x1E, 0x17, "Snow Checking?", 2, yes_no, 1, 1, 0, 0, 0), c.result);
        EXPECT_EQ(mc.error_beeps(), c.beeps);
        // A leaving key or a letter ends the menu at once, and the keys before it were used up.
        EXPECT_EQ(mc.keys_left(), 0u);
    }
}

TEST_F(Menus, PopupItemsAreChosenByAClickOnTheirRow) {
    // The window spans rows 5 to 10 and columns 20 to 43; Y on row 7, N on row 8.
    const struct {
        const char* what;
        // Row and column of each click, on the screen and not within the window.
        std::vector<std::pair<int, int>> clicks;
        const char* then;  // keys typed after the clicks
        std::uint16_t result;
    } cases[] = {
        {"on the label", {{8, 27}}, "", 'N'},
        {"at the right edge", {{7, 42}}, "", 'Y'},
        {"frame, spacing row, prompt row, outside: nothing", {{5, 25}, {6, 25}, {9, 25}, {7, 20}, {8, 50}}, "n", 'N'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mc.clear_tones();
        // A turn of the wheel over an item must neither choose it nor beep.
        mc.push_wheel(7, 30, true);
        for (const auto& [row, col] : c.clicks) mc.push_click(row, col);
        mc.push_text(c.then);
        // In the last case five clicks miss the items, and the typed "n" then gives the result.
        // Column 42 still counts as it is the last one inside the frame at 43.
        EXPECT_EQ(popup_menu(make_pos(5, 20), 0x1E, 0x17, "Snow Checking?", 2, yes_no, 1, 1, 0, 0, 0), c.result);
        EXPECT_EQ(mc.error_beeps(), 0u);
        EXPECT_EQ(mc.keys_left(), 0u);
    }
}

TEST_F(Menus, PopupWindowFailureReturnsZero) {
    const std::string before = mc.screen_text();
    // Must still be in the queue afterwards: without a window the menu returns before it reads a
    // key.
    mc.push_key('Y');
    // A corner past the bottom of the screen wraps the row byte: no window.
    EXPECT_EQ(popup_menu(make_pos(254, 20), 0x1E, 0x17, "Snow Checking?", 2, yes_no, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(mc.keys_left(), 1u);
    EXPECT_EQ(mc.screen_text(), before);
}

class SelectMenu : public Menus {
protected:
    void SetUp() override {
        Menus::SetUp();
        // 84 names; the first letter repeats every 26, so a letter finds the first of its kind.
        for (int i = 0; i < 84; ++i)
            names.push_back(std::string(1, static_cast<char>('A' + i % 26)) + " line type " + std::to_string(i));
        // The pointers are taken when the list of names is complete. Taken earlier, they could be
        // left dangling when the vector grows and moves its strings.
        for (const std::string& n : names) items.push_back(n.c_str());
    }
    // Queues the keys and runs the menu at a fixed place with fixed colours, so the cases differ
    // in start index, keys and count. Five items are shown at a time, on rows 8 to 12.
    std::uint16_t run(std::uint16_t first_index, const std::vector<std::uint16_t>& ks, std::uint16_t count = 84) {
        push_keys(mc, ks);
        return select_menu(make_pos(4, 10), 0x1E, 0x17, 0x1F, "Menu Line Type", count, items.data(), 40, first_index, 0,
                           0, 0);
    }
    // Owns the text the item pointers refer to, so it must not change while they are in use.
    std::vector<std::string> names;
    std::vector<const char*> items;
};

// The start index is the item on the top line. Ctrl-PgDn moves the list by five and puts the bar
// on top; Ctrl-PgUp keeps the bar's line: from 7 with the bar two down, the top goes to 2 and the
// bar stands on 4. A letter searches from the start of the list, so "c" at 50 finds 2. The index
// equal to the count is a valid place that means no item.
TEST_F(SelectMenu, Moves) {
    const struct {
        const char* name;
        std::uint16_t first;
        std::vector<std::uint16_t> keys;
        int index;
        std::size_t beeps;
    } cases[] = {
        {"enter packs the index", 10, keys({KEY_ENTER}), 10, 0},
        {"down moves the bar, then the list", 0,
         keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}), 6, 0},
        {"up at the top beeps", 0, keys({KEY_UP, KEY_ENTER}), 0, 1},
        {"up moves the bar, then the list", 3, keys({KEY_DOWN, KEY_UP, KEY_UP, KEY_UP, KEY_ENTER}), 1, 0},
        {"down on the last item beeps", 83, keys({KEY_DOWN, KEY_ENTER}), 83, 1},
        {"down stops at the last item with the bar low", 79,
         keys({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}), 83, 1},
        {"ctrl-pgdn from 80 beeps", 80, keys({KEY_CTRL_PGDN, KEY_ENTER}), 80, 1},
        {"ctrl-pgdn from 75 goes to 80", 75, keys({KEY_CTRL_PGDN, KEY_ENTER}), 80, 0},
        {"ctrl-pgdn puts the bar on top", 0, keys({KEY_DOWN, KEY_DOWN, KEY_CTRL_PGDN, KEY_ENTER}), 5, 0},
        {"ctrl-pgup keeps the bar", 7, keys({KEY_DOWN, KEY_DOWN, KEY_CTRL_PGUP, KEY_ENTER}), 4, 0},
        {"ctrl-pgup near the top goes to the first", 3, keys({KEY_DOWN, KEY_CTRL_PGUP, KEY_ENTER}), 0, 0},
        {"ctrl-pgup at the top beeps", 0, keys({KEY_CTRL_PGUP, KEY_ENTER}), 0, 1},
        {"a letter finds the first item", 50, keys({"c", KEY_ENTER}), 2, 0},
        {"a letter no item starts with beeps", 0, keys({"1", KEY_F6, KEY_ENTER}), 0, 2},
        {"first index count + 2 starts at 0", 86, keys({KEY_ENTER}), 0, 0},
        {"first index count chooses nothing", 84, keys({KEY_ENTER}), 84, 0},
        {"first index count + 1 chooses nothing", 85, keys({KEY_ENTER}), 84, 0},
        {"up from behind the end goes to the last item", 84, keys({KEY_UP, KEY_ENTER}), 83, 0},
        {"down behind the end beeps", 84, keys({KEY_DOWN, KEY_ENTER}), 84, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mc.clear_tones();
        // The index is in the upper bits and the low four hold 3 for Enter, so item 10 gives 163.
        // The place behind the end gives 84 * 16 + 3 = 1347.
        EXPECT_EQ(run(c.first, c.keys), c.index * 16 + 3);
        EXPECT_EQ(mc.error_beeps(), c.beeps);
        EXPECT_EQ(mc.keys_left(), 0u);
    }
}

TEST_F(SelectMenu, AClickChoosesAShownItemAndTheWheelMovesTheBar) {
    // Lines on rows 8 to 12, columns 12 to 47.
    mc.push_click(10, 30);
    // The list starts at item 10 on row 8, so row 10 shows item 12. The click alone ends the menu,
    // no key is needed.
    EXPECT_EQ(run(10, {}), 12 * 16 + 3);

    // Below the last item, beside the lines and on the frame nothing happens.
    mc.push_click(11, 20);
    mc.push_click(9, 48);
    mc.push_click(4, 20);
    mc.push_click(9, 12);
    // Started at 82, the list has items on rows 8 and 9 alone. The first three clicks miss, and
    // the fourth takes 83 on row 9.
    EXPECT_EQ(run(82, {}), 83 * 16 + 3);
    EXPECT_EQ(mc.keys_left(), 0u);

    mc.push_wheel(9, 20, false);
    mc.push_wheel(9, 20, false);
    mc.push_wheel(9, 20, true);
    mc.push_wheel(9, 20, false);
    // Down, down, up, down adds up to item 2.
    EXPECT_EQ(run(0, keys({KEY_ENTER})), 2 * 16 + 3);
    for (int i = 0; i < 7; ++i) mc.push_wheel(9, 20, false);
    EXPECT_EQ(run(0, keys({KEY_ENTER})), 7 * 16 + 3);  // past the page the list moves
    mc.push_wheel(9, 20, true);
    // At the top a turn up is ignored without a beep, whereas the Up key beeps there.
    EXPECT_EQ(run(0, keys({KEY_ENTER})), 0 * 16 + 3);
    EXPECT_EQ(mc.error_beeps(), 0u);
}

// Started behind the end, the bar sits on the empty line below the last four items.
TEST_F(SelectMenu, StartBehindTheEndShowsNoItemChosen) {
    EXPECT_EQ(run(84, keys({KEY_SNAP, KEY_ESC})), EDIT_ABORT);
    // The list is moved back so that items 80 to 83 fill the first four lines and the fifth stays
    // free for the bar.
    EXPECT_EQ(snapshot::rows[8].substr(12, 14), "C line type 80");
    EXPECT_EQ(snapshot::rows[11].substr(12, 14), "F line type 83");
    EXPECT_EQ(snapshot::rows[12].substr(12, 36), std::string(36, '_'));
    EXPECT_EQ(snapshot::attrs[11][12], 0x1F);
    EXPECT_EQ(snapshot::attrs[12][12], 0x70);  // the bar, on no item
    // A list shorter than a page: the bar right below its last item.
    EXPECT_EQ(run(2, keys({KEY_SNAP, KEY_ENTER}), 2), 2 * 16 + 3);
    EXPECT_EQ(snapshot::attrs[10][12], 0x70);
}

TEST_F(SelectMenu, LeavingKeys) {
    const struct {
        std::uint16_t key, result;
    } cases[] = {{KEY_TAB, 6},   {KEY_SHIFT_TAB, 7}, {KEY_ESC, 4},  {KEY_ALT_Q, 4},
                 {KEY_ALT_X, 5}, {KEY_CTRL_END, 5},  {KEY_PGUP, 9}, {KEY_PGDN, 8}};
    for (const auto& c : cases) {
        // The bar is moved first to show that the result is the bare code of the key and holds no
        // index.
        EXPECT_EQ(run(3, {KEY_DOWN, c.key}), c.result);
        EXPECT_EQ(mc.error_beeps(), 0u);
    }
}

TEST_F(SelectMenu, Screen) {
    const std::string before = mc.screen_text();
    // Item 81 is on the top line and Down moves the bar to 82, on row 9.
    EXPECT_EQ(run(81, keys({KEY_DOWN, KEY_SNAP, KEY_ENTER})), 82 * 16 + 3);
    const auto& rows = snapshot::rows;
    const auto& attrs = snapshot::attrs;
    EXPECT_EQ(static_cast<unsigned char>(rows[4][10]), 0xD5);
    EXPECT_EQ(static_cast<unsigned char>(rows[14][50]), 0xBE);
    EXPECT_EQ(rows[4].substr(11, 16), " Menu Line Type ");
    EXPECT_EQ(attrs[4][11], 0x1E);
    EXPECT_EQ(rows[14].substr(11, 19), " Press F1 for Help ");
    EXPECT_EQ(rows[6].substr(12, 28), "Make selection by moving bar");
    EXPECT_EQ(attrs[6][12], 0x17);
    // Lines are 36 cells, the width of 40 less 4, and are filled up with underscores.
    EXPECT_EQ(rows[8].substr(12, 36), "D line type 81______________________");
    EXPECT_EQ(rows[10].substr(12, 36), "F line type 83______________________");
    // Past the last item the lines are still drawn, as bare underscores.
    EXPECT_EQ(rows[11].substr(12, 36), std::string(36, '_'));
    EXPECT_EQ(attrs[8][12], 0x1F);
    EXPECT_EQ(attrs[9][12], 0x70);  // the bar
    EXPECT_EQ(attrs[9][47], 0x70);
    // The bar ends with the line at column 47, and the next cell has the window's colour.
    EXPECT_EQ(attrs[9][48], 0x17);
    EXPECT_EQ(attrs[15][51], 8);  // shadow
    EXPECT_TRUE(snapshot::cursor_hidden);
    EXPECT_EQ(snapshot::help, "selection menu");
    EXPECT_EQ(mc.screen_text(), before);
    EXPECT_FALSE(mc.cursor_hidden());
    EXPECT_EQ(std::string(help_context_get()), "");

    // Items on a white background take a black-on-grey bar; a width below 32 is raised.
    push_keys(mc, keys({KEY_SNAP, KEY_ESC}));
    EXPECT_EQ(select_menu(make_pos(4, 10), 0x1E, 0x17, 0x70, "A very long title that will not fit", 84, items.data(),
                          10, 0, 0, 0, 0),
              4);
    // The usual bar would look like the items here, so the colours are swapped.
    EXPECT_EQ(snapshot::attrs[8][12], 0x07);
    EXPECT_EQ(snapshot::rows[4].substr(11, 30), " A very long title that will  ");
    // The width of 10 was raised to 32, which puts the right corner at 10 + 32 = 42. The title is
    // cut to 28 characters and keeps a blank on each side.
    EXPECT_EQ(static_cast<unsigned char>(snapshot::rows[4][42]), 0xB8);
}

TEST_F(SelectMenu, WindowFailureIsReported) {
    // F5 takes a picture of the error box that comes up instead of the menu, and "x" closes that
    // box.
    push_keys(mc, keys({KEY_SNAP, "x"}));
    // The menu is 11 rows high, and 250 + 10 = 260 wraps to 4 in the row byte. Unlike the popup,
    // which returns 0 and shows nothing, it reports the failure and returns as if left with Esc.
    EXPECT_EQ(select_menu(make_pos(250, 10), 0x1E, 0x17, 0x1F, "Menu Line Type", 84, items.data(), 40, 0, 0, 0, 0),
              EDIT_ABORT);
    EXPECT_NE(snapshot::rows[12].find("Unable to open window [ selmenu : 164 ]"), std::string::npos);
    EXPECT_NE(snapshot::rows[10].find(" An ERROR Has Occurred! "), std::string::npos);
    EXPECT_EQ(mc.keys_left(), 0u);
}

}  // namespace
