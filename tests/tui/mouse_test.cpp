// The mouse through the key wait: only the screen in the topmost window gets
// the events it claims; everything else is dropped without a sound.
#include "tui/mouse.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory_console.h"
#include "tui/field_edit.h"
#include "tui/window.h"

namespace {

class Mouse : public ::testing::Test {
protected:
    void SetUp() override {
        set_console(&mc);
        hotkey_reset();
        saver_idle_limit = 0;
    }
    void TearDown() override {
        saver_idle_limit = 300;
        set_console(nullptr);
    }
    std::uint16_t wait() { return key_wait(0, 0, 0); }
    memory_console mc;
};

// Takes every event inside rows 5-7, columns 10-19.
bool in_box(const mouse_event& e) { return mouse_inside(e, make_pos(5, 10), make_pos(7, 19)); }

TEST_F(Mouse, WithoutAClaimEveryEventIsDroppedUnheard) {
    mc.push_click(6, 12);
    mc.push_wheel(6, 12, true);
    mc.push_key('a');
    EXPECT_EQ(wait(), 'a');
    EXPECT_EQ(mc.error_beeps(), 0u);
}

TEST_F(Mouse, TheClaimGetsWhatItTakesAndNothingElse) {
    const mouse_claim claim(in_box);
    mouse_event right;
    right.button = 2;
    right.row = 6;
    right.col = 12;
    mc.push_mouse(right);  // other buttons: dropped
    mc.push_click(9, 12);  // outside: dropped
    mouse_event release;
    release.kind = mouse_event::release;
    release.row = 6;
    release.col = 12;
    mc.push_mouse(release);  // releases always are
    mc.push_click(6, 12);
    mc.push_wheel(7, 19, false);
    mc.push_key('a');
    EXPECT_EQ(wait(), KEY_MOUSE);
    EXPECT_EQ(mouse_last().kind, mouse_event::press);
    EXPECT_EQ(mouse_last().row, 6);
    EXPECT_EQ(mouse_last().col, 12);
    EXPECT_EQ(wait(), KEY_MOUSE);
    EXPECT_EQ(mouse_last().kind, mouse_event::wheel_down);
    EXPECT_EQ(wait(), 'a');
    EXPECT_EQ(mc.keys_left(), 0u);
}

TEST_F(Mouse, AWindowOpenedOverTheClaimingScreenTakesTheMouseFromIt) {
    const mouse_claim claim(in_box);
    WINDOW* w = win_open(make_pos(10, 10), make_pos(12, 30), 0x17, 1);
    ASSERT_NE(w, nullptr);
    mc.push_click(6, 12);
    mc.push_key('a');
    EXPECT_EQ(wait(), 'a');
    win_close(w);
    mc.push_click(6, 12);
    EXPECT_EQ(wait(), KEY_MOUSE);

    // A message box counts as a window: the screen under it gets no click,
    // the box takes one anywhere as its key.
    mc.push_wheel(6, 12, true);
    mc.push_click(0, 0);
    mc.push_click(6, 13);
    error_box(ERROR_BOX_NOTICE, 0, "Note", 0, 0);
    EXPECT_EQ(mc.keys_left(), 1u);
    EXPECT_EQ(wait(), KEY_MOUSE);
    EXPECT_EQ(mouse_last().col, 13);
}

TEST_F(Mouse, ASecondPressThatFollowsAPressOfAnotherScreenIsNoDoubleClickForThisOne) {
    {
        const mouse_claim first(in_box);
        mc.push_click(6, 12);
        EXPECT_EQ(wait(), KEY_MOUSE);
    }
    const mouse_claim second(in_box);
    mouse_event again;
    again.row = 6;
    again.col = 12;
    again.double_click = true;
    mc.push_mouse(again);  // the first press opened this screen
    mc.push_double_click(6, 14);
    EXPECT_EQ(wait(), KEY_MOUSE);
    EXPECT_EQ(mouse_last().col, 14);
    EXPECT_FALSE(mouse_last().double_click);
    EXPECT_EQ(wait(), KEY_MOUSE);
    EXPECT_TRUE(mouse_last().double_click);
}

TEST_F(Mouse, AClaimedClickEndsAnEditorAsAFinishingKeyAndKeepsTheOldValue) {
    const mouse_claim claim(in_box);
    char value[10] = "OLD";
    mc.push_text("xy");
    mc.push_click(5, 15);
    EXPECT_EQ(field_edit(make_pos(2, 2), 0x1E, 0x17, 0, 0, 0, "FPU8", value, nullptr), EDIT_MOUSE);
    EXPECT_STREQ(value, "OLD");
    char number[6] = "12";
    mc.push_text("3");
    mc.push_click(5, 15);
    EXPECT_EQ(number_edit(make_pos(3, 2), 0x1E, 0x17, number, 0, 999, 0, 0, 0), EDIT_MOUSE);
    EXPECT_STREQ(number, "12");
    EXPECT_EQ(edit_key_result(KEY_MOUSE, false), EDIT_MOUSE);
    EXPECT_EQ(mc.error_beeps(), 0u);
}

}  // namespace
