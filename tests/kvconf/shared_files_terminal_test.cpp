// The real kvconf2 on a terminal while the BBS stand-in holds a user's
// record: the wait is shown on the screen, Esc gives up, nothing is written.
#include <gtest/gtest.h>

#include <string>

#include "bbs_standin.h"
#include "bbsdata/records.h"
#include "record_builders.h"
#include "test_support.h"
#include "tmux_pane.h"

namespace {

using namespace tmux_harness;

TEST(SharedFilesOnATerminal, TheWaitForAHeldRecordIsShownAndEscGivesUp) {
    // The shell's exit status is non-zero when tmux can't be found, so such a machine skips the
    // test instead of failing it.
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    write_data_files(dir);
    user_rec u;
    u.set(user_rec::user_name, "Ann Caller");
    u.set(user_rec::city, "Springfield");
    // Kept in memory so the file can be compared with it byte for byte at the end.
    const std::string users = bytes_of_record(u);
    write_file(dir.file("userlist.bbs"), users);
    held_lock bbs(dir.file("userlist.bbs"), 60000, 0, 256);
    // The lock must be in place before the editor starts, or the store below would simply succeed
    // and no wait would appear.
    ASSERT_TRUE(bbs.holding());

    tmux_pane pane;
    const std::string status = dir.file("status");
    ASSERT_TRUE(pane.start(kvconf2_command(dir.path(), status, "KORVANE_QUIET=1 KORVANE_LOCK_WAIT=60")));
    std::string shown;
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;
    pane.keys("8");
    ASSERT_TRUE(pane.wait_for("Ann Caller", shown)) << shown;
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("Edit Userlist Entry #1", shown)) << shown;
    pane.keys("Tab Tab Tab M-c");
    // With -l tmux sends the text literally instead of looking it up as key names, so Enter and
    // C-End need a call of their own.
    pane.keys("-l " + shell_quote("shelbyville"));
    pane.keys("Enter C-End");
    // The editor runs on its own in the pane, so each step waits for its screen before the next
    // key is sent.
    ASSERT_TRUE(pane.wait_for("Waiting for userlist.bbs held by another program", shown)) << shown;
    EXPECT_NE(shown.find("Press Esc to give up"), std::string::npos) << shown;
    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("Not stored: userlist.bbs is in use by another program!", shown)) << shown;
    pane.keys("Space");
    // Back in the form with the change; Esc leaves it.
    ASSERT_TRUE(pane.wait_for("City: Shelbyville", shown)) << shown;
    pane.keys("Escape");
    // The form last showed Shelbyville, so the old city coming back means the unsaved change was
    // dropped.
    ASSERT_TRUE(pane.wait_for("Springfield", shown)) << shown;
    EXPECT_EQ(read_file(dir.file("userlist.bbs")), users);
    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;
    pane.keys("x");
    ASSERT_TRUE(pane.wait_for("Are you SURE that you want to exit this program?", shown)) << shown;
    pane.keys("y");
    ASSERT_TRUE(wait_for_file(status)) << pane.screen();
    EXPECT_EQ(read_file(status), "0\n");
}

}  // namespace
