/*
 * Checks the date field and the colour chooser, along with the conversions and names behind them.
 * The interactive tests queue keys or clicks on an in-memory console, call the routine, which runs
 * until one of them finishes it, and compare the returned code, the stored value, the screen and
 * the beeps. Notices and the chooser's window are gone by the time the call returns, so scripts
 * press F5 while they are up, and the snapshot handler copies the screen for later checks.
 */
#include "tui/color_date.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/packed_date.h"
#include "key_script.h"
#include "platform/memory_console.h"
#include "tui/field_edit.h"
#include "tui/help.h"
#include "tui/screen.h"

namespace {

// F5 takes a picture of the screen from inside the routine under test.
struct snapshot {
    static inline memory_console* mc = nullptr;
    static inline std::vector<std::string> rows;
    static inline std::vector<std::vector<int>> attrs;
    static inline std::string help;
    static std::uint16_t take(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
        // Just the latest picture is kept, so a test with several F5 presses would see the last
        // one.
        rows.clear();
        attrs.clear();
        for (int r = 0; r < 25; ++r) {
            rows.push_back(mc->row_text(r));
            attrs.emplace_back();
            for (int c = 0; c < 80; ++c) attrs.back().push_back(mc->attr_at(r, c));
        }
        // The help context is read here because the routine puts the caller's back before it
        // returns.
        help = help_context_get();
        return 0;
    }
};

// Sets up the console and the F5 handler for each test. The snapshot reaches the console through a
// static pointer, which SetUp must renew because each test has a console of its own.
class ColorDate : public ::testing::Test {
protected:
    void SetUp() override {
        set_console(&mc);
        snapshot::mc = &mc;
        hotkey_reset();
        hotkey_set(KEY_F5, snapshot::take);
        help_context_clear();
    }
    void TearDown() override {
        hotkey_reset();
        set_console(nullptr);
    }
    memory_console mc;
};

// The low four bits name the foreground, the next three the background, and the top bit adds
// "Blinking". 0x9F is therefore foreground 15, White, on background 1, Blue, with blink. The same
// number can have two names: 7 is Light Gray in front but White behind, as 0x07 and 0xF8 show.
TEST(ColorName, Names) {
    const struct {
        std::uint16_t attr;
        const char* name;
    } cases[] = {{0x1E, "Yellow on Blue"},      {0x9F, "Blinking White on Blue"}, {0x60, "Black on Yellow"},
                 {0x07, "Light Gray on Black"}, {0xF8, "Blinking Gray on White"}, {0x4D, "Light Magenta on Red"},
                 {0x2A, "Light Green on Green"}};
    for (const auto& c : cases) EXPECT_STREQ(color_name(c.attr), c.name);
}

// Texts are six digits, month, day and year. 29 February in year 00 counts as valid, so 00 stands
// for 2000 and not 1900, which was no leap year. Texts that are too short, too long or contain a
// letter are refused, and so is the empty text, although the date field itself accepts it as "no
// date".
TEST(DateCheck, Dates) {
    const struct {
        const char* text;
        std::uint16_t valid;
    } cases[] = {{"022996", 1}, {"022997", 0}, {"022900", 1},  {"022981", 0}, {"043196", 0}, {"043096", 1},
                 {"000196", 0}, {"130196", 0}, {"123179", 1},  {"010100", 1}, {"013296", 0}, {"010096", 0},
                 {"0315", 0},   {"", 0},       {"0315961", 0}, {"03a596", 0}, {"022880", 1}, {"022980", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(date_check(c.text), c.valid);
        // The check and the conversion agree on every text.
        EXPECT_EQ(date_check(c.text) != 0, mmddyy_to_date(c.text) != 0);
    }
}

TEST_F(ColorDate, DateShowAndTheEmptyDate) {
    date_show(make_pos(3, 5), pack_date(2001, 3, 5), 0x17);
    // The ninth character shows that nothing is drawn behind the eight of the date.
    EXPECT_EQ(mc.text_at(3, 5, 9), "03/05/01 ");
    EXPECT_EQ(mc.attr_at(3, 12), 0x17);
    // Zero is the packed form of "no date" and shows as blanks between the slashes.
    date_show(make_pos(3, 5), 0, 0x1E);
    EXPECT_EQ(mc.text_at(3, 5, 8), "__/__/__");
    EXPECT_EQ(mc.attr_at(3, 5), 0x1E);

    // The buffer starts full of x so that a conversion that wrote nothing for the empty date would
    // be noticed.
    char text[8] = "xxxxxxx";
    date_text_from_packed(0, text);
    EXPECT_STREQ(text, "");
    date_text_from_packed(pack_date(1996, 12, 31), text);
    EXPECT_STREQ(text, "123196");
}

TEST_F(ColorDate, DateEdit) {
    // In the partial case "0315" is refused with a beep but stays in the field; Ctrl-Right goes
    // behind it, "96" completes it, and the second Enter stores "031596". In the invalid case the
    // x closes the notice, the field is back at the old date, and the last Enter accepts that.
    const struct {
        const char* name;
        const char* initial;
        std::vector<std::uint16_t> keys;
        std::uint16_t result;
        const char* text;
        const char* shown;
        std::size_t beeps;
    } cases[] = {
        {"valid date accepted", "010190", keys({KEY_ALT_C, "022996", KEY_ENTER}), 3, "022996", "02/29/96", 0},
        {"partial date beeps and stays", "010190",
         keys({KEY_ALT_C, "0315", KEY_ENTER, KEY_CTRL_RIGHT, "96", KEY_ENTER}), 3, "031596", "03/15/96", 1},
        {"partial date then esc restores", "010190", keys({KEY_ALT_C, "0315", KEY_ENTER, KEY_ESC}), 4, "010190",
         "01/01/90", 1},
        {"cleared date accepted empty", "010190", keys({KEY_ALT_C, KEY_ENTER}), 3, "", "__/__/__", 0},
        {"an unset date kept unset", "", keys({KEY_ENTER}), 3, "", "__/__/__", 0},
        {"tab keeps the old date", "010190", keys({KEY_ALT_C, "0202", KEY_TAB}), 6, "010190", "01/01/90", 0},
        // the notice beeps once; the field is edited again from the old date
        {"invalid date noticed, old date back", "010190", keys({KEY_ALT_C, "022997", KEY_ENTER, "x", KEY_ENTER}), 3,
         "010190", "01/01/90", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mc.clear_tones();
        char text[8];
        std::strcpy(text, c.initial);
        // The field is drawn before the edit, as a caller would have it on the screen. An empty
        // text is shown as date 0 directly, without going through the conversion.
        if (text[0])
            date_show(make_pos(8, 20), mmddyy_to_date(text), 0x17);
        else
            date_show(make_pos(8, 20), 0, 0x17);
        push_keys(mc, c.keys);
        EXPECT_EQ(date_edit(make_pos(8, 20), 0x1E, text, 0x17, 0, 0, 0), c.result);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(mc.text_at(8, 20, 8), c.shown);
        // However the edit ends, the field must be back in the attribute it had before.
        EXPECT_EQ(mc.attr_at(8, 20), 0x17);
        EXPECT_EQ(mc.error_beeps(), c.beeps);
        EXPECT_EQ(mc.keys_left(), 0u);
    }
}

TEST_F(ColorDate, InvalidDateNotice) {
    char text[8] = "";
    date_show(make_pos(8, 20), 0, 0x17);
    // Enter brings up the notice, F5 pictures it, x closes it, and Esc leaves the field that is
    // being edited again.
    push_keys(mc, keys({"043196", KEY_ENTER, KEY_F5, "x", KEY_ESC}));
    EXPECT_EQ(date_edit(make_pos(8, 20), 0x1E, text, 0x17, 0, 0, 0), EDIT_ABORT);
    EXPECT_EQ(snapshot::rows[10].substr(35, 9), " NOTICE! ");
    // The notice shows the date with slashes, although it was typed without them. Searching the
    // row leaves its column open.
    EXPECT_NE(snapshot::rows[12].find("The date \"04/31/96\" is invalid.  Please enter a valid date...."),
              std::string::npos);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(mc.text_at(8, 20, 8), "__/__/__");
}

// The chooser is a grid with the background as row and the foreground as column, so a move changes
// one hex digit of the attribute. From 0x00, Up wraps to 0xF0 and Left to 0xFF; from 0xF7, Down
// wraps to 0x07 and two steps right give 0x09. Equal colours are refused with the blink bit left
// out: 0x91 is blue on blue. Finishing without Enter leaves the caller's value alone, even after a
// move.
TEST_F(ColorDate, ColorPickMoves) {
    const struct {
        const char* name;
        std::uint16_t start;
        std::vector<std::uint16_t> keys;
        std::uint16_t result, stored;
        std::size_t beeps;
    } cases[] = {
        {"accepted", 0x19, keys({KEY_ENTER}), 3, 0x19, 0},
        {"same colours refused with a notice", 0x91, keys({KEY_ENTER, "x", KEY_ESC}), 4, 0x91, 1},
        {"same colours, then moved on", 0x00, keys({KEY_ENTER, "x", KEY_RIGHT, KEY_ENTER}), 3, 0x01, 1},
        {"up and left wrap", 0x00, keys({KEY_UP, KEY_LEFT, KEY_ENTER}), 3, 0xFF, 0},
        {"down and right wrap", 0xF7, keys({KEY_DOWN, KEY_RIGHT, KEY_RIGHT, KEY_ENTER}), 3, 0x09, 0},
        {"other keys beep", 0x1E, keys({"z", KEY_HOME, KEY_ENTER}), 3, 0x1E, 2},
        {"tab", 0x1E, keys({KEY_DOWN, KEY_TAB}), 6, 0x1E, 0},
        {"shift-tab", 0x1E, keys({KEY_SHIFT_TAB}), 7, 0x1E, 0},
        {"alt-q", 0x1E, keys({KEY_ALT_Q}), 4, 0x1E, 0},
        {"ctrl-end", 0x1E, keys({KEY_CTRL_END}), 5, 0x1E, 0},
        {"alt-x", 0x1E, keys({KEY_ALT_X}), 5, 0x1E, 0},
        {"pgup", 0x1E, keys({KEY_PGUP}), 9, 0x1E, 0},
        {"pgdn", 0x1E, keys({KEY_PGDN}), 8, 0x1E, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mc.clear_tones();
        std::uint16_t attr = c.start;
        push_keys(mc, c.keys);
        EXPECT_EQ(color_pick("Normal Text Color", &attr), c.result);
        EXPECT_EQ(attr, c.stored);
        EXPECT_EQ(mc.error_beeps(), c.beeps);
        EXPECT_EQ(mc.keys_left(), 0u);
    }
}

// Cells are " x " at row 6 + background, columns 30 + 3 * foreground to 32 + 3 * foreground.
TEST_F(ColorDate, ColorPickClicks) {
    struct click {
        int row, col;
        bool twice = false;  // a double click
    };
    // A click at row 9, column 46 is background 9 - 6 = 3 and foreground (46 - 30) / 3 = 5, so
    // 0x35. A click on the cell already chosen counts as Enter, which is why one click at (7, 73),
    // the starting cell 0x1E, finishes at once. With 8 backgrounds row 14 lies below the grid and
    // is ignored, while (6, 46) still chooses 0x05.
    const struct {
        const char* name;
        int backgrounds;
        std::vector<click> clicks;
        std::vector<std::uint16_t> then;
        std::uint16_t result, stored;
        std::size_t beeps;
    } cases[] = {
        {"a click moves, Enter takes it", 16, {{9, 46}}, keys({KEY_ENTER}), 3, 0x35, 0},
        {"a second click takes it", 16, {{9, 45}, {9, 47}}, {}, 3, 0x35, 0},
        {"a double click takes it", 16, {{21, 77, true}}, {}, 3, 0xFF, 0},
        {"a click on the chosen cell is Enter", 16, {{7, 73}}, {}, 3, 0x1E, 0},
        {"the cells' edges", 16, {{6, 32}}, keys({KEY_RIGHT, KEY_ENTER}), 3, 0x01, 0},
        {"the next cell", 16, {{6, 33}, {6, 35}}, {}, 3, 0x01, 0},
        {"then the keys move on", 16, {{8, 30}}, keys({KEY_DOWN, KEY_RIGHT, KEY_ENTER}), 3, 0x31, 0},
        {"same colours: the notice, which a click closes", 16, {{8, 36}, {8, 36}, {0, 0}}, keys({KEY_ESC}), 4, 0x1E, 1},
        {"outside the grid: nothing", 16, {{5, 46}, {22, 46}, {9, 29}, {9, 78}, {2, 2}}, keys({KEY_ENTER}), 3, 0x1E, 0},
        {"below the eight rows: nothing", 8, {{14, 46}, {6, 46}}, keys({KEY_ENTER}), 3, 0x05, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mc.clear_tones();
        std::uint16_t attr = 0x1E;
        // Clicks go into the queue before the keys, so the keys act on the cell that the clicks
        // left chosen.
        for (const click& k : c.clicks) {
            if (k.twice)
                mc.push_double_click(k.row, k.col);
            else
                mc.push_click(k.row, k.col);
        }
        push_keys(mc, c.then);
        EXPECT_EQ(color_grid_pick("Normal Text Color", &attr, c.backgrounds, 0x0032), c.result);
        EXPECT_EQ(attr, c.stored);
        EXPECT_EQ(mc.error_beeps(), c.beeps);
        // Clicks that finish the chooser must not leave a key behind for the next case.
        EXPECT_EQ(mc.keys_left(), 0u);
    }
}

// A word the grid has no cell for, as another tool may have stored it: Enter
// on the cell the chooser opens on keeps it whole; a move chooses a cell.
TEST_F(ColorDate, ColorPickEnterAtOnceKeepsTheWord) {
    // 0x9E has the blink bit, which a grid of 8 backgrounds cannot show, so the chooser opens on
    // 0x1E. Enter at once returns 0x9E untouched. Right and then Left end on the same cell, but
    // having moved counts as a choice, so 0x1E is stored.
    const struct {
        const char* name;
        int backgrounds;
        std::uint16_t start;
        std::vector<std::uint16_t> keys;
        std::uint16_t stored;
    } cases[] = {
        {"a high byte", 8, 0x0F0E, keys({KEY_ENTER}), 0x0F0E},
        {"blink on the grid without it", 8, 0x9E, keys({KEY_ENTER}), 0x9E},
        {"a high byte on the grid with blink", 16, 0x011E, keys({KEY_ENTER}), 0x011E},
        {"moved away and back chooses the cell", 8, 0x9E, keys({KEY_RIGHT, KEY_LEFT, KEY_ENTER}), 0x1E},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t attr = c.start;
        push_keys(mc, c.keys);
        EXPECT_EQ(color_grid_pick("Box 1 Normal Color", &attr, c.backgrounds, 0x0032), EDIT_ACCEPT);
        EXPECT_EQ(attr, c.stored);
        EXPECT_EQ(mc.keys_left(), 0u);
    }
}

TEST_F(ColorDate, ColorPickScreen) {
    // Text under the window lets the later comparison show that the chooser puts back what it
    // covered.
    scr_put_text(make_pos(10, 40), 0, 0x07, "behind the picker");
    const std::string before = mc.screen_text();
    help_context_set("colour setup");
    std::uint16_t attr = 0x1E;
    push_keys(mc, keys({KEY_F5, KEY_ENTER}));
    EXPECT_EQ(color_pick("Higlighted Line Color", &attr), EDIT_ACCEPT);

    const auto& rows = snapshot::rows;
    const auto& attrs = snapshot::attrs;
    const std::string heading = " Select Color for Higlighted Line Color ";
    // The heading is centred on column 53: its 40 characters start 20 columns to the left, at 33.
    const int heading_col = 28 + 25 - static_cast<int>(heading.size()) / 2;
    EXPECT_EQ(rows[4].substr(heading_col, heading.size()), heading);
    EXPECT_EQ(attrs[4][heading_col], 0x8F);
    const std::string footer = " Press Enter to select, ESC to abort ";
    EXPECT_EQ(rows[23].substr(28 + 25 - footer.size() / 2, footer.size()), footer);
    // The cast is needed because char may be signed, and a value above 0x7F would then compare as
    // negative.
    EXPECT_EQ(static_cast<unsigned char>(rows[4][28]), 0xC9);
    // Grid: row 6 + background, column 30 + 3 * foreground.
    EXPECT_EQ(rows[6 + 3].substr(30 + 3 * 5, 3), " x ");
    EXPECT_EQ(attrs[6 + 3][30 + 3 * 5], 0x35);
    EXPECT_EQ(attrs[6 + 15][30 + 3 * 15 + 1], 0xFF);
    // The cursor cell (1, 14) is framed with single lines.
    EXPECT_EQ(static_cast<unsigned char>(rows[6][29 + 42]), 0xDA);
    // The chosen cell covers columns 72 to 74 of row 7, so its frame takes columns 71 and 75 and
    // rows 6 and 8, over parts of the neighbouring cells.
    EXPECT_EQ(static_cast<unsigned char>(rows[8][33 + 42]), 0xD9);
    EXPECT_EQ(static_cast<unsigned char>(rows[7][29 + 42]), 0xB3);
    EXPECT_EQ(rows[7].substr(30 + 42, 3), " x ");
    // The chooser sets its own context even though the caller has one, and the caller's must be
    // back at the end.
    EXPECT_EQ(snapshot::help, "color menu");

    EXPECT_EQ(mc.screen_text(), before);
    EXPECT_EQ(std::string(help_context_get()), "colour setup");
}

}  // namespace
