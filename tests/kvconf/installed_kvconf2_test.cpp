// kvconf2 as installed by `cmake --install`, its prefix then moved elsewhere:
// the help file lies in <prefix>/share/korvane, not beside the program and not
// in the data directory, and F1 still shows help.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support.h"
#include "tmux_pane.h"

namespace {

using namespace tmux_harness;

// Installs the build under one prefix, renames that directory, then drives the moved program in a
// terminal pane from its first-run questions through F1 to a normal exit.
TEST(InstalledKvconf2, AMovedInstallFindsItsHelpFile) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    if (std::system("command -v cmake >/dev/null 2>&1") != 0) GTEST_SKIP() << "cmake is not on the path";
    temp_dir dir;
    const std::string installed = dir.file("installed");
    ASSERT_EQ(std::system(("cmake --install " + shell_quote(KV_BINARY_DIR) + " --prefix " + shell_quote(installed) +
                           " >/dev/null")
                              .c_str()),
              0);
    const std::string moved = dir.file("moved");
    std::filesystem::rename(installed, moved);
    // These two checks fix the precondition: with no copy in bin and none in the new data
    // directory, those two places cannot supply the help that F1 shows.
    EXPECT_TRUE(file_exists(moved + "/share/korvane/kvconf.hlp"));
    EXPECT_FALSE(file_exists(moved + "/bin/kvconf.hlp"));

    const std::string data = dir.file("bbs");
    std::filesystem::create_directories(data);
    const std::string status = dir.file("status");
    tmux_pane pane;
    // The shell writes kvconf2's exit code to the status file once it ends, and the sleep keeps
    // the pane open so its last screen can still be read.
    ASSERT_TRUE(pane.start("cd " + shell_quote(data) +
                           " && env TERM=xterm-256color KORVANE_QUIET=1 KORVANE=" + shell_quote(data + "/") + " " +
                           shell_quote(moved + "/bin/kvconf2") + "; echo $? > " + shell_quote(status) + "; sleep 30"));
    std::string shown;
    // The data directory starts empty, so each file is asked for, in this order; waiting for each
    // question keeps a "y" from being typed ahead of it.
    for (const char* n : {"config.bbs", "events.bbs", "userlist.bbs", "msgarea.bbs", "filearea.bbs"}) {
        ASSERT_TRUE(pane.wait_for(std::string(n) + "\".\nMay I create it?", shown)) << shown;
        pane.keys("y");
    }
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;
    pane.keys("F1");
    ASSERT_TRUE(pane.wait_for("The Menus", shown)) << shown;
    pane.keys("Escape");
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;  // not under the help window any more
    pane.keys("x");
    ASSERT_TRUE(pane.wait_for("Are you SURE that you want to exit this program?", shown)) << shown;
    pane.keys("y");
    ASSERT_TRUE(wait_for_file(status)) << pane.screen();
    EXPECT_EQ(read_file(status), "0\n");
    // Leaving the full-screen display brings back the start-up messages, so the next check
    // searches the text where a missing help file would have been reported.
    ASSERT_TRUE(pane.wait_for("Reading configuration information....", shown)) << shown;
    EXPECT_EQ(shown.find("No help file available"), std::string::npos) << shown;
}

}  // namespace
