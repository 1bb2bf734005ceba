// A screen test on the in-memory console: keys scripted, the screen read back,
// and a snapshot key that records the whole screen at that point of the script
// (for boxes that are gone again by the time the screen returns).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "key_script.h"
#include "platform/memory_console.h"
#include "tui/help.h"
#include "tui/screen.h"

// Not a key of any keyboard: the script's snapshot marker.
constexpr std::uint16_t KEY_SNAPSHOT = 0x1F0;

struct screen_fixture : ::testing::Test {
    memory_console mc;
    static inline memory_console* live = nullptr;
    static inline std::vector<std::string> shots;
    static inline std::vector<std::vector<std::uint8_t>> shot_attrs;  // row * 80 + column

    static std::uint16_t snapshot(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
        shots.push_back(live->screen_text());
        std::vector<std::uint8_t> attrs(25 * 80);
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) attrs[r * 80 + c] = live->attr_at(r, c);
        shot_attrs.push_back(attrs);
        return 0;  // consumed: the wait goes on
    }
    void SetUp() override {
        set_console(&mc);
        live = &mc;
        shots.clear();
        shot_attrs.clear();
        hotkey_reset();
        hotkey_set(KEY_SNAPSHOT, snapshot);
        help_context_clear();
    }
    void TearDown() override {
        hotkey_reset();
        set_console(nullptr);
        live = nullptr;
    }
    void script(std::initializer_list<key_piece> pieces) { push_keys(mc, keys(pieces)); }
    // Every scripted key was used: the routine did not stop early.
    void expect_script_used() { EXPECT_EQ(mc.keys_left(), 0u); }
    static bool shot_has(std::size_t i, const std::string& text) {
        return i < shots.size() && shots[i].find(text) != std::string::npos;
    }
};
