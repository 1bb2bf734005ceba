// The menu editor on the in-memory console: the preview's rendering and
// scrolling, the view settings, and what reaches the file on leaving.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "bbsdata/menu_file.h"
#include "fault_io.h"
#include "kvconf/editor_session.h"
#include "kvconf/menu_editor.h"
#include "platform/file_error.h"
#include "record_builders.h"
#include "screen_fixture.h"
#include "test_support.h"

namespace {

struct line_spec {
    std::uint16_t number;
    const char* text;
    std::uint8_t priv = 0;
    std::uint8_t deleted = 0;
};

menu_line make_line(const line_spec& s) {
    menu_line l = make_menu_line(s.number, s.text);
    l.set(menu_line::priv, s.priv);
    l.set(menu_line::deleted, s.deleted);
    return l;
}

std::string menu_bytes(const menu_header& h, const std::vector<line_spec>& lines) {
    std::string out = bytes_of_record(h);
    for (const line_spec& s : lines) out += bytes_of_record(make_line(s));
    return out;
}

struct menu_editor_screen : screen_fixture {
    temp_dir dir;
    std::string path;
    menu_view view;  // the preview's settings, kept from one menu to the next

    void SetUp() override {
        screen_fixture::SetUp();
        path = dir.file("MAIN.MNU");
    }
    void TearDown() override {
        set_host_io(nullptr);
        screen_fixture::TearDown();
    }
    // Runs the editor on MAIN.MNU with the scripted keys; every key must be used.
    void edit(std::initializer_list<key_piece> ks) {
        script(ks);
        menu_file f;
        file_error error;
        ASSERT_TRUE(menu_file_open(f, path, error)) << error.message();
        menu_edit(view, f, "MAIN.MNU");
        menu_file_close(f);
        expect_script_used();
    }
    static std::string row_of(std::size_t shot, int row) { return shots.at(shot).substr(row * 81, 80); }
    static std::uint8_t attr_of(std::size_t shot, int row, int col) { return shot_attrs.at(shot)[row * 80 + col]; }
};

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

TEST_F(menu_editor_screen, preview_renders_escape_codes_and_joins_continued_lines) {
    menu_header h = make_menu_header("Go $c^now^$");
    h.set(menu_header::color, 0x03);
    h.set(menu_header::hilite_color, 0x0C);
    menu_line first = make_line({1, "Say ^Hi^ $$5 $f$p$C"});
    first.set(menu_line::color, 0x02);
    first.set(menu_line::hilite_color, 0x0A);
    write_file(path, bytes_of_record(h) + bytes_of_record(first) + bytes_of_record(make_line({2, " next"})));
    edit({"f", "B", KEY_ENTER, "s", KEY_SNAPSHOT, " ", KEY_ESC});

    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(rtrim(row_of(0, 0)), "Screen for menu \"MAIN.MNU\" at priv level 0 and flags \"aBcdefghijklmnop\"");
    EXPECT_EQ(attr_of(0, 0, 0), 0x0E);
    // ^ switches colour and is not shown; $$ is one $; $f shows as typed; $p
    // loses its $; the closing $C keeps the next line on the same row.
    EXPECT_EQ(rtrim(row_of(0, 2)), "Say Hi $5 $fp next");
    EXPECT_EQ(attr_of(0, 2, 0), 0x02);
    EXPECT_EQ(attr_of(0, 2, 4), 0x0A);
    EXPECT_EQ(attr_of(0, 2, 6), 0x02);
    EXPECT_EQ(rtrim(row_of(0, 3)), "");
    // In the prompt $c is not special; the closing lone $ is dropped.
    EXPECT_EQ(rtrim(row_of(0, 4)), "Go cnow");
    EXPECT_EQ(attr_of(0, 4, 0), 0x03);
    EXPECT_EQ(attr_of(0, 4, 4), 0x0C);
    EXPECT_EQ(rtrim(row_of(0, 7)), "Press any key to continue....");
    EXPECT_EQ(attr_of(0, 7, 0), 0x8E);
}

TEST_F(menu_editor_screen, preview_longer_than_the_screen_keeps_the_end_in_view) {
    std::vector<line_spec> lines;
    static char texts[30][8];
    for (int i = 0; i < 30; ++i) {
        std::snprintf(texts[i], sizeof texts[i], "Line %02d", i + 1);
        lines.push_back({static_cast<std::uint16_t>(i + 1), texts[i]});
    }
    write_file(path, menu_bytes(make_menu_header("Choose: "), lines));
    edit({"s", KEY_SNAPSHOT, " ", KEY_ESC});

    ASSERT_EQ(shots.size(), 1u);
    // 12 rows went off the top: line 11 is on the first row, line 30 on row 19.
    EXPECT_EQ(rtrim(row_of(0, 0)), "Line 11");
    EXPECT_EQ(rtrim(row_of(0, 19)), "Line 30");
    EXPECT_EQ(rtrim(row_of(0, 20)), "");
    EXPECT_EQ(rtrim(row_of(0, 21)), "Choose:");
    EXPECT_EQ(rtrim(row_of(0, 24)), "Press any key to continue....");
    EXPECT_EQ(attr_of(0, 22, 5), 0x07);  // rows scrolled in are blank in 0x07
}

TEST_F(menu_editor_screen, preview_shows_lines_up_to_the_view_level_and_never_deleted_ones) {
    write_file(path, menu_bytes(make_menu_header(">"), {{1, "open"}, {2, "ten", 10}, {3, "gone", 0, 1}}));
    struct {
        const char* level;
        const char* row3;
    } cases[] = {{"9", ""}, {"10", "ten"}};
    for (const auto& c : cases) {
        shots.clear();
        edit({"l", KEY_ALT_C, c.level, KEY_ENTER, "s", KEY_SNAPSHOT, " ", KEY_ESC});
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(rtrim(row_of(0, 2)), "open") << c.level;
        EXPECT_EQ(rtrim(row_of(0, 3)), c.row3) << c.level;
        EXPECT_EQ(shots[0].find("gone"), std::string::npos);
    }
}

TEST_F(menu_editor_screen, view_level_above_255_is_255_and_outlives_the_menu) {
    write_file(path, menu_bytes(make_menu_header(">"), {}));
    edit({"l", KEY_ALT_C, "300", KEY_ENTER, KEY_SNAPSHOT, KEY_ESC});
    EXPECT_EQ(view.view_priv, 255);
    EXPECT_EQ(shots.at(0).substr(10 * 81 + 20, 3), "255");
    edit({KEY_SNAPSHOT, KEY_ESC});
    EXPECT_EQ(shots.at(1).substr(10 * 81 + 20, 3), "255");
}

TEST_F(menu_editor_screen, leaving_without_a_change_asks_nothing) {
    const std::string before = menu_bytes(make_menu_header(">"), {{5, "five"}, {9, "nine", 0, 1}});
    write_file(path, before);
    // Preview, view settings, an unchanged prompt, a colour given back, the line
    // screen left at once: none is a change, so Esc leaves without a question.
    edit({"s", " ", "l", "7", KEY_ENTER, "f", "C", KEY_ENTER, "p", KEY_ESC, "n", KEY_ESC, "e", KEY_ESC, KEY_ESC});
    EXPECT_EQ(mc.error_beeps(), 0u);  // a yes/no box would have beeped
    EXPECT_EQ(read_file(path), before);
}

TEST_F(menu_editor_screen, save_question_yes_writes_renumbered_lines_no_leaves_the_file) {
    const std::vector<line_spec> old_lines = {{1, "one"}, {2, "two"}, {3, "three"}, {5, "five"}};
    const std::string before = menu_bytes(make_menu_header(">"), old_lines);
    struct {
        const char* answer;
        bool saved;
    } cases[] = {{"n", false}, {"y", true}};
    for (const auto& c : cases) {
        write_file(path, before);
        // On the line screen: a new line numbered 2, inserted before the old 2.
        edit({"e", KEY_PGUP, KEY_SHIFT_TAB, KEY_ALT_C, "2", KEY_ENTER, "y", "new", KEY_ENTER, KEY_PGDN, KEY_ESC, "p",
              KEY_ALT_C, "Pick: ", KEY_ENTER, KEY_SNAPSHOT, KEY_ESC, c.answer});
        EXPECT_EQ(shots.back().substr(9 * 81 + 20, 4), "5___") << c.answer;
        if (!c.saved) {
            EXPECT_EQ(read_file(path), before);
            continue;
        }
        EXPECT_EQ(read_file(path), menu_bytes(make_menu_header("Pick:"),
                                              {{1, "one"}, {2, "new"}, {3, "two"}, {4, "three"}, {5, "five"}}));
    }
}

TEST_F(menu_editor_screen, a_click_on_a_command_is_its_letter) {
    write_file(path, menu_bytes(make_menu_header(">"), {{1, "one"}}));
    mc.push_click(17, 10);  // the commands' frame: nothing
    mc.push_click(18, 60);  // "[P] Edit prompt string"
    script({KEY_ALT_C, "Go: ", KEY_ENTER});
    mc.push_click(19, 4);  // "[L]" itself
    script({KEY_ALT_C, "9", KEY_ENTER, KEY_ESC, "y"});
    edit({});
    EXPECT_EQ(view.view_priv, 9);
    EXPECT_EQ(read_file(path), menu_bytes(make_menu_header("Go:"), {{1, "one"}}));
}

TEST_F(menu_editor_screen, deleted_lines_are_counted_until_saved_and_then_dropped) {
    write_file(path, menu_bytes(make_menu_header(">"), {{5, "a"}, {10, "b"}, {10, "c", 0, 1}, {40, "d"}}));
    edit({KEY_SNAPSHOT, "n", KEY_RIGHT, KEY_ENTER, KEY_ESC, "y"});
    EXPECT_EQ(shots.at(0).substr(9 * 81 + 20, 4), "4___");
    menu_header h = make_menu_header(">");
    h.set(menu_header::color, 0x08);  // one to the right of light grey on black
    EXPECT_EQ(read_file(path), menu_bytes(h, {{1, "a"}, {2, "b"}, {3, "d"}}));
}

TEST_F(menu_editor_screen, a_count_past_9999_is_shown_whole) {
    std::vector<line_spec> many(12345, line_spec{1, "x"});
    write_file(path, menu_bytes(make_menu_header(">"), many));
    edit({KEY_SNAPSHOT, KEY_ESC});
    EXPECT_EQ(shots.at(0).substr(9 * 81 + 4, 22), "Fields in Menu: 12345 ");
}

TEST_F(menu_editor_screen, a_failed_save_names_the_file_and_keeps_the_old_menu) {
    const std::string before = menu_bytes(make_menu_header(">"), {{1, "one"}});
    write_file(path, before);
    fault_io faults;
    faults.fail_nth(io_call::write, 1, ENOSPC);
    set_host_io(&faults);
    // Not tried again: back in the editor with the edits, the old menu on disk.
    edit({"p", "x", KEY_ENTER, KEY_ESC, "y", KEY_SNAPSHOT, " ", "n", KEY_SNAPSHOT, KEY_ESC, "n"});
    set_host_io(nullptr);
    EXPECT_TRUE(faults.fired());
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_NE(shots[0].find("An ERROR Has Occurred!"), std::string::npos);
    EXPECT_NE(shots[0].find("Unable to save \"MAIN.MNU\": write failed: No space left on device"), std::string::npos)
        << shots[0];
    EXPECT_NE(shots[1].find("Menu Editor [MAIN.MNU]"), std::string::npos) << shots[1];
    EXPECT_EQ(read_file(path), before);

    // The same edits saved with no fault.
    edit({"p", "x", KEY_ENTER, KEY_ESC, "y"});
    const std::string saved = read_file(path);
    ASSERT_NE(saved, before);

    // Tried again at once, or at the next Esc: the kept edits are stored.
    for (bool at_once : {true, false}) {
        write_file(path, before);
        faults.clear();
        faults.fail_nth(io_call::write, 1, ENOSPC);
        set_host_io(&faults);
        if (at_once)
            edit({"p", "x", KEY_ENTER, KEY_ESC, "y", " ", "y"});
        else
            edit({"p", "x", KEY_ENTER, KEY_ESC, "y", " ", "n", KEY_ESC, "y"});
        set_host_io(nullptr);
        EXPECT_TRUE(faults.fired());
        EXPECT_EQ(read_file(path), saved) << "at once " << at_once;
    }
}

TEST_F(menu_editor_screen, a_file_that_is_not_a_menu_is_refused_and_left_alone) {
    menu_header bad = make_menu_header(">");
    bad.set(menu_header::magic, 0x4241);
    const std::string cases[] = {"", bytes_of_record(make_menu_header(">")).substr(0, 59), bytes_of_record(bad)};
    for (const std::string& bytes : cases) {
        shots.clear();
        write_file(path, bytes);
        edit({KEY_SNAPSHOT, " "});
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_NE(shots[0].find("File \"MAIN.MNU\" is not a valid menu file...aborting edit!"), std::string::npos);
        EXPECT_EQ(shots[0].find("Menu Editor [MAIN.MNU]"), std::string::npos);
        EXPECT_EQ(read_file(path), bytes);
    }
}

// The menu's save question comes with the review of what the save writes:
// the header's fields, and each line as it will be numbered. Esc there goes
// back to editing with the changes kept; D drops them.
TEST_F(menu_editor_screen, the_save_review_shows_each_change_esc_goes_back_and_d_drops) {
    const std::string before = menu_bytes(make_menu_header(">"), {{1, "one"}, {2, "two", 0, 1}, {5, "five"}});
    write_file(path, before);
    edit({"p", KEY_ALT_C, "Pick: ", KEY_ENTER, KEY_ESC, KEY_SNAPSHOT, KEY_ESC, KEY_SNAPSHOT, KEY_ESC, "d"});
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shot_has(0, "Save Menu Changes?")) << shots[0];
    EXPECT_TRUE(shot_has(0, "Do you want to save the changes made to this menu? (Y/N)")) << shots[0];
    EXPECT_TRUE(shot_has(0, "MAIN.MNU: Prompt String: \">\" -> \"Pick:\"")) << shots[0];
    // As the save writes them: the deleted line left out, the others numbered 1, 2.
    EXPECT_TRUE(shot_has(0, "MAIN.MNU line 2: deleted")) << shots[0];
    EXPECT_TRUE(shot_has(0, "MAIN.MNU line 5: Line Number: 5 -> 2")) << shots[0];
    EXPECT_FALSE(shot_has(0, "line 1")) << shots[0];
    EXPECT_TRUE(shot_has(1, "Menu Editor [MAIN.MNU]")) << "Esc went back to the menu editor: " << shots[1];
    EXPECT_EQ(read_file(path), before) << "dropped";
}
