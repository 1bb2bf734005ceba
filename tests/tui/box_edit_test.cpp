/*
 * Checks the multi-line text box in two layers: text_box_wrap as a plain function, then
 * text_box_edit driven by scripted keys on an in-memory console. The fixture queues a whole key
 * script before the editor starts, so each script has to end with a key that finishes the edit.
 * Results are then read from the returned code, the caller's buffer, the console's cells and the
 * count of error beeps. What can be seen only while the editor is running, the cursor and the help
 * context, is captured by a hotkey handler that scripts trigger with KEY_PROBE.
 */
#include "tui/box_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "key_script.h"
#include "platform/memory_console.h"
#include "tui/field_edit.h"
#include "tui/help.h"
#include "tui/screen.h"

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l;
    return s;
}

std::string repeat(const std::string& word, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += word;
    return s;
}

// The cases pin where a line may break. With width 20, a break that leaves 13 characters on the
// line is taken, while one that leaves 11 is passed over and the word is cut at column 20. A text
// of 63 characters already wraps in a box 64 wide. The last line may use the full width, and what
// does not fit behind it is dropped: of 300 characters a 64 by 4 box keeps 256.
TEST(TextBoxWrap, Examples) {
    const struct {
        const char* name;
        std::string text;
        std::uint16_t width, lines;
        std::vector<std::string> expect;
    } cases[] = {
        {"sentence breaks after the last space by column 62",
         repeat("word ", 20),
         64,
         4,
         {repeat("word ", 12), repeat("word ", 8), "", ""}},
        {"a word longer than the line is cut hard",
         std::string(70, 'x'),
         64,
         4,
         {std::string(64, 'x'), std::string(6, 'x'), "", ""}},
        {"a break leaving less than two thirds is cut hard",
         "ab " + std::string(70, 'x'),
         64,
         4,
         {"ab " + std::string(61, 'x'), std::string(9, 'x'), "", ""}},
        {"a break at two thirds is taken",
         std::string(12, 'a') + " " + std::string(10, 'b'),
         20,
         2,
         {std::string(12, 'a') + " ", std::string(10, 'b')}},
        {"a break just short of two thirds is cut hard",
         std::string(10, 'a') + " " + std::string(12, 'b'),
         20,
         2,
         {std::string(10, 'a') + " " + std::string(9, 'b'), std::string(3, 'b')}},
        {"a short text stays on one line", "short text", 64, 4, {"short text", "", "", ""}},
        {"w - 1 characters already wrap",
         std::string(50, 'a') + " " + std::string(12, 'b'),
         64,
         2,
         {std::string(50, 'a') + " ", std::string(12, 'b')}},
        {"the last line takes at most the width",
         std::string(300, 'x'),
         64,
         4,
         {std::string(64, 'x'), std::string(64, 'x'), std::string(64, 'x'), std::string(64, 'x')}},
        {"a single line box", "one two three", 8, 1, {"one two "}},
        {"empty text", "", 64, 4, {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The result has one entry for each line of the box, so unused lines must come back as
        // empty strings, not be left out.
        EXPECT_EQ(text_box_wrap(c.text.c_str(), c.width, c.lines), c.expect);
    }
}

// Random texts, fixed seed: every line fits the box, the lines keep the text's
// characters in order, only the last line can drop any, an empty line ends the
// text, and wrapping the wrapped text again changes nothing.
TEST(TextBoxWrap, Properties) {
    std::mt19937 rng(20261222);
    // The repeated spaces make breaks frequent enough to matter among the short words; the array's
    // closing null is kept out of the draw by the - 1 below.
    const char alphabet[] = "abcdefghij    .,-ABC";
    const struct { std::uint16_t width, lines; } boxes[] = {{64, 4}, {20, 3}, {10, 2}, {6, 1}, {3, 5}};
    for (const auto& box : boxes) {
        for (int round = 0; round < 300; ++round) {
            std::string text;
            // Lengths run up to 39 characters past the box's capacity, so both texts that fit and
            // texts that overflow occur. For the 64 by 4 box that is 0 to 295 characters against
            // room for 256.
            const std::size_t len = rng() % (box.width * box.lines + 40);
            for (std::size_t i = 0; i < len; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
            SCOPED_TRACE(text);
            const std::vector<std::string> lines = text_box_wrap(text.c_str(), box.width, box.lines);
            ASSERT_EQ(lines.size(), box.lines);
            const std::string all = joined(lines);
            // The joined lines must be a prefix of the text: breaking may not swallow a space, add
            // one or reorder anything.
            ASSERT_EQ(text.compare(0, all.size(), all), 0);
            // Characters may be missing only because the box ran out, and then the last line must
            // be filled to its edge.
            if (all.size() < text.size()) {
                ASSERT_EQ(lines.back().size(), box.width);
            }
            // Once a line is empty, each later one must be empty as well, so the text has no gaps.
            bool ended = false;
            for (const std::string& l : lines) {
                ASSERT_LE(l.size(), box.width);
                if (ended) {
                    ASSERT_TRUE(l.empty());
                }
                ended = ended || l.empty();
            }
            // The joined lines are the text as it fits the box, so wrapping them again must give
            // the same breaks; otherwise text would shift between one showing and the next.
            ASSERT_EQ(text_box_wrap(all.c_str(), box.width, box.lines), lines);
        }
    }
}

// A hotkey handler that looks at the editor from inside. The handler is given no pointer to the
// test, so the console and the findings are static. Cursor positions pile up in the order of the
// probes, while the help context keeps only the latest value. The editor goes on with the next
// scripted key afterwards.
struct probe {
    static inline memory_console* mc = nullptr;
    static inline std::vector<std::pair<int, int>> cursors;
    static inline std::string help;
    static std::uint16_t take(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
        cursors.emplace_back(mc->cursor_row(), mc->cursor_col());
        help = help_context_get();
        return 0;
    }
};

// The probe must not sit on F5: the Keys test counts the beep that F5 causes as an unbound key.
constexpr std::uint16_t KEY_PROBE = KEY_F6;

// Installs the in-memory console and the probe for each test. The probe's cursor list is static
// and would otherwise carry positions over from the test before. TearDown takes the console out
// again because it is a member and dies with the fixture.
class TextBoxEdit : public ::testing::Test {
protected:
    void SetUp() override {
        set_console(&mc);
        hotkey_reset();
        probe::mc = &mc;
        probe::cursors.clear();
        hotkey_set(KEY_PROBE, probe::take);
        help_context_clear();
    }
    void TearDown() override {
        hotkey_reset();
        set_console(nullptr);
    }
    std::uint16_t edit(std::uint16_t width, std::uint16_t lines, const std::vector<std::uint16_t>& ks) {
        // The keys must be waiting before the call, which does not return until one of them
        // finishes the edit.
        push_keys(mc, ks);
        return text_box_edit(box_pos, width, text, lines, 0x1E, 0x17, 0, 0, 0);
    }
    // Row 12, column 13 is the box's first cell; the cursor and screen checks below count from
    // here.
    static constexpr pos_t box_pos = make_pos(12, 13);
    memory_console mc;
    // Room for the largest box used here, 64 by 4 or 256 characters, and the closing null.
    char text[400] = {};
};

// Each case runs in a box 20 wide and 3 high, so it holds 60 characters. Enter returns 3 and is
// the one finish that stores the edit; the other finishing keys return 4 to 9 and must leave the
// caller's text as it was, even after typing.
TEST_F(TextBoxEdit, Keys) {
    const std::string words = "aaaa bbbb cccc dddd eeee";  // wraps at 20 as "aaaa bbbb cccc " / "dddd eeee"
    const struct {
        const char* name;
        std::string initial;
        std::vector<std::uint16_t> keys;
        std::uint16_t result;
        std::string text;
        std::size_t beeps;
    } cases[] = {
        {"typing and enter", "", keys({"hello world", KEY_ENTER}), 3, "hello world", 0},
        {"insert moves the text on", words, keys({KEY_DOWN, "X", KEY_ENTER}), 3, "aaaa bbbb cccc Xdddd eeee", 0},
        {"overwrite replaces", words, keys({KEY_INS, "ZZ", KEY_ENTER}), 3, "ZZaa bbbb cccc dddd eeee", 0},
        {"overwrite appends at a line's end", "ab", keys({KEY_INS, KEY_CTRL_RIGHT, "c", KEY_ENTER}), 3, "abc", 0},
        {"backspace at the start beeps", words, keys({KEY_BACKSPACE, KEY_ENTER}), 3, words, 1},
        {"backspace below the text with nothing before it beeps", "", keys({KEY_DOWN, KEY_BACKSPACE, KEY_ENTER}), 3, "",
         1},
        {"backspace at a line start joins", words, keys({KEY_DOWN, KEY_BACKSPACE, KEY_ENTER}), 3,
         "aaaa bbbb ccccdddd eeee", 0},
        {"del under the cursor", words, keys({KEY_DEL, KEY_ENTER}), 3, "aaa bbbb cccc dddd eeee", 0},
        {"del at the line's end beeps", "ab", keys({KEY_CTRL_RIGHT, KEY_DEL, KEY_CTRL_BACKSPACE, KEY_ENTER}), 3, "ab",
         2},
        {"ctrl-backspace deletes", "ab", keys({KEY_CTRL_BACKSPACE, KEY_ENTER}), 3, "b", 0},
        {"left and right stop at the ends", "ab", keys({KEY_LEFT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, "c", KEY_ENTER}), 3,
         "abc", 2},
        {"up and down stop at the box", "ab", keys({KEY_UP, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}), 3, "ab", 2},
        {"down keeps the column within the line", words, keys({KEY_CTRL_RIGHT, KEY_DOWN, "X", KEY_ENTER}), 3,
         "aaaa bbbb cccc dddd eeeeX", 0},
        {"home goes to the first character", words, keys({KEY_DOWN, KEY_RIGHT, KEY_HOME, "X", KEY_ENTER}), 3,
         "X" + words, 0},
        {"end goes behind the last line with text", words, keys({KEY_END, "X", KEY_ENTER}), 3, words + "X", 0},
        {"end does nothing with every line full", std::string(60, 'x'), keys({KEY_END, "y", KEY_ENTER}), 3,
         "y" + std::string(59, 'x'), 0},
        {"end on an empty box", "", keys({KEY_END, "y", KEY_ENTER}), 3, "y", 0},
        {"typing into a full box drops what no longer fits", std::string(60, 'x'),
         keys({KEY_DOWN, KEY_DOWN, KEY_CTRL_RIGHT, "yz", KEY_ENTER}), 3, std::string(60, 'x'), 0},
        {"alt-c clears", words, keys({KEY_ALT_C, KEY_ENTER}), 3, "", 0},
        {"control characters and unbound keys beep", "ab", keys({1, 0xFF, KEY_F5, KEY_ENTER}), 3, "ab", 3},
        {"tab keeps the old text", words, keys({"new ", KEY_TAB}), 6, words, 0},
        {"shift-tab", words, keys({"x", KEY_SHIFT_TAB}), 7, words, 0},
        {"esc", words, keys({"x", KEY_ESC}), 4, words, 0},
        {"alt-q", words, keys({KEY_ALT_Q}), 4, words, 0},
        {"ctrl-end", words, keys({"x", KEY_CTRL_END}), 5, words, 0},
        {"alt-x", words, keys({KEY_ALT_X}), 5, words, 0},
        {"pgup", words, keys({KEY_PGUP}), 9, words, 0},
        {"pgdn", words, keys({"x", KEY_PGDN}), 8, words, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Beeps are counted per case, so those of the case before must go first.
        mc.clear_tones();
        std::strcpy(text, c.initial.c_str());
        EXPECT_EQ(edit(20, 3, c.keys), c.result);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(mc.error_beeps(), c.beeps);
        // Keys left over would mean the editor finished early, and they would run into the next
        // case.
        EXPECT_EQ(mc.keys_left(), 0u);
    }
}

// A line filled to the last column leaves the cursor behind its last
// character: what is typed next lands there, in order, and wraps on.
TEST_F(TextBoxEdit, TypingPastAFullLineKeepsTheOrder) {
    const struct {
        const char* name;
        std::string initial;
        std::vector<std::uint16_t> keys;
        std::string text;
    } cases[] = {
        {"typed in one go", "", keys({std::string(64, 'a').c_str(), "XYZ", KEY_ENTER}), std::string(64, 'a') + "XYZ"},
        {"after ctrl-right on a full line", std::string(64, 'a'), keys({KEY_CTRL_RIGHT, "XYZ", KEY_ENTER}),
         std::string(64, 'a') + "XYZ"},
        {"overwrite at a full line's end appends", std::string(64, 'a'),
         keys({KEY_INS, KEY_CTRL_RIGHT, "XY", KEY_ENTER}), std::string(64, 'a') + "XY"},
        {"backspace there takes the last character", std::string(64, 'a'),
         keys({KEY_CTRL_RIGHT, KEY_BACKSPACE, "X", KEY_ENTER}), std::string(63, 'a') + "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(text, c.initial.c_str());
        EXPECT_EQ(edit(64, 4, c.keys), EDIT_ACCEPT);
        EXPECT_EQ(std::string(text), c.text);
    }
    // On the screen: the full first line, then the typed text on the second.
    std::strcpy(text, "");
    EXPECT_EQ(edit(64, 4, cases[0].keys), EDIT_ACCEPT);
    EXPECT_EQ(mc.text_at(12, 13, 64), std::string(64, 'a'));
    // The cells behind the text show the underscore filler, so nothing was drawn twice or left
    // over.
    EXPECT_EQ(mc.text_at(13, 13, 5), "XYZ__");
}

TEST_F(TextBoxEdit, CursorFollowsItsCharacter) {
    std::strcpy(text, "aaaa bbbb cccc dddd eeee");
    // On the d that begins line 1; Backspace joins it to line 0 and the cursor goes with it.
    EXPECT_EQ(edit(20, 3, keys({KEY_DOWN, KEY_PROBE, KEY_BACKSPACE, KEY_PROBE, "X", KEY_PROBE, KEY_ENTER})), 3);
    ASSERT_EQ(probe::cursors.size(), 3u);
    EXPECT_EQ(probe::cursors[0], std::make_pair(13, 13));
    EXPECT_EQ(probe::cursors[1], std::make_pair(12, 13 + 14));
    EXPECT_EQ(probe::cursors[2], std::make_pair(12, 13 + 15));
    EXPECT_STREQ(text, "aaaa bbbb ccccXdddd eeee");

    // Typing that ends a line keeps the cursor behind it, not on the next line.
    std::strcpy(text, "abc");
    // The list still holds the three positions from above, and index 0 has to be the new probe's.
    probe::cursors.clear();
    EXPECT_EQ(edit(20, 3, keys({KEY_CTRL_RIGHT, "d", KEY_PROBE, KEY_ESC})), 4);
    EXPECT_EQ(probe::cursors[0], std::make_pair(12, 13 + 4));
}

TEST_F(TextBoxEdit, Screen) {
    std::strcpy(text, "aaaa bbbb cccc dddd eeee");
    EXPECT_EQ(edit(20, 3, keys({KEY_PROBE, KEY_DOWN, "X", KEY_ENTER})), 3);
    EXPECT_EQ(probe::help, "box editor");
    EXPECT_EQ(probe::cursors[0], std::make_pair(12, 13));
    // Reading one column more than the box's 20 shows that the filler stops at the edge.
    EXPECT_EQ(mc.text_at(12, 13, 21), "aaaa bbbb cccc _____ ");
    EXPECT_EQ(mc.text_at(13, 13, 20), "Xdddd eeee__________");
    EXPECT_EQ(mc.text_at(14, 13, 20), std::string(20, '_'));
    for (int r = 12; r < 15; ++r) {
        EXPECT_EQ(mc.attr_at(r, 13), 0x17);
        // Column 32 is the box's last one, 13 + 19; checking both ends shows that the attribute
        // covers whole rows, filler included.
        EXPECT_EQ(mc.attr_at(r, 32), 0x17);
    }
    // The caller had no help context, so the editor used its own while running and must take it
    // away again.
    EXPECT_EQ(std::string(help_context_get()), "");
    EXPECT_EQ(mc.cursor_type().first_line, 13);

    // A finish without Enter shows the caller's text again.
    EXPECT_EQ(edit(20, 3, keys({KEY_ALT_C, "zzz", KEY_TAB})), 6);
    EXPECT_EQ(mc.text_at(12, 13, 20), "aaaa bbbb cccc _____");
    EXPECT_EQ(mc.text_at(13, 13, 20), "Xdddd eeee__________");
    EXPECT_EQ(mc.attr_at(13, 13), 0x17);

    // A context the caller has set takes precedence over the editor's own and is still there
    // afterwards.
    help_context_set("file listing");
    EXPECT_EQ(edit(20, 3, keys({KEY_PROBE, KEY_ESC})), 4);
    EXPECT_EQ(probe::help, "file listing");
    EXPECT_EQ(std::string(help_context_get()), "file listing");

    // "one two " has 8 of 10 columns, enough for a break; "three four" then fills the last line
    // exactly.
    text_box_show(make_pos(2, 0), 10, "one two three four", 2, 0x70);
    EXPECT_EQ(mc.text_at(2, 0, 10), "one two __");
    EXPECT_EQ(mc.text_at(3, 0, 10), "three four");
    EXPECT_EQ(mc.attr_at(3, 9), 0x70);
}

// Random editing never lets the text outgrow the box nor the cursor leave it.
TEST_F(TextBoxEdit, RandomKeysStayInsideTheBox) {
    // The fixed seed makes a failing round repeat itself on the next run.
    std::mt19937 rng(7);
    // No finishing key may be in this list: it would end the edit early and leave the rest of the
    // script for the next round.
    const std::uint16_t specials[] = {KEY_LEFT,       KEY_RIGHT,          KEY_UP,   KEY_DOWN, KEY_CTRL_LEFT,
                                      KEY_CTRL_RIGHT, KEY_HOME,           KEY_END,  KEY_INS,  KEY_DEL,
                                      KEY_BACKSPACE,  KEY_CTRL_BACKSPACE, KEY_PROBE};
    for (int round = 0; round < 60; ++round) {
        std::memset(text, 0, sizeof text);
        std::vector<std::uint16_t> ks;
        for (int i = 0; i < 150; ++i) {
            // One key in three is a movement or editing key, and about a quarter of the others are
            // spaces, so words keep forming and breaking.
            if (rng() % 3 == 0)
                ks.push_back(specials[rng() % std::size(specials)]);
            else
                ks.push_back(rng() % 4 == 0 ? ' ' : static_cast<std::uint16_t>('a' + rng() % 26));
        }
        // At least one probe runs in each round, after the last edit.
        ks.push_back(KEY_PROBE);
        ks.push_back(KEY_ENTER);
        probe::cursors.clear();
        ASSERT_EQ(edit(12, 3, ks), EDIT_ACCEPT);
        // Twelve columns by three lines.
        EXPECT_LE(std::strlen(text), 36u);
        for (const auto& [row, col] : probe::cursors) {
            ASSERT_GE(row, 12);
            ASSERT_LE(row, 14);
            ASSERT_GE(col, 13);
            // Column 24 is the last cell. Behind a full line the cursor must stay there too and
            // not step out to column 25.
            ASSERT_LE(col, 13 + 11);
        }
        // What was accepted is what the box shows.
        const std::vector<std::string> lines = text_box_wrap(text, 12, 3);
        // Wrapping would drop whatever did not fit, so equality proves that the accepted text fits
        // as a wrapped text, not just by its length.
        EXPECT_EQ(joined(lines), std::string(text));
    }
}

}  // namespace
