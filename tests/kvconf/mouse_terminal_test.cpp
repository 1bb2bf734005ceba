// The mouse in the real kvconf2 on a terminal (a tmux pane): reports are asked
// for only while the editor owns the screen (not during the start-up
// questions, not while the shell escape runs, not after the exit), a click
// chooses menu items or answers a question, KORVANE_MOUSE=0 never asks, nor
// does GNU screen get asked unless KORVANE_MOUSE=1, and clicks on the notice
// for a too small terminal do nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "bbsdata/records.h"
#include "record_builders.h"
#include "test_support.h"
#include "tmux_pane.h"

namespace {

using namespace tmux_harness;

// The pane's mouse modes: click reports (1000) and their SGR form (1006).
const char* const modes = "#{mouse_standard_flag}#{mouse_sgr_flag}";

bool wait_modes(tmux_pane& pane, const std::string& want) {
    for (int i = 0; i < 200; ++i) {
        if (pane.format(modes) == want) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A left click as a terminal reports it in the SGR form: press and release, 1-based.
std::string click(int row, int col) {
    const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

TEST(MouseOnATerminal, ReportsWhileTheEditorOwnsTheScreenAndClicksChooseItems) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    tmux_pane pane;
    const std::string status = dir.file("status");
    // No events.bbs: the start-up asks on the normal screen first.
    write_data_files(dir);
    std::remove(dir.file("events.bbs").c_str());
    ASSERT_TRUE(pane.start(kvconf2_command(dir.path(), status, "KORVANE_QUIET=1 COMSPEC=/bin/sh")));
    std::string shown;
    ASSERT_TRUE(pane.wait_for("May I create it?", shown)) << shown;
    EXPECT_EQ(pane.format(modes), "00");
    pane.keys("y");
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;
    EXPECT_TRUE(wait_modes(pane, "11")) << pane.format(modes);

    pane.bytes(click(10, 12));  // "3...Path/archiver info menu"
    ASSERT_TRUE(pane.wait_for("Path Info Menu", shown)) << shown;
    pane.bytes(click(15, 20));  // "X...Exit to main menu"
    ASSERT_TRUE(pane.wait_for("Go to a submenu to edit BBS paths", shown)) << shown;
    EXPECT_EQ(shown.find("Path Info Menu"), std::string::npos) << shown;

    // The shell escape hands over a terminal without mouse reports. The
    // release comes apart from the press, after the editor has acted on it:
    // the shell must not read it as typed text.
    const std::string s_click = click(17, 12);  // "S...Shell to OS/2"
    const std::size_t release_at = s_click.find('M') + 1;
    pane.bytes(s_click.substr(0, release_at));
    pane.bytes(s_click.substr(release_at));
    ASSERT_TRUE(pane.wait_for("Type exit to return to the program.", shown)) << shown;
    EXPECT_TRUE(wait_modes(pane, "00")) << pane.format(modes);
    pane.keys("-l " + shell_quote("echo typed-$((6*7))"));
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("typed-42", shown)) << shown;
    EXPECT_EQ(shown.find("not found"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("0;13;18"), std::string::npos) << shown;
    pane.keys("-l exit");
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;
    EXPECT_TRUE(wait_modes(pane, "11")) << pane.format(modes);

    pane.keys("x");  // keys as ever
    ASSERT_TRUE(pane.wait_for("Are you SURE", shown)) << shown;
    pane.keys("y");
    ASSERT_TRUE(wait_for_file(status)) << pane.screen();
    EXPECT_EQ(read_file(status), "0\n");
    EXPECT_EQ(pane.format(modes), "00");
}

TEST(MouseOnATerminal, AClickOnTheYOfTheSaveQuestionSaves) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    tmux_pane pane;
    const std::string status = dir.file("status");
    write_data_files(dir);
    ASSERT_TRUE(pane.start(kvconf2_command(dir.path(), status)));
    std::string shown;
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;
    ASSERT_TRUE(change_bbs_name(pane, "Clicked Harbour"));
    ASSERT_TRUE(exit_to_save_question(pane));
    const std::string question = "Do you want to save the changes made during this session? (Y/N) ";
    // On the review's row 1, centred over columns 1 to 78: its Y one column after the bracket.
    const int col = 1 + 39 - static_cast<int>(question.size()) / 2;
    pane.bytes(click(1, col + static_cast<int>(question.find("(Y/N)")) + 1));
    ASSERT_TRUE(wait_for_file(status)) << pane.screen();
    EXPECT_EQ(read_file(status), "0\n");
    const std::string cfg = read_file(dir.file("config.bbs"));
    ASSERT_EQ(cfg.size(), bbs_config::record_size);
    EXPECT_EQ(cfg.substr(bbs_config::bbs_name.off, 16), std::string("Clicked Harbour\0", 16));
}

TEST(MouseOnATerminal, KorvaneMouse0NeverAsksForReports) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    tmux_pane pane;
    const std::string status = dir.file("status");
    write_data_files(dir);
    ASSERT_TRUE(pane.start(kvconf2_command(dir.path(), status, "KORVANE_QUIET=1 KORVANE_MOUSE=0")));
    std::string shown;
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(pane.format(modes), "00");
    pane.keys("x");
    ASSERT_TRUE(pane.wait_for("Are you SURE", shown)) << shown;
    pane.keys("y");
    ASSERT_TRUE(wait_for_file(status)) << pane.screen();
    EXPECT_EQ(read_file(status), "0\n");
}

// GNU screen (STY set, outside tmux) holds back a lone Esc once mouse reports
// are asked for: there the editor asks only when KORVANE_MOUSE=1 says so.
TEST(MouseOnATerminal, UnderGnuScreenOnlyKorvaneMouse1AsksForReports) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    struct {
        const char* env;
        const char* modes;
    } cases[] = {
        {"KORVANE_QUIET=1 TMUX= STY=4242.pts-1.host", "00"},
        {"KORVANE_QUIET=1 TMUX= STY=4242.pts-1.host KORVANE_MOUSE=1", "11"},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        tmux_pane pane;
        const std::string status = dir.file("status");
        write_data_files(dir);
        ASSERT_TRUE(pane.start(kvconf2_command(dir.path(), status, c.env)));
        ASSERT_TRUE(pane_shows(pane, "M a i n   M e n u")) << c.env;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(wait_modes(pane, c.modes)) << c.env << ": " << pane.format(modes);
        pane.keys("x");
        ASSERT_TRUE(pane_shows(pane, "Are you SURE"));
        pane.keys("y");
        ASSERT_TRUE(wait_for_file(status)) << pane.screen();
        EXPECT_EQ(read_file(status), "0\n");
    }
}

TEST(MouseOnATerminal, ClicksOnTheNoticeForASmallTerminalDoNothing) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    tmux_pane pane;
    const std::string status = dir.file("status");
    write_data_files(dir);
    ASSERT_TRUE(pane.start(kvconf2_command(dir.path(), status)));
    ASSERT_TRUE(pane_shows(pane, "M a i n   M e n u"));
    pane.resize(70, 20);
    ASSERT_TRUE(pane_shows(pane, "please enlarge it"));
    const std::string users = click(15, 12);  // where "8...Edit userlist info" is when the menu shows
    pane.bytes(users + users);                // a double click
    pane.bytes("\x1b[<64;12;16M");            // and a wheel step
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pane.resize(80, 25);
    ASSERT_TRUE(pane_shows(pane, "Go to a submenu to edit general and miscellaneous BBS information"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string shown = pane.screen();
    EXPECT_NE(shown.find("Go to a submenu to edit general and miscellaneous BBS information"), std::string::npos)
        << shown;
    pane.keys("x");
    ASSERT_TRUE(pane_shows(pane, "Are you SURE"));
    pane.keys("y");
    ASSERT_TRUE(wait_for_file(status)) << pane.screen();
    EXPECT_EQ(read_file(status), "0\n");
}

// A text pasted into a (Y/N) question: the keys it cannot take go at once, so
// the question answers the key after the paste straight away.
TEST(MouseOnATerminal, APasteIntoAYesNoQuestionDoesNotStallTheEditor) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    tmux_pane pane;
    const std::string status = dir.file("status");
    write_data_files(dir);
    ASSERT_TRUE(pane.start(kvconf2_command(dir.path(), status)));
    ASSERT_TRUE(pane_shows(pane, "M a i n   M e n u"));
    pane.keys("x");
    ASSERT_TRUE(pane_shows(pane, "Are you SURE"));
    std::string pasted;
    for (int i = 0; i < 1000; ++i) pasted += "lorem ipsum dolor "[i % 18];
    pane.keys("-l " + shell_quote(pasted));
    pane.keys("n");
    ASSERT_TRUE(pane_shows(pane, "Go to a submenu to edit general and miscellaneous BBS information"));
    pane.keys("x");
    ASSERT_TRUE(pane_shows(pane, "Are you SURE"));
    pane.keys("y");
    ASSERT_TRUE(wait_for_file(status)) << pane.screen();
    EXPECT_EQ(read_file(status), "0\n");
}

}  // namespace
