// The board checks at start-up: their count on the main screen, their list
// (P), and Enter on a problem going to the screen and record to mend it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_run_fixture.h"
#include "kvconf/problem_list.h"
#include "record_builders.h"
#include "screen_fixture.h"

namespace {

memory_console* live = nullptr;
std::vector<std::string> shots;
std::vector<std::uint8_t> bar_row_attrs;  // column 10 of rows 4 and 5, per shot
std::uint16_t take_shot(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
    shots.push_back(live->screen_text());
    bar_row_attrs.push_back(live->attr_at(4, 10));
    bar_row_attrs.push_back(live->attr_at(5, 10));
    return 0;
}

struct ProblemList : editor_run_fixture {
    void SetUp() override {
        editor_run_fixture::SetUp();
        live = &mc;
        shots.clear();
        bar_row_attrs.clear();
        hotkey_set(KEY_SNAPSHOT, take_shot);
        // The data directory as drive M:, paths as the screens take them.
        setenv("KORVANE_DRIVE_M", dir.path().c_str(), 1);
        bbs_config cfg = make_config();
        cfg.set(bbs_config::menu_path, "M:\\");  // a menu directory without menus
        write_data_files(dir, cfg);
        // Planted: area number 3 twice; file area 5 without a download path.
        write_file(dir.file("msgarea.bbs"),
                   records_of(std::vector<msg_area>{make_msg_area(3, "General"), make_msg_area(3, "Again")}));
        file_area five = make_file_area(5, "Pathless");
        five.set(file_area::list_path, "M:\\");
        write_file(dir.file("filearea.bbs"), records_of(std::vector<file_area>{five}));
        write_file(dir.file("filelist.bbs"), "");
    }
    void TearDown() override {
        editor_run_fixture::TearDown();
        unsetenv("KORVANE_DRIVE_M");
        live = nullptr;
    }
    static bool shown(std::size_t i, const std::string& text) {
        return i < shots.size() && shots[i].find(text) != std::string::npos;
    }
};

TEST_F(ProblemList, TheMainScreenCountsTheProblemsPListsThemAndEnterGoesToTheRecord) {
    // Main menu; P; Enter on the first problem: the message areas with the bar
    // on the second; Esc back to the list; Down, Enter: the file area; back, out.
    keys({KEY_SNAPSHOT, "p", KEY_SNAPSHOT, KEY_ENTER, KEY_SNAPSHOT, KEY_ESC, KEY_DOWN, KEY_ENTER, KEY_SNAPSHOT, KEY_ESC,
          KEY_ESC, "x", "y"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(mc.keys_left(), 0u);
    ASSERT_EQ(shots.size(), 4u);
    EXPECT_TRUE(shown(0, "[ 2 problems found: P shows them ]")) << shots[0];
    EXPECT_TRUE(shown(1, "Problems Found on the Board")) << shots[1];
    EXPECT_TRUE(shown(1, "msgarea.bbs: area 3 (record 2): area_number: also the number of record 1")) << shots[1];
    EXPECT_TRUE(shown(1, "filearea.bbs: area 5 (record 1): path: empty")) << shots[1];
    EXPECT_TRUE(shown(2, "Select Message Area for Editing")) << shots[2];
    EXPECT_NE(bar_row_attrs[2 * 2 + 1], bar_row_attrs[2 * 2]) << "the bar is on the second area";
    EXPECT_TRUE(shown(3, "Select File Area for Editing")) << shots[3];
}

TEST_F(ProblemList, ABoardWithoutProblemsSaysNothingOnTheMainScreen) {
    write_file(dir.file("msgarea.bbs"), records_of(std::vector<msg_area>{make_msg_area(3, "General")}));
    write_file(dir.file("filearea.bbs"), "");
    keys({KEY_SNAPSHOT, "x", "y"});
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_FALSE(shown(0, "problem")) << shots[0];
}

}  // namespace
