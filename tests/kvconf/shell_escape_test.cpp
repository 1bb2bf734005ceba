// The shell escape of the real kvconf2 on a terminal (a tmux pane): the shell
// owns the terminal even when the editor's standard error goes to a file, and
// exit brings the main menu back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bbsdata/records.h"
#include "record_builders.h"
#include "test_support.h"
#include "tmux_pane.h"

namespace {

using namespace tmux_harness;

TEST(ShellEscape, TheShellWritesToTheTerminalWhenStandardErrorIsRedirected) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    tmux_pane pane;
    const std::string status = dir.file("status");
    // The data files exist, so no start-up question goes to the redirected standard error.
    write_data_files(dir);
    ASSERT_TRUE(
        pane.start(kvconf2_command(dir.path(), status, "COMSPEC=/bin/sh", " 2>" + shell_quote(dir.file("stderr")))));
    std::string shown;
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;

    pane.keys("s");
    ASSERT_TRUE(pane.wait_for("Type exit to return to the program.", shown)) << shown;
    pane.keys("-l " + shell_quote("echo shell-stderr-$((6*7)) >&2"));
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("shell-stderr-42", shown)) << shown;
    pane.keys("-l exit");
    pane.keys("Enter");
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;

    // Nothing was changed: the exit asks no save question.
    pane.keys("x");
    ASSERT_TRUE(pane.wait_for("Are you SURE", shown)) << shown;
    pane.keys("y");
    ASSERT_TRUE(wait_for_file(status)) << pane.screen();
    EXPECT_EQ(read_file(status), "0\n");
    EXPECT_EQ(read_file(dir.file("stderr")).find("shell-stderr"), std::string::npos);
}

}  // namespace
