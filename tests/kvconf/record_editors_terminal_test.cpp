// The real kvconf2 on a terminal: a message board and a user added through
// the record editors, and the files on disk afterwards (msgarea.bbs by the
// exit save, userlist.bbs at once) and in the journal.
#include <gtest/gtest.h>

#include <string>

#include "bbsdata/records.h"
#include "record_builders.h"
#include "test_support.h"
#include "tmux_pane.h"

namespace {

using namespace tmux_harness;

TEST(RecordEditorsOnATerminal, AMessageBoardAndAUserReachTheirFiles) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    bbs_config cfg = make_config();
    cfg.set(bbs_config::new_user_priv, 12);
    write_data_files(dir, cfg);

    tmux_pane pane;
    const std::string status = dir.file("status");
    ASSERT_TRUE(pane.start(kvconf2_command(dir.path(), status)));
    std::string shown;
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;

    pane.keys("4");
    ASSERT_TRUE(pane.wait_for("< Add a new message area >", shown)) << shown;
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("Edit Message Board Entry #1 [New]", shown)) << shown;
    pane.keys("-l 12");
    pane.keys("Enter");
    pane.keys("-l " + shell_quote("fidonet chat"));
    pane.keys("Enter");
    pane.keys("C-End");
    ASSERT_TRUE(pane.wait_for("Fidonet Chat", shown)) << shown;
    ASSERT_TRUE(pane.wait_for("< Add a new message area >", shown)) << shown;
    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;

    pane.keys("8");
    ASSERT_TRUE(pane.wait_for("< Add a new user >", shown)) << shown;
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("Edit Userlist Entry #1 [New]", shown)) << shown;
    pane.keys("-l " + shell_quote("jane doe"));
    pane.keys("Enter");
    pane.keys("C-End");
    // The list, not the form: the store is made once the form is left.
    ASSERT_TRUE(pane.wait_for("1 │ Jane Doe", shown)) << shown;
    // Written at once, before any save question.
    std::string users = read_file(dir.file("userlist.bbs"));
    ASSERT_EQ(users.size(), 256u);
    EXPECT_EQ(users.substr(0, 9), std::string("Jane Doe\0", 9));
    EXPECT_EQ(static_cast<unsigned char>(users[212]), 12u);
    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;
    EXPECT_EQ(read_file(dir.file("msgarea.bbs")), "");  // areas wait for the exit save

    ASSERT_TRUE(exit_to_save_question(pane));
    pane.keys("y");
    ASSERT_TRUE(wait_for_file(status)) << pane.screen();
    EXPECT_EQ(read_file(status), "0\n");

    const std::string areas = read_file(dir.file("msgarea.bbs"));
    ASSERT_EQ(areas.size(), 119u);
    EXPECT_EQ(static_cast<unsigned char>(areas[0]), 12u);
    EXPECT_EQ(areas.substr(2, 13), std::string("Fidonet Chat\0", 13));
    EXPECT_EQ(static_cast<unsigned char>(areas[43]), 0x19u);
    EXPECT_EQ(read_file(dir.file("userlist.bbs")), users);

    // Both writes are in the journal as the editor's: the user added at once, the areas at exit.
    run_result log = run_program(KV_KVCFG_EXE, {"log"}, {"KORVANE=" + dir.path() + "/"});
    ASSERT_EQ(log.status, 0) << log.err;
    const std::size_t areas_line = log.out.find("kvconf2  "), user_line = log.out.find("kvconf2  ", areas_line + 1);
    ASSERT_NE(user_line, std::string::npos) << log.out;
    EXPECT_NE(log.out.find("msgarea[12] added", areas_line), std::string::npos) << log.out;
    EXPECT_NE(log.out.find("userlist[1] added", user_line), std::string::npos) << log.out;
}

}  // namespace
