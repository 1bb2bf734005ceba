/*
 * Runs the clock line and the screen saver against a console kept in memory. A saver test queues
 * delays, keys and shift changes first, then makes one blocking call that works through them. The
 * recording console takes a snapshot of row 12 before each wait, and the tests judge the saver by
 * these snapshots, since the old screen is back when the call returns. The console must be
 * installed before any drawing and detached before it goes away.
 */
#include "tui/saver_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_console.h"
#include "tui/screen.h"

namespace {

// Records row 12 (text and the attribute of its first non-blank cell) whenever it changes.
class recording_console : public memory_console {
public:
    struct shot {
        std::string text;
        int first_col;
        std::uint8_t attr;
        bool others_black;  // every other row blank in attribute 0
    };
    std::vector<shot> shots;
    void wait_input(unsigned ms) override {
        // Taken before the base class waits, so the shot holds what had been drawn up to this
        // pause.
        note();
        memory_console::wait_input(ms);
    }

private:
    void note() {
        std::string t = row_text(12);
        // Only a change of text makes a new shot; a redraw in another colour at the same place
        // would go unrecorded.
        if (!shots.empty() && shots.back().text == t) return;
        auto c = t.find_first_not_of(' ');
        int col = c == std::string::npos ? -1 : static_cast<int>(c);
        bool black = true;
        for (int r = 0; r < rows; ++r)
            for (int k = 0; k < cols && r != 12; ++k)
                if (char_at(r, k) != ' ' || attr_at(r, k) != 0) black = false;
        // A blank row has no first cell, so column -1 gets attribute 0 here instead of being
        // looked up.
        shots.push_back({t, col, col < 0 ? std::uint8_t(0) : attr_at(12, col), black});
    }
};

struct saver_fixture : ::testing::Test {
    recording_console mc;
    void SetUp() override {
        set_console(&mc);
        hotkey_reset();
        // Counted in seconds: the delay of 301 * 1000 ms below passes it, the one of 290 * 1000 ms
        // does not.
        saver_idle_limit = 300;
    }
    void TearDown() override { set_console(nullptr); }
    std::vector<std::uint8_t> cells() const {
        std::vector<std::uint8_t> v(25 * 80 * 2);
        mc.read_cell_str(0, 0, v.data(), 25 * 80);
        return v;
    }
    void paint() {
        for (int r = 0; r < 25; ++r)
            scr_printf(make_pos(r, 0), 0, static_cast<std::uint16_t>(r + 1), "row %02d text", r);
        cursor_set(make_pos(4, 7));
        cursor_shape(1);
    }
    bool saver_ran() const {
        for (const auto& s : mc.shots)
            if (s.text.find("Screen Saver Mode.") != std::string::npos) return true;
        return false;
    }
};

const std::string message = "Screen Saver Mode.  Press any key to return to program....";

TEST(ClockLine, NineOhFiveWithCapsLock) {
    memory_console mc;  // its clock starts at 9:05:03 on 21 December 2026
    set_console(&mc);
    // Hours sit from bit 12 up, minutes from bit 6 and seconds in the low six bits: 9:05:03 is
    // 0x9143. The date is not part of it.
    const std::uint32_t t = (9u << 12) | (5u << 6) | 3u;
    draw_clock(make_pos(0, 50), 0x17, t, 0x40);
    EXPECT_EQ(mc.text_at(0, 50, 29), "[ 12/21/2026 C      9:05:03 ]");
    EXPECT_EQ(mc.attr_at(0, 50), 0x17);
    EXPECT_EQ(mc.attr_at(0, 78), 0x17);
    EXPECT_EQ(mc.attr_at(0, 79), 0x07);  // 29 characters only

    struct {
        std::uint8_t shift;
        const char* letters;
    } cases[] = {{0x00, "     "}, {0x01, "  \x18  "}, {0x02, "  \x18  "},
                 {0x24, " N ^ "}, {0x7F, "CN\x18^A"}, {0x80, "     "}};
    for (const auto& c : cases) {
        // Drawn alone first, over the letters the previous case left, so this call must also blank
        // the letters that no longer apply.
        draw_clock_shift(make_pos(0, 50), 0x17, c.shift);
        EXPECT_EQ(mc.text_at(0, 63, 5), c.letters) << int(c.shift);
        draw_clock(make_pos(0, 50), 0x17, t, c.shift);
        EXPECT_EQ(mc.text_at(0, 63, 5), c.letters) << int(c.shift);
    }
    // Afternoon hours are not space-padded.
    draw_clock(make_pos(23, 50), 0x17, (14u << 12) | (30u << 6) | 59u, 0);
    EXPECT_EQ(mc.text_at(23, 50, 29), "[ 12/21/2026       14:30:59 ]");
    // No fixture cleans up here, and mc is about to go out of scope.
    set_console(nullptr);
}

using Saver = saver_fixture;

TEST_F(Saver, StartsAfterFiveIdleMinutesAndSwallowsItsKey) {
    paint();
    const auto before = cells();
    mc.push_delay(301 * 1000);
    mc.push_key('x');  // ends the saver, not passed on
    mc.push_key('y');
    EXPECT_EQ(key_wait(0, 0, 0), 'y');
    EXPECT_TRUE(saver_ran());
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(cursor_get(), make_pos(4, 7));
    EXPECT_FALSE(mc.cursor_hidden());
    EXPECT_EQ(mc.cursor_type().first_line, 13);
}

TEST_F(Saver, NotBeforeFiveMinutes) {
    mc.push_delay(290 * 1000);
    mc.push_key('x');
    EXPECT_EQ(key_wait(1, make_pos(0, 50), 0x17), 'x');
    EXPECT_FALSE(saver_ran());
}

TEST_F(Saver, ShiftChangeEndsItWithoutAKey) {
    paint();
    const auto before = cells();
    mc.push_delay(301 * 1000);
    mc.push_shift(0x40);  // Caps Lock
    // The saver has to be gone by the time 'k' arrives, or it would swallow that key as its ending
    // key.
    mc.push_delay(2000);
    mc.push_key('k');
    EXPECT_EQ(key_wait(0, 0, 0), 'k');
    EXPECT_TRUE(saver_ran());
    EXPECT_EQ(cells(), before);
}

TEST_F(Saver, MessageMovesLeftAndCyclesColours) {
    paint();
    mc.push_delay(40 * 1000);
    mc.push_key('q');
    screen_saver();
    EXPECT_EQ(mc.keys_left(), 0u);  // the ending key is read and dropped

    // Only the saver's redraws (the first snapshot is taken before any).
    std::vector<recording_console::shot> draws;
    for (const auto& s : mc.shots)
        if (s.text.find_first_not_of(' ') != std::string::npos && s.text.find("row 12") == std::string::npos)
            draws.push_back(s);
    ASSERT_GE(draws.size(), 16u);
    EXPECT_EQ(draws[0].text, std::string(13, ' ') + message + std::string(80 - 13 - message.size(), ' '));
    EXPECT_EQ(draws[1].first_col, 12);
    EXPECT_EQ(draws[13].first_col, 0);
    EXPECT_EQ(draws[13].text.substr(0, message.size()), message);
    // 14 redraws after the first it starts at column 79 and wraps around.
    EXPECT_EQ(draws[14].text.substr(79, 1), message.substr(0, 1));
    // The first letter stands in column 79, the other 57 in columns 0 to 56, which leaves 22
    // blanks up to column 78.
    EXPECT_EQ(draws[14].text.substr(0, 57), message.substr(1));
    EXPECT_EQ(draws[14].text.substr(57, 22), std::string(22, ' '));
    EXPECT_EQ(draws[15].text.substr(78, 2), message.substr(0, 2));

    // Ten colours, then the cycle starts again. The twelve draws run from column 13 down to 2,
    // before the wrap makes first_col useless as the start of the message.
    const std::uint8_t cycle[] = {7, 15, 3, 11, 2, 10, 5, 13, 6, 14, 7, 15};
    for (std::size_t i = 0; i < sizeof cycle; ++i) {
        int col = 13 - static_cast<int>(i);
        EXPECT_EQ(draws[i].first_col, col) << i;
        EXPECT_EQ(draws[i].attr, cycle[i]) << i;
    }
    for (const auto& d : draws) EXPECT_TRUE(d.others_black);
}

}  // namespace
