/*
 * Calls the screen, cursor, beep and key functions and reads the result back from a console kept
 * in memory. The fixture installs that console and clears the hot key table before and after each
 * test, because both are global and outlive it. In the key tests the input is queued first, then
 * key_wait takes it in order, runs the bound handlers and redraws the clock if asked to.
 */
#include "tui/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_console.h"
#include "tui/saver_clock.h"

namespace {

struct screen_fixture : ::testing::Test {
    memory_console mc;
    void SetUp() override {
        set_console(&mc);
        hotkey_reset();
    }
    void TearDown() override {
        hotkey_reset();
        set_console(nullptr);
    }
};

using ScreenText = screen_fixture;
using ScreenCursor = screen_fixture;
using KeyWait = screen_fixture;

TEST_F(ScreenText, PutTextHonoursMaxlen) {
    struct {
        std::uint16_t maxlen;
        std::string shown;
    } cases[] = {{0, "Korvane"}, {3, "Kor"}, {7, "Korvane"}, {20, "Korvane"}};
    for (const auto& c : cases) {
        scr_clear(7);
        scr_put_text(make_pos(2, 5), c.maxlen, 0x1E, "Korvane");
        // A maxlen of 0 means no limit, and one beyond the text adds no padding: the cell after
        // the last letter keeps attribute 7.
        EXPECT_EQ(mc.text_at(2, 5, 10), c.shown + std::string(10 - c.shown.size(), ' ')) << c.maxlen;
        EXPECT_EQ(mc.attr_at(2, 5), 0x1E);
        EXPECT_EQ(mc.attr_at(2, 5 + static_cast<int>(c.shown.size())), 0x07);
    }
}

TEST_F(ScreenText, PutTextCursorAndPrintf) {
    EXPECT_EQ(scr_put_text_cursor(make_pos(4, 10), 0, 7, "abc"), 3);
    EXPECT_EQ(mc.cursor_row(), 4);
    EXPECT_EQ(mc.cursor_col(), 13);
    EXPECT_EQ(scr_printf(make_pos(5, 0), 4, 7, "%d-%s", 42, "xyz"), 4);
    EXPECT_EQ(mc.text_at(5, 0, 7), "42-x   ");
}

TEST_F(ScreenText, CentredText) {
    struct {
        pos_t pos;
        std::uint16_t width;
        const char* s;
        int result;
    } cases[] = {
        {make_pos(3, 0), 81, "never", -1},
        {make_pos(3, 10), 6, "far too long", make_pos(3, 10)},  // cut to the width, starts at pos
        {make_pos(3, 0), 80, "abcd", make_pos(3, 38)},
        {make_pos(3, 0), 9, "abc", make_pos(3, 3)},  // 9/2 - 3/2 = 4 - 1
    };
    for (const auto& c : cases) {
        scr_clear(7);
        // The start column is pos plus half the width minus half the shown length, each half
        // rounded down: 80 and "abcd" give 40 - 2 = 38. A width of 81 is more than a row holds, so
        // nothing is drawn and -1 comes back.
        EXPECT_EQ(scr_put_centered(c.pos, c.width, 0x70, c.s), c.result) << c.s;
        if (c.result < 0) {
            EXPECT_EQ(mc.row_text(3), std::string(80, ' '));
        } else {
            std::string shown = std::string(c.s).substr(0, c.width);
            EXPECT_EQ(mc.text_at(3, pos_col(static_cast<pos_t>(c.result)), static_cast<int>(shown.size())), shown);
            EXPECT_EQ(mc.row_text(3).find_first_not_of(' '),
                      static_cast<std::size_t>(pos_col(static_cast<pos_t>(c.result))));
        }
    }
}

TEST_F(ScreenText, CellsReadBackAndAttrs) {
    scr_put_cells('x', 0x12, make_pos(1, 78), 4);  // runs on into the next row
    EXPECT_EQ(mc.text_at(1, 78, 2), "xx");
    EXPECT_EQ(mc.text_at(2, 0, 3), "xx ");
    scr_put_attrs(make_pos(1, 79), 2, 0x34);
    EXPECT_EQ(mc.attr_at(1, 78), 0x12);
    EXPECT_EQ(mc.attr_at(1, 79), 0x34);
    EXPECT_EQ(mc.attr_at(2, 0), 0x34);
    EXPECT_EQ(mc.char_at(2, 0), 'x');

    // Character and attribute alternate, so cells[3] is the attribute of the second cell, at
    // column 79.
    std::uint8_t cells[8];
    EXPECT_EQ(scr_read_cells(cells, make_pos(1, 78), 4), 4);
    EXPECT_EQ(cells[0], 'x');
    EXPECT_EQ(cells[3], 0x34);
    scr_write_cells(cells, make_pos(20, 0), 4);
    EXPECT_EQ(mc.text_at(20, 0, 5), "xxxx ");
    EXPECT_EQ(mc.attr_at(20, 2), 0x34);
}

TEST_F(ScreenText, ScrollAndFill) {
    for (int r = 0; r < 5; ++r) scr_printf(make_pos(r, 0), 0, 7, "line%d", r);
    // One row, one column and inverted rectangles do nothing.
    EXPECT_EQ(scr_scroll_up(make_pos(0, 0), make_pos(0, 79), 0x11, 1), 0);
    EXPECT_EQ(scr_scroll_up(make_pos(0, 0), make_pos(4, 0), 0x11, 1), 0);
    EXPECT_EQ(scr_scroll_up(make_pos(4, 0), make_pos(0, 79), 0x11, 1), 0);
    EXPECT_EQ(mc.text_at(0, 0, 5), "line0");
    EXPECT_EQ(mc.attr_at(0, 0), 7);

    // Rows 1 to 3 move up by one: line1 is lost, row 3 is blanked in 0x11, and rows 0 and 4 lie
    // outside and stay.
    EXPECT_EQ(scr_scroll_up(make_pos(1, 0), make_pos(3, 79), 0x11, 1), 1);
    EXPECT_EQ(mc.text_at(0, 0, 5), "line0");
    EXPECT_EQ(mc.text_at(1, 0, 5), "line2");
    EXPECT_EQ(mc.text_at(2, 0, 5), "line3");
    EXPECT_EQ(mc.text_at(3, 0, 5), "     ");
    EXPECT_EQ(mc.attr_at(3, 0), 0x11);
    EXPECT_EQ(mc.text_at(4, 0, 5), "line4");
    // Lines are cut to the height.
    EXPECT_EQ(scr_scroll_up(make_pos(0, 0), make_pos(4, 79), 0x22, 99), 5);
    EXPECT_EQ(mc.row_text(4), std::string(80, ' '));

    scr_printf(make_pos(6, 0), 0, 7, "0123456789");
    scr_fill_region(make_pos(6, 2), make_pos(7, 4), 0x30);
    EXPECT_EQ(mc.text_at(6, 0, 10), "01   56789");
    EXPECT_EQ(mc.attr_at(7, 4), 0x30);
    EXPECT_EQ(mc.attr_at(7, 5), 0x07);
    scr_clear(0x1F);
    EXPECT_EQ(mc.attr_at(24, 79), 0x1F);
    EXPECT_EQ(mc.text_at(6, 0, 10), std::string(10, ' '));
}

TEST_F(ScreenCursor, OffsetCarriesIntoNextRows) {
    // The row is the high byte of a position and the column the low one: 0x0A4E is row 10, column
    // 78, and 5 more is 83, so row 11, column 3. From column 10, an offset of 165 gives 175, which
    // is two rows down at column 15.
    struct {
        pos_t pos;
        std::uint16_t offset;
        int row, col;
    } cases[] = {
        {0x0A4E, 5, 11, 3}, {make_pos(3, 10), 0, 3, 10}, {make_pos(3, 10), 165, 5, 15}, {make_pos(3, 0), 80, 4, 0}};
    for (const auto& c : cases) {
        cursor_set_offset(c.pos, c.offset);
        EXPECT_EQ(mc.cursor_row(), c.row);
        EXPECT_EQ(mc.cursor_col(), c.col);
        EXPECT_EQ(cursor_get(), make_pos(c.row, c.col));
    }
}

TEST_F(ScreenCursor, Shapes) {
    struct {
        std::uint16_t kind;
        // The first scan line is in the high byte and the last in the low one: 0x0D0F is 13 to 15.
        std::uint16_t lines;
        bool hidden;
    } cases[] = {{1, 0x0D0F, false}, {2, 0x0007, false}, {3, 0x070F, false}, {4, 0x000F, false}};
    for (const auto& c : cases) {
        cursor_shape(0);
        EXPECT_TRUE(mc.cursor_hidden());
        cursor_shape(c.kind);
        // Starts at neither 0 nor 0xFFFF, so the 0 expected below must have been written by the
        // call.
        std::uint16_t attr = 1;
        EXPECT_EQ(cursor_get_type(&attr), c.lines) << c.kind;
        EXPECT_EQ(attr, 0);
        EXPECT_EQ(mc.cursor_hidden(), c.hidden);
    }
    // Hiding and unknown kinds keep the scan lines.
    cursor_shape(2);
    cursor_shape(0);
    std::uint16_t attr = 0;
    EXPECT_EQ(cursor_get_type(&attr), 0x0007);
    EXPECT_EQ(attr, 0xFFFF);
    // The unknown kind still makes the hidden cursor visible: attr goes from 0xFFFF back to 0.
    cursor_shape(9);
    EXPECT_EQ(cursor_get_type(&attr), 0x0007);
    EXPECT_EQ(attr, 0);

    cursor_set_type(0x0305, 0xFFFF);
    EXPECT_EQ(cursor_get_type(&attr), 0x0305);
    EXPECT_EQ(attr, 0xFFFF);
}

TEST_F(ScreenCursor, BeepsAndAdapter) {
    beep_error();
    ASSERT_EQ(mc.tones.size(), 2u);
    EXPECT_EQ(mc.tones[0].frequency_hz, 1047u);
    EXPECT_EQ(mc.tones[0].ms, 25u);
    EXPECT_EQ(mc.tones[1].frequency_hz, 784u);
    // The two tones together count as one error beep.
    EXPECT_EQ(mc.error_beeps(), 1u);

    adapter_mono = adapter_vga = 0;
    mc.adapter = 0;
    adapter_detect();
    EXPECT_EQ(adapter_mono, 1);
    adapter_mono = 0;
    mc.adapter = 3;
    adapter_detect();
    EXPECT_EQ(adapter_mono, 0);
    EXPECT_EQ(adapter_vga, 1);
    // The flag is global, so it is cleared for the tests that follow.
    adapter_vga = 0;
}

// The handlers get no pointer to the test, so they record in a global that is cleared before use.
std::vector<std::uint16_t> seen;
// Returning 0 uses the key up, and key_wait goes on to the next one.
std::uint16_t swallow(std::uint16_t key, std::uint16_t, pos_t, std::uint16_t) {
    seen.push_back(key);
    return 0;
}
std::uint16_t pass_on(std::uint16_t key, std::uint16_t, pos_t, std::uint16_t) {
    // The top bit marks keys seen by this handler, and the 1 it returns hands the key to the
    // caller.
    seen.push_back(static_cast<std::uint16_t>(key | 0x8000));
    return 1;
}

TEST_F(KeyWait, HotKeysConsumeOrPassOn) {
    seen.clear();
    EXPECT_EQ(hotkey_set(KEY_F5, swallow), 0);
    EXPECT_EQ(hotkey_set(KEY_F6, pass_on), 0);
    mc.push_key(KEY_F5);
    mc.push_key(KEY_F5);
    mc.push_key('a');
    mc.push_key(KEY_F6);
    // Both F5 are used up on the way to 'a'; F6 stays queued for the next call.
    EXPECT_EQ(key_wait(0, 0, 0), 'a');
    EXPECT_EQ(key_wait(0, 0, 0), KEY_F6);
    EXPECT_EQ((std::vector<std::uint16_t>{KEY_F5, KEY_F5, KEY_F6 | 0x8000}), seen);

    // Rebinding replaces the handler: F5 now reaches the caller.
    seen.clear();
    EXPECT_EQ(hotkey_set(KEY_F5, pass_on), 0);
    mc.push_key(KEY_F5);
    EXPECT_EQ(key_wait(0, 0, 0), KEY_F5);
    EXPECT_EQ(seen, std::vector<std::uint16_t>{KEY_F5 | 0x8000});

    // Many bindings grow the table.
    for (std::uint16_t k = 0x200; k < 0x20C; ++k) EXPECT_EQ(hotkey_set(k, swallow), 0);
    seen.clear();
    // 0x20B is bound last, after F5, F6 and eleven others, so it is found only if growing kept the
    // table intact.
    mc.push_key(0x20B);
    mc.push_key(KEY_UP);
    EXPECT_EQ(key_wait(0, 0, 0), KEY_UP);
    EXPECT_EQ(seen, std::vector<std::uint16_t>{0x20B});
}

TEST_F(KeyWait, ClockShownOnlyWhenAsked) {
    mc.set_shift_state(0x40);
    mc.push_delay(1200);
    mc.push_key(KEY_ENTER);
    // The clock starts at 9:05:03, so 1.2 s of waiting must show as 9:05:04.
    EXPECT_EQ(key_wait(1, make_pos(23, 50), 0x17), KEY_ENTER);
    EXPECT_EQ(mc.text_at(23, 50, 29), "[ 12/21/2026 C      9:05:04 ]");
    EXPECT_EQ(mc.attr_at(23, 50), 0x17);
    EXPECT_GE(mc.elapsed_ms(), 1200u);

    scr_clear(7);
    mc.push_delay(1200);
    mc.push_key('q');
    EXPECT_EQ(key_wait(0, make_pos(23, 50), 0x17), 'q');
    EXPECT_EQ(mc.row_text(23), std::string(80, ' '));
}

TEST_F(KeyWait, ShiftLettersFollowEveryPass) {
    mc.push_delay(200);
    mc.push_shift(0x0C);  // Ctrl and Alt, inside the same second
    mc.push_delay(200);
    mc.push_key('z');
    // Only 400 ms pass, so the clock's second does not change and the letters must be redrawn on
    // their own account.
    EXPECT_EQ(key_wait(1, make_pos(0, 50), 0x17), 'z');
    EXPECT_EQ(mc.text_at(0, 63, 5), "   ^A");
}

}  // namespace
