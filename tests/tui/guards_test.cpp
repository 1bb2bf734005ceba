// The scope guards over the toolkit's C-style calls: a window is closed as it
// was opened on every way out, once; a help context named for a scope is gone
// after it, and one the caller named is kept.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/memory_console.h"
#include "tui/help.h"
#include "tui/window.h"

namespace {

struct Guards : ::testing::Test {
    memory_console mc;
    void SetUp() override {
        set_console(&mc);
        adapter_mono = 0;
        help_context_clear();
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                scr_put_cells(static_cast<std::uint8_t>('!' + (r * 7 + c) % 90),
                              static_cast<std::uint16_t>((r + c) & 0x7F), make_pos(r, c), 1);
    }
    void TearDown() override {
        help_context_clear();
        set_console(nullptr);
    }
    std::vector<std::uint8_t> cells() const {
        std::vector<std::uint8_t> v(25 * 80 * 2);
        mc.read_cell_str(0, 0, v.data(), 25 * 80);
        return v;
    }
};

TEST_F(Guards, WindowsAreClosedAsOpenedOnEveryWayOut) {
    const std::vector<std::uint8_t> before = cells();
    for (bool shadowed : {false, true}) {
        {
            window_guard w = shadowed ? win_open_shadow_guarded(make_pos(5, 5), make_pos(10, 40), 0x1F, 1)
                                      : win_open_guarded(make_pos(5, 5), make_pos(10, 40), 0x1F, 1);
            ASSERT_TRUE(w);
            EXPECT_NE(cells(), before);
            window_guard inner = win_open_guarded(make_pos(7, 7), make_pos(8, 20), 0x2E, 1);
            window_guard moved = std::move(inner);  // closed once, by its new holder
            EXPECT_FALSE(inner);
        }
        EXPECT_EQ(cells(), before) << (shadowed ? "shadowed" : "plain");
    }
    window_guard early = win_open_guarded(make_pos(0, 0), make_pos(24, 79), 0x07, 1);
    early.close();
    EXPECT_EQ(cells(), before);
    EXPECT_FALSE(early);
}

TEST_F(Guards, AHelpContextLastsItsScopeAndACallersContextIsKept) {
    {
        help_context_scope help("item select");
        EXPECT_STREQ(help_context_get(), "item select");
    }
    EXPECT_STREQ(help_context_get(), "");
    help_context_set("menus");
    {
        help_context_scope help("popup menu", true);
        EXPECT_STREQ(help_context_get(), "menus");
    }
    EXPECT_STREQ(help_context_get(), "menus");
    help_context_clear();
    {
        help_context_scope help("popup menu", true);
        EXPECT_STREQ(help_context_get(), "popup menu");
    }
    EXPECT_STREQ(help_context_get(), "");
}

}  // namespace
