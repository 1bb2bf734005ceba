// The menu runner and the main menu on the in-memory console: geometry, bar
// movement, hot keys, refused keys, the exit confirmation, the redraw after a
// colour change, the whole-screen save around actions, and the shell escape.
#include "kvconf/s_menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "key_script.h"
#include "kvconf/editor_session.h"
#include "platform/memory_console.h"
#include "platform/process.h"
#include "test_support.h"
#include "tui/colors.h"
#include "tui/help.h"
#include "tui/screen.h"

namespace {

constexpr std::uint16_t KEY_PROBE = 0x1F2;  // a test hot key: looks at the screen while a menu waits
std::vector<std::string> probes;
std::function<void()> probe_action;

std::uint16_t probe(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
    if (probe_action) probe_action();
    return 0;
}

memory_console& mcon() { return static_cast<memory_console&>(con()); }

// Which main-menu row carries the selection bar (attribute of the bar's first cell).
int bar_row() {
    for (int r = 8; r <= 18; ++r)
        if (mcon().attr_at(r, 3) == 0x70 || mcon().attr_at(r, 3) == 0x07) return r;
    return -1;
}

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        set_console(&mc);
        color_cfg_to_globals(color_cfg_defaults());
        hotkey_reset();
        hotkey_set(KEY_PROBE, probe);
        saver_idle_limit = 0;
        probes.clear();
        probe_action = nullptr;
        shell_notice = nullptr;
    }
    void TearDown() override {
        hotkey_reset();
        set_console(nullptr);
        color_cfg_to_globals(color_cfg_defaults());
        unsetenv("COMSPEC");
    }
    void keys(std::initializer_list<key_piece> k) { push_keys(mc, ::keys(k)); }
    void run_main_menu() {
        try {
            main_menu(session);
        } catch (const script_exhausted&) {
            ADD_FAILURE() << "the menu wanted more keys; screen:\n" << mc.screen_text();
        }
    }
    memory_console mc;
    editor_session session;
};

TEST_F(Menus, MainScreenAndMenuLayout) {
    probe_action = [] {
        memory_console& m = mcon();
        probes.push_back("probed");
        // The window spans (6,2)-(20,33): 11 items, width 28.
        EXPECT_EQ(m.char_at(6, 2), 0xD5);
        EXPECT_EQ(m.char_at(20, 33), 0xBE);
        EXPECT_EQ(m.text_at(6, 9, 19), " M a i n   M e n u ");
        EXPECT_EQ(m.attr_at(6, 10), color_box2_hilite);
        EXPECT_EQ(m.text_at(8, 4, 28), "1...BBS info menu           ");
        EXPECT_EQ(m.text_at(18, 4, 28), "X...Exit back to OS/2       ");
        EXPECT_EQ(m.attr_at(11, 4), color_box2_hilite);  // the hot key "4"
        EXPECT_EQ(m.attr_at(11, 5), color_box2_normal);
        EXPECT_EQ(m.attr_at(8, 3), 0x70);  // the bar on the first item, w + 2 cells
        EXPECT_EQ(m.attr_at(8, 32), 0x70);
        EXPECT_EQ(m.attr_at(8, 33), color_box2_normal);
        EXPECT_NE(m.row_text(2).find("KVCONF/2: Korvane/2 BBS Configuration Editor."), std::string::npos);
        EXPECT_EQ(m.text_at(23, 2, 26), "[ KVCONF/2: Version 1.00 ]");
        EXPECT_EQ(m.attr_at(1, 5), color_box2_normal);
        EXPECT_EQ(m.attr_at(12, 50), color_box1_normal);
        EXPECT_NE(m.row_text(24).find("Go to a submenu to edit general and miscellaneous BBS information"),
                  std::string::npos);
        EXPECT_EQ(m.attr_at(24, 0), color_box2_normal);
    };
    keys({KEY_PROBE, "x", "y"});
    run_main_menu();
    EXPECT_EQ(probes.size(), 1u);
}

TEST_F(Menus, BarWrapsAndRefusedKeysBeep) {
    struct step {
        std::uint16_t key;
        int row_after;
        std::size_t beeps_after;
    } const steps[] = {
        {KEY_UP, 18, 0},                // from the first item up to the last
        {KEY_DOWN, 8, 0},               // and down again to the first
        {KEY_DOWN, 9, 0}, {'Z', 9, 1},  // no hot key: beep, the bar stays
        {KEY_TAB, 9, 2},
    };
    probe_action = [] { probes.push_back(std::to_string(bar_row()) + "," + std::to_string(mcon().error_beeps())); };
    for (const step& s : steps) keys({s.key, KEY_PROBE});
    keys({"x", "y"});
    mc.clear_tones();
    run_main_menu();
    ASSERT_EQ(probes.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(probes[i], std::to_string(steps[i].row_after) + "," + std::to_string(steps[i].beeps_after)) << i;
}

TEST_F(Menus, ExitConfirmationNoRunsTheMenuAgainFromTheFirstItem) {
    probe_action = [] { probes.push_back(std::to_string(bar_row()) + "|" + mcon().screen_text()); };
    // Down twice, lower-case x (the confirmation comes up), No, then look.
    keys({KEY_DOWN, KEY_DOWN, "x", KEY_PROBE, "n", KEY_PROBE, KEY_ESC, "y"});
    run_main_menu();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_NE(probes[0].find("Confirm Exit to DOS"), std::string::npos);
    EXPECT_NE(probes[0].find("Are you SURE that you want to exit this program?"), std::string::npos);
    EXPECT_NE(probes[0].find(std::string(80, ' ') + "\n"), std::string::npos) << "row 24 blank while asking";
    EXPECT_EQ(probes[1].substr(0, 2), "8|");
    EXPECT_EQ(probes[1].find("Confirm Exit"), std::string::npos);
    EXPECT_EQ(mc.keys_left(), 0u);
}

// Rows 0-23 (row 24 holds the description of whatever is selected).
std::string rows_above_help_line() {
    std::string s;
    for (int r = 0; r < 24; ++r) s += mcon().row_text(r) + "\n";
    return s;
}

TEST_F(Menus, SubmenuRunsOverTheMainMenuAndComesBackWhole) {
    probe_action = [] { probes.push_back(rows_above_help_line()); };
    keys({KEY_PROBE, "3", KEY_PROBE, KEY_ESC, KEY_PROBE, "x", "y"});
    run_main_menu();
    ASSERT_EQ(probes.size(), 3u);
    // The path menu at (9,17) with the main title dimmed beneath.
    EXPECT_NE(probes[1].find("Path Info Menu"), std::string::npos);
    EXPECT_NE(probes[1].find("4...Edit unarchiver paths"), std::string::npos);
    EXPECT_EQ(probes[2], probes[0]);
}

TEST_F(Menus, AClickOnAnItemChoosesItOnlyInTheMenuOnTop) {
    probe_action = [] { probes.push_back(std::to_string(bar_row()) + "|" + rows_above_help_line()); };
    mc.push_click(10, 12);  // "3...Path/archiver info menu"
    keys({KEY_PROBE});
    mc.push_click(8, 10);   // the main menu under the submenu: nothing
    mc.push_click(9, 25);   // the submenu's title row: nothing
    mc.push_click(12, 47);  // the submenu's frame beside its items: nothing
    keys({KEY_PROBE});
    mc.push_click(15, 46);  // "X...Exit to main menu", at the bar's last cell
    mc.push_click(7, 10);   // the main menu's empty row above its items: nothing
    keys({KEY_PROBE});
    mc.push_click(18, 3);  // "X...Exit back to OS/2", at the bar's first cell
    keys({"y"});
    mc.clear_tones();
    run_main_menu();
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_NE(probes[0].find("Path Info Menu"), std::string::npos);
    EXPECT_EQ(probes[1], probes[0]);
    EXPECT_EQ(probes[2].find("Path Info Menu"), std::string::npos);
    EXPECT_EQ(probes[2].substr(0, 3), "10|");  // the bar stays on the item clicked
    EXPECT_EQ(mc.error_beeps(), 1u);           // the exit confirmation's own beep
    EXPECT_EQ(mc.keys_left(), 0u);
}

// What the bottom row says while an item runs.
std::vector<std::string> status_lines;
void note_status_line(editor_session&) {
    std::string t = mcon().row_text(24);
    const auto first = t.find_first_not_of(' '), last = t.find_last_not_of(' ');
    status_lines.push_back(first == std::string::npos ? "" : t.substr(first, last - first + 1));
}

TEST_F(Menus, TheStatusLineNamesTheItemChosenByAHotKeyOrAClick) {
    const menu_item items[] = {
        {"^A...First", 'A', "The first item", note_status_line},
        {"^B...Second", 'B', "The second item", note_status_line},
        {"^C...Third", 'C', "The third item", note_status_line},
        {"^X...Leave", 'X', "Leave this menu", MENU_LEAVE},
    };
    status_lines.clear();
    keys({"b"});
    mc.push_click(4 + 2 + 2, 8);  // the third item's row: two below the title row
    keys({KEY_ENTER, "x"});
    s_menu(session, make_pos(4, 5), 0x1F, 0x17, " Test ", items, 4);
    EXPECT_EQ(status_lines, (std::vector<std::string>{"The second item", "The third item", "The third item"}));
}

struct submenu_case {
    const char* key;
    int row, bottom, right;  // the window's corners: (row, 17) and (bottom, right)
    const char* title;
    const char* first;
};
const submenu_case* submenu_now = nullptr;

TEST_F(Menus, SubmenusOpenWhereTheyBelongWithTheirItems) {
    const submenu_case cases[] = {
        {"1", 7, 13, 48, " BBS Info Menu ", "1...Edit general BBS info"},
        {"3", 9, 17, 47, " Path Info Menu ", "1...Edit general BBS paths"},
        {"5", 11, 17, 43, " File Info Menu ", "1...Edit file boards"},
    };
    probe_action = [] {
        memory_console& m = mcon();
        const submenu_case& k = *submenu_now;
        probes.push_back("probed");
        EXPECT_EQ(m.char_at(k.row, 17), 0xD5);
        EXPECT_EQ(m.char_at(k.bottom, k.right), 0xBE);
        EXPECT_NE(m.text_at(k.row, 18, k.right - 18).find(k.title), std::string::npos);
        EXPECT_EQ(m.text_at(k.row + 2, 19, static_cast<int>(std::strlen(k.first))), k.first);
        EXPECT_EQ(m.text_at(k.bottom - 2, 19, 21), "X...Exit to main menu");
        EXPECT_EQ(m.attr_at(6, 10), color_box2_normal);  // the main menu's title beneath, inactive
    };
    for (const submenu_case& c : cases) {
        SCOPED_TRACE(c.title);
        probes.clear();
        submenu_now = &c;
        keys({c.key, KEY_PROBE, KEY_ESC, "x", "y"});
        run_main_menu();
        EXPECT_EQ(probes.size(), 1u);
    }
}

TEST_F(Menus, ColourChangeClosesEveryMenuAndRedrawsTheMainScreen) {
    // Inside the BBS info submenu a colour change takes place (as the colour screen does).
    probe_action = [this] {
        if (probes.empty()) {
            color_box2_normal = 0x30;
            session.redraw_main_menu = 1;
        } else {
            // The main screen drawn anew in the new colour, the bar back on the first item.
            EXPECT_EQ(mcon().attr_at(1, 5), 0x30);
            EXPECT_EQ(bar_row(), 8);
            EXPECT_EQ(mcon().screen_text().find("BBS Info Menu"), std::string::npos);
            EXPECT_EQ(session.redraw_main_menu, 0);
        }
        probes.push_back("probed");
    };
    keys({KEY_DOWN, "1", KEY_PROBE, "Z", KEY_PROBE, "x", "y"});
    run_main_menu();
    EXPECT_EQ(probes.size(), 2u);
}

TEST_F(Menus, ScreenSaveAndRestoreKeepCellsAndCursor) {
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c)
            scr_put_cells(static_cast<std::uint8_t>('A' + (r + c) % 26), 0x1F, make_pos(r, c), 1);
    cursor_set(make_pos(7, 9));
    cursor_set_type(0x0607, 0);
    std::string before = mc.screen_text();
    saved_screen* s = screen_save(make_pos(2, 3), make_pos(10, 40));
    ASSERT_NE(s, nullptr);
    scr_clear(0x07);
    cursor_set(make_pos(0, 0));
    cursor_shape(0);
    screen_restore(s);
    EXPECT_EQ(mc.text_at(2, 3, 38), before.substr(2 * 81 + 3, 38));
    EXPECT_EQ(mc.text_at(11, 3, 5), "     ");  // outside the rectangle stays cleared
    EXPECT_EQ(mc.cursor_row(), 7);
    EXPECT_EQ(mc.cursor_col(), 9);
    std::uint16_t attr = 0;
    EXPECT_EQ(cursor_get_type(&attr), 0x0607);
}

TEST_F(Menus, ShellRunsTheCommandProcessorWithOnlyItsNameAndRestoresTheScreen) {
    temp_dir d;
    std::string script = d.file("myshell");
    write_file(script, "#!/bin/sh\necho \"$0 $#\" > \"$(dirname \"$0\")/ran\"\n");
    chmod(script.c_str(), 0755);
    setenv("COMSPEC", script.c_str(), 1);
    probe_action = [] { probes.push_back(rows_above_help_line()); };
    keys({KEY_PROBE, "s", KEY_PROBE, "x", "y"});
    run_main_menu();
    EXPECT_EQ(read_file(d.file("ran")), script + " 0\n");
    EXPECT_EQ(mc.suspends, 1);
    EXPECT_EQ(mc.resumes, 1);
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[1], probes[0]);
}

TEST_F(Menus, ShellThatCannotBeStartedSaysSo) {
    setenv("COMSPEC", "/nonexistent/command-processor", 1);
    probe_action = [] { probes.push_back(mcon().row_text(12)); };
    keys({"S", KEY_PROBE, " ", "x", "y"});
    run_main_menu();
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_NE(probes[0].find("Unable to find or run command processor"), std::string::npos) << probes[0];
}

TEST_F(Menus, AMenuWhoseWindowCannotOpenSaysSoAndLeavesNoHelpContext) {
    const menu_item items[] = {{"^One", 'O', "The first", nullptr}, {"^Two", 'T', "The second", MENU_LEAVE}};
    help_context_clear();
    probe_action = [] {
        probes.push_back(mcon().row_text(12));
        probes.push_back(help_context_get() ? help_context_get() : "");
    };
    keys({KEY_PROBE, " "});
    // A corner past the bottom of the screen wraps the row byte: no window.
    s_menu(session, make_pos(254, 10), 0x1E, 0x17, " Menu ", items, 2);
    EXPECT_EQ(mc.keys_left(), 0u);
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_NE(probes[0].find("Unable to open menu window!"), std::string::npos) << probes[0];
    EXPECT_EQ(probes[1], "menus");  // F1 in the error box still names the menu
    EXPECT_STREQ(help_context_get(), "");
}

TEST(CommandProcessor, ComspecThenShellThenCmdExe) {
    struct {
        const char* comspec;
        const char* shell;
        const char* expected;
    } const cases[] = {
        {"/bin/sh", "/bin/bash", "/bin/sh"},
        {nullptr, "/bin/bash", "/bin/bash"},
        {nullptr, nullptr, "CMD.EXE"},
    };
    const char* saved_shell = std::getenv("SHELL");
    std::string keep = saved_shell ? saved_shell : "";
    for (const auto& c : cases) {
        if (c.comspec)
            setenv("COMSPEC", c.comspec, 1);
        else
            unsetenv("COMSPEC");
        if (c.shell)
            setenv("SHELL", c.shell, 1);
        else
            unsetenv("SHELL");
        EXPECT_STREQ(command_processor(), c.expected);
    }
    unsetenv("COMSPEC");
    if (saved_shell)
        setenv("SHELL", keep.c_str(), 1);
    else
        unsetenv("SHELL");
}

TEST(RunAndWait, ReportsExitStatusAndFailureToStart) {
    EXPECT_EQ(run_and_wait("true"), 0);
    EXPECT_EQ(run_and_wait("false"), 1);
    EXPECT_EQ(run_and_wait("/nonexistent/program"), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
