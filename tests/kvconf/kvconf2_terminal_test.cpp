// The real kvconf2 on a terminal (a tmux pane of 80x25): the start-up questions
// answered with single keys, the help file found beside the program, a field
// changed on a screen, the exit, the save, and config.bbs on disk; the same save
// by the sysop's account on the BBS's files; letters typed in a UTF-8 terminal,
// stored as PC characters. And without any terminal: a fatal error before a
// single file is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bbsdata/records.h"
#include "record_builders.h"
#include "test_support.h"
#include "tmux_pane.h"

namespace {

using namespace tmux_harness;

TEST(Kvconf2OnATerminal, FirstRunQuestionsEditSaveAndTheFileOnDisk) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    tmux_pane pane;
    const std::string status = dir.file("status");
    ASSERT_TRUE(pane.start(kvconf2_command(dir.path(), status)));
    std::string shown;
    const char* names[] = {"config.bbs", "events.bbs", "userlist.bbs", "msgarea.bbs", "filearea.bbs"};
    for (const char* n : names) {
        ASSERT_TRUE(pane.wait_for(std::string(n) + "\".\nMay I create it?", shown)) << shown;
        pane.keys("y");
    }
    ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;
    // kvconf.hlp is not in the data directory, but it lies beside the program.
    EXPECT_EQ(shown.find("No help file available"), std::string::npos);

    // The general BBS information: the BBS's name is the first field.
    ASSERT_TRUE(change_bbs_name(pane, "Harbour Lights BBS"));
    ASSERT_TRUE(exit_to_save_question(pane));
    pane.keys("y");
    ASSERT_TRUE(wait_for_file(status)) << pane.screen();
    EXPECT_EQ(read_file(status), "0\n");

    std::string cfg = read_file(dir.file("config.bbs"));
    ASSERT_EQ(cfg.size(), 2043u);
    EXPECT_EQ(cfg.substr(bbs_config::bbs_name.off, 19), std::string("Harbour Lights BBS\0", 19));
    EXPECT_EQ(read_file(dir.file("kvconf.cfg")).size(), 16u);
    // The terminal is given back: the normal screen shows the console phase, each question answered once.
    ASSERT_TRUE(pane.wait_for("Reading configuration information....", shown)) << shown;
    for (const char* n : names)
        EXPECT_NE(shown.find(std::string(n) + "\".\nMay I create it? Yes\n"), std::string::npos) << n << shown;
}

TEST(Kvconf2OnATerminal, LettersTypedInAUtf8TerminalAreStoredAsPcCharacters) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    const std::string keep = std::setlocale(LC_CTYPE, nullptr);
    const bool have_utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    std::setlocale(LC_CTYPE, keep.c_str());
    if (!have_utf8) GTEST_SKIP() << "the C.UTF-8 locale is not installed";
    temp_dir dir;
    tmux_pane pane;
    const std::string status = dir.file("status");
    write_data_files(dir);
    ASSERT_TRUE(pane.start(kvconf2_command(dir.path(), status, "KORVANE_QUIET=1 LC_ALL=C.UTF-8")));
    ASSERT_TRUE(pane_shows(pane, "M a i n   M e n u"));
    // e acute and u umlaut; the euro sign, which the PC set lacks, is refused.
    ASSERT_TRUE(change_bbs_name(pane, "Caf\xc3\xa9 M\xc3\xbcller \xe2\x82\xac"));
    ASSERT_TRUE(exit_to_save_question(pane));
    pane.keys("y");
    ASSERT_TRUE(wait_for_file(status)) << pane.screen();
    EXPECT_EQ(read_file(status), "0\n");
    const std::string cfg = read_file(dir.file("config.bbs"));
    ASSERT_EQ(cfg.size(), bbs_config::record_size);
    EXPECT_EQ(cfg.substr(bbs_config::bbs_name.off, 12), std::string("Caf\x82 M\x81ller\0", 12));
}

TEST(Kvconf2OnATerminal, WithoutATerminalItStopsBeforeTouchingAnyFile) {
    const char* setsid = "/usr/bin/setsid";
    if (access(setsid, X_OK) != 0) GTEST_SKIP() << "setsid is not installed";
    temp_dir dir;
    run_result r = run_program(setsid, {"-w", KV_KVCONF2_EXE}, {"KORVANE=" + dir.path() + "/"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Fatal Error: No terminal to run on"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("KVCONF2 (v 1.00 of ", 0), 0u) << r.err;
    EXPECT_FALSE(file_exists(dir.file("kvconf.cfg")));
    EXPECT_FALSE(file_exists(dir.file("config.bbs")));
}

// The BBS runs as its own account (uid 1000, group 1000) and keeps its data in a
// directory the sysop may not write into; the sysop (uid 1001, in group 1000)
// edits and saves. Every file keeps its owner, group, mode and inode.
TEST(Kvconf2OnATerminal, TheSysopsSaveKeepsTheBBSsFilesAsTheyWere) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    if (geteuid() != 0) GTEST_SKIP() << "not root: cannot give the files to another account";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not available";
    program_for_account kvconf2(KV_KVCONF2_EXE);
    if (kvconf2.path().empty()) GTEST_SKIP() << kvconf2.why_not();
    temp_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string data = dir.file("bbs");
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    const char* names[] = {"config.bbs", "events.bbs", "userlist.bbs", "msgarea.bbs", "filearea.bbs"};
    {
        // The first run, as root, creates the files.
        tmux_pane pane;
        const std::string status = dir.file("status1");
        ASSERT_TRUE(pane.start(kvconf2_command(data, status)));
        std::string shown;
        for (const char* n : names) {
            ASSERT_TRUE(pane.wait_for(std::string(n) + "\".\nMay I create it?", shown)) << shown;
            pane.keys("y");
        }
        ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;
        pane.keys("x");
        ASSERT_TRUE(pane.wait_for("Are you SURE", shown)) << shown;
        pane.keys("y");
        ASSERT_TRUE(wait_for_file(status)) << pane.screen();
    }
    std::vector<std::string> files(std::begin(names), std::end(names));
    files.push_back("kvconf.cfg");
    const struct {
        const char* who;
        const char* ids;   // setpriv's
        mode_t dir_mode;   // the data directory's
        mode_t file_mode;  // the BBS's files'
        const char* name;  // the BBS name saved
    } sysops[] = {
        // In the BBS's group as the primary one; a directory it may not write into.
        {"sysop in the bbs's group", "--reuid=1001 --regid=1000 --clear-groups", 0555, 0664, "Harbour Lights BBS"},
        // Its own primary group, the BBS's besides; a directory of the BBS's group: a new file would be the
        // sysop's, in the sysop's group.
        {"sysop with its own group", "--reuid=1001 --regid=1001 --groups=1000", 0770, 0660, "Second Harbour BBS"},
    };
    for (const auto& s : sysops) {
        SCOPED_TRACE(s.who);
        ASSERT_EQ(chmod(data.c_str(), 0755), 0);
        std::vector<ino_t> inodes;
        for (const std::string& n : files) {
            const std::string p = data + "/" + n;
            ASSERT_EQ(chown(p.c_str(), 1000, 1000), 0);
            ASSERT_EQ(chmod(p.c_str(), s.file_mode), 0);
            struct stat st {};
            ASSERT_EQ(stat(p.c_str(), &st), 0);
            inodes.push_back(st.st_ino);
        }
        ASSERT_EQ(chown(data.c_str(), 1000, 1000), 0);
        ASSERT_EQ(chmod(data.c_str(), s.dir_mode), 0);

        tmux_pane pane;
        const std::string status = dir.file(std::string("status-") + s.name);
        ASSERT_TRUE(pane.start("cd " + shell_quote(data) + " && setpriv " + s.ids +
                               " -- env TERM=xterm-256color KORVANE_QUIET=1 KORVANE=" + shell_quote(data + "/") + " " +
                               shell_quote(kvconf2.path()) + "; echo $? > " + shell_quote(status) + "; sleep 30"));
        std::string shown;
        ASSERT_TRUE(pane.wait_for("M a i n   M e n u", shown)) << shown;
        ASSERT_TRUE(change_bbs_name(pane, s.name));
        ASSERT_TRUE(exit_to_save_question(pane));
        pane.keys("y");
        ASSERT_TRUE(wait_for_file(status)) << pane.screen();
        EXPECT_EQ(read_file(status), "0\n") << pane.screen();

        const std::string cfg = read_file(data + "/config.bbs");
        ASSERT_EQ(cfg.size(), 2043u);
        const std::string name = std::string(s.name) + '\0';
        EXPECT_EQ(cfg.substr(bbs_config::bbs_name.off, name.size()), name);
        for (std::size_t i = 0; i < files.size(); ++i) {
            struct stat st {};
            ASSERT_EQ(stat((data + "/" + files[i]).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 1000u) << files[i];
            EXPECT_EQ(st.st_gid, 1000u) << files[i];
            EXPECT_EQ(st.st_mode & 07777, s.file_mode) << files[i];
            EXPECT_EQ(st.st_ino, inodes[i]) << files[i];
        }
        // Nothing left beside them.
        ASSERT_EQ(chmod(data.c_str(), 0755), 0);
        for (const auto& e : std::filesystem::directory_iterator(data))
            EXPECT_EQ(e.path().filename().string().find(".kvnew-"), std::string::npos) << e.path();
    }
    ASSERT_EQ(chmod(data.c_str(), 0755), 0);
}

}  // namespace
