// The menu line editing screen over an in-memory list of lines: storing on
// paging, insertion with renumbering, the hot key, the type and its label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbsdata/menu_file.h"
#include "kvconf/menu_editor.h"
#include "record_builders.h"
#include "screen_fixture.h"

namespace {

struct menu_line_screen : screen_fixture {
    menu_line_list lines{MENU_LINES_GROW};

    void add(std::uint16_t number, const char* text, std::uint8_t type = 0) {
        lines.append(make_menu_line(number, text, type));
    }
    bool run(std::initializer_list<key_piece> ks) {
        script(ks);
        bool changed = menu_lines_edit(lines, "MAIN.MNU");
        expect_script_used();
        return changed;
    }
    // "number text" for every line, in list order.
    std::vector<std::string> listing() const {
        std::vector<std::string> out;
        for (const menu_line* l : lines) {
            const record_bytes<menu_line::record_size>& b = *l;
            out.push_back(std::to_string(l->get(menu_line::line_number)) + " " + std::string(b.text(menu_line::text)));
        }
        return out;
    }
    static std::string text_of(std::size_t shot, int row, int col, int n) {
        return shots.at(shot).substr(row * 81 + col, n);
    }
};

using listing_t = std::vector<std::string>;

}  // namespace

TEST_F(menu_line_screen, a_line_is_stored_only_when_a_field_was_accepted_before_paging) {
    struct {
        const char* what;
        std::vector<std::uint16_t> keys;
        listing_t after;
        bool changed;
    } cases[] = {
        {"enter then pgdn", keys({"abc", KEY_ENTER, KEY_PGDN, KEY_ESC}), {"1 abc"}, true},
        {"pgdn without enter", keys({"abc", KEY_PGDN, KEY_ESC}), {}, false},
        {"esc drops the line shown", keys({"abc", KEY_ENTER, KEY_ESC}), {}, false},
        {"ctrl-end stores and goes on to a new line",
         keys({"abc", KEY_ENTER, KEY_CTRL_END, "def", KEY_ENTER, KEY_CTRL_END, KEY_ESC}),
         {"1 abc", "2 def"},
         true},
        {"ctrl-end without a change stays", keys({KEY_CTRL_END, "x", KEY_ENTER, KEY_PGUP, KEY_ESC}), {"1 x"}, true},
    };
    for (const auto& c : cases) {
        lines.clear();
        push_keys(mc, c.keys);
        EXPECT_EQ(menu_lines_edit(lines, "MAIN.MNU"), c.changed) << c.what;
        expect_script_used();
        EXPECT_EQ(listing(), c.after) << c.what;
    }
}

TEST_F(menu_line_screen, a_new_line_has_the_defaults_and_edited_privilege_is_at_least_one) {
    // From field 1, six Tabs reach the privilege (0 typed gives 1); three more
    // from the flags reach "Delete line?".
    EXPECT_TRUE(run({KEY_SNAPSHOT, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_ALT_C, "0", KEY_ENTER,
                     KEY_TAB, KEY_TAB, KEY_TAB, "y", KEY_PGDN, KEY_SNAPSHOT, KEY_ESC}));
    ASSERT_EQ(lines.count(), 1u);
    const menu_line& l = *lines[0];
    EXPECT_EQ(l.get(menu_line::line_number), 1);
    EXPECT_EQ(l.get(menu_line::type), 0);
    EXPECT_EQ(l.get(menu_line::color), 0x07);
    EXPECT_EQ(l.get(menu_line::hilite_color), 0x0F);
    EXPECT_EQ(l.get(menu_line::priv), 1);
    EXPECT_EQ(l.get(menu_line::flags), 0);
    EXPECT_EQ(l.get(menu_line::deleted), 1);  // marked, but kept until the menu is saved

    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(text_of(0, 0, 1, 32), " Menu Editing Screen [MAIN.MNU] ");
    EXPECT_EQ(text_of(0, 3, 16, 4), "1___");
    EXPECT_EQ(text_of(0, 11, 16, 20), "MENU> Show menu line");
    EXPECT_EQ(text_of(0, 8, 3, 18), "Menu data (None): ");
    EXPECT_EQ(text_of(0, 15, 16, 3), "0__");
    EXPECT_EQ(text_of(0, 15, 33, 16), "abcdefghijklmnop");
    EXPECT_EQ(text_of(0, 18, 16, 1), "N");
    // PgDn from the stored line 1 goes on to a new line 2.
    EXPECT_EQ(text_of(1, 3, 16, 4), "2___");
}

TEST_F(menu_line_screen, pgup_on_the_first_line_goes_to_a_new_line_and_pgdn_there_to_the_first) {
    add(1, "one");
    add(2, "two");
    EXPECT_FALSE(run({KEY_SNAPSHOT, KEY_PGUP, KEY_SNAPSHOT, KEY_PGDN, KEY_SNAPSHOT, KEY_PGDN, KEY_SNAPSHOT, KEY_ESC}));
    ASSERT_EQ(shots.size(), 4u);
    const char* numbers[] = {"1___", "3___", "1___", "2___"};
    const char* texts[] = {"one", "___", "one", "two"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(text_of(i, 3, 16, 4), numbers[i]) << i;
        EXPECT_EQ(text_of(i, 6, 3, 3), texts[i]) << i;
    }
    EXPECT_EQ(lines.count(), 2u);
}

TEST_F(menu_line_screen, a_clashing_number_inserts_on_yes_and_is_edited_again_on_no) {
    struct {
        const char* what;
        std::vector<std::uint16_t> keys;
        listing_t after;
    } cases[] = {
        {"yes pushes the old lines up",
         keys({KEY_PGUP, KEY_SHIFT_TAB, KEY_ALT_C, "2", KEY_ENTER, "y", "new", KEY_ENTER, KEY_PGDN, KEY_ESC}),
         {"1 one", "2 new", "3 two", "4 three", "6 five"}},
        // No, and then 0, leave the number field open: the next entry is taken.
        {"no edits the number again",
         keys({KEY_PGUP, KEY_SHIFT_TAB, KEY_ALT_C, "2", KEY_ENTER, "n", KEY_ALT_C, "0", KEY_ENTER, " ", KEY_ALT_C, "7",
               KEY_ENTER, "new", KEY_ENTER, KEY_PGDN, KEY_ESC}),
         {"1 one", "2 two", "3 three", "5 five", "7 new"}},
        {"a line's own number is no clash",
         keys({KEY_PGDN, KEY_SHIFT_TAB, KEY_ENTER, "x", KEY_ENTER, KEY_PGDN, KEY_ESC}),
         {"1 one", "2 xtwo", "3 three", "5 five"}},
        // The stored line moves to its place in the order; paging goes on from there.
        {"a renumbered line is re-sorted",
         keys({KEY_SHIFT_TAB, KEY_ALT_C, "4", KEY_ENTER, KEY_PGDN, KEY_SNAPSHOT, KEY_ESC}),
         {"2 two", "3 three", "4 one", "5 five"}},
    };
    for (const auto& c : cases) {
        lines.clear();
        shots.clear();
        add(1, "one");
        add(2, "two");
        add(3, "three");
        add(5, "five");
        push_keys(mc, c.keys);
        EXPECT_TRUE(menu_lines_edit(lines, "MAIN.MNU")) << c.what;
        expect_script_used();
        EXPECT_EQ(listing(), c.after) << c.what;
    }
    // After line 4 was stored, PgDn showed line 5.
    EXPECT_EQ(text_of(0, 3, 16, 4), "5___");
}

TEST_F(menu_line_screen, hot_key_letters_are_upper_case_others_as_typed_a_blank_is_none) {
    struct {
        const char* typed;
        std::uint8_t stored;
    } cases[] = {{"x", 'X'}, {"?", '?'}, {"7", '7'}, {" ", 0}};
    for (const auto& c : cases) {
        lines.clear();
        add(1, "line");
        lines[0]->set(menu_line::hot_key, 'K');
        // To field 4, clear the key, type the new one.
        EXPECT_TRUE(run({KEY_TAB, KEY_TAB, KEY_TAB, KEY_ALT_C, c.typed, KEY_ENTER, KEY_PGDN, KEY_ESC})) << c.typed;
        EXPECT_EQ(lines[0]->get(menu_line::hot_key), c.stored) << c.typed;
    }
}

TEST_F(menu_line_screen, an_unknown_type_shows_empty_until_one_is_chosen) {
    add(1, "call", 0x01);
    add(2, "odd", 0x05);
    // Line 1, then line 2; on it the type menu opens past the end of the list
    // with no entry chosen: Enter there keeps the stored type.
    EXPECT_FALSE(
        run({KEY_SNAPSHOT, KEY_PGDN, KEY_SNAPSHOT, KEY_TAB, KEY_TAB, KEY_ENTER, KEY_SNAPSHOT, KEY_PGDN, KEY_ESC}));
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(text_of(0, 8, 3, 52), "Menu data (Menuname [Password] [/ Template Macros]):");
    EXPECT_EQ(text_of(0, 11, 16, 41), "MENU> Call new menu: Add to return stack_");
    // The longer label of line 1 is gone, the type place is empty.
    EXPECT_EQ(text_of(1, 8, 3, 60), "Menu data:" + std::string(50, ' '));
    EXPECT_EQ(text_of(1, 11, 16, 56), std::string(56, '_'));
    EXPECT_EQ(text_of(2, 11, 16, 56), std::string(56, '_'));
    EXPECT_EQ(text_of(2, 8, 3, 11), "Menu data: ");
    EXPECT_EQ(lines[1]->get(menu_line::type), 0x05);
    // Up from there reaches the last entry, which Enter takes.
    shots.clear();
    EXPECT_TRUE(run({KEY_PGDN, KEY_TAB, KEY_TAB, KEY_UP, KEY_ENTER, KEY_SNAPSHOT, KEY_PGDN, KEY_ESC}));
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(text_of(0, 11, 16, 25), "UL>   Upload using Zmodem");
    EXPECT_EQ(text_of(0, 8, 3, 25), "Menu data (File_board#): ");
    EXPECT_EQ(lines[1]->get(menu_line::type), 0x94);
    EXPECT_EQ(lines[0]->get(menu_line::type), 0x01);
}

// Line numbers go up to 65535 and never wrap: they are shown and kept whole,
// and a new line or an insert that would need a higher number is refused.
TEST_F(menu_line_screen, line_numbers_up_to_65535_are_whole_and_never_wrap) {
    struct {
        const char* what;
        std::vector<std::uint16_t> keys;
        bool changed;
        listing_t after;
        const char* notice;  // in the first snapshot; null: none taken
    } cases[] = {
        {"enter on 65535 keeps it",
         keys({KEY_PGDN, KEY_PGDN, KEY_SNAPSHOT, KEY_SHIFT_TAB, KEY_ENTER, KEY_PGUP, KEY_ESC}),
         true,
         {"1 one", "2 two", "65535 top"},
         "65535"},
        {"no new line above 65535",
         keys({KEY_PGUP, KEY_SNAPSHOT, ' ', KEY_ESC}),
         false,
         {"1 one", "2 two", "65535 top"},
         "No new line can be added: the highest line is numbered 65535!"},
        {"not after ctrl-end either",
         keys({"x", KEY_ENTER, KEY_CTRL_END, KEY_SNAPSHOT, ' ', KEY_ESC}),
         true,
         {"1 xone", "2 two", "65535 top"},
         "No new line can be added"},
        {"no insert that would push 65535 up",
         keys({KEY_SHIFT_TAB, KEY_ALT_C, "2", KEY_ENTER, KEY_SNAPSHOT, ' ', KEY_ALT_C, "3", KEY_ENTER, KEY_PGDN,
               KEY_ESC}),
         true,
         {"2 two", "3 one", "65535 top"},
         "a line behind it is numbered 65535!"},
        {"no number above 65535",
         keys({KEY_SHIFT_TAB, KEY_ALT_C, "70000", KEY_ENTER, KEY_SNAPSHOT, ' ', KEY_ESC}),
         false,
         {"1 one", "2 two", "65535 top"},
         "Menu lines are numbered from 1 to 65535!"},
    };
    for (const auto& c : cases) {
        lines.clear();
        shots.clear();
        add(1, "one");
        add(2, "two");
        add(65535, "top");
        push_keys(mc, c.keys);
        EXPECT_EQ(menu_lines_edit(lines, "MAIN.MNU"), c.changed) << c.what;
        expect_script_used();
        EXPECT_EQ(listing(), c.after) << c.what;
        ASSERT_FALSE(shots.empty()) << c.what;
        EXPECT_NE(shots[0].find(c.notice), std::string::npos) << c.what;
    }
}
