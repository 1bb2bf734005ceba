// The editor's session: each holds its own state, whatever another session in
// the same process did, and closes its files when it goes.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kvconf/editor_session.h"
#include "kvconf/record_editors.h"
#include "kvconf/screens.h"
#include "platform/bbs_path.h"
#include "platform/file_io.h"
#include "record_fixture.h"

namespace {

// Runs two editor sessions in one process to show that neither leaks state into the other, and
// that a session closes its descriptors when it is destroyed. The fixture gives both sessions the
// same directory, default settings and file area, with drive E: mapped through an environment
// variable to a folder holding a two-entry listing. Keys are scripted before a screen runs, and
// the checks then read the snapshots and both sessions.
struct TwoSessions : record_fixture {
    editor_session other;
    file_area area = make_file_area(3, "Games", "E:\\FILES");

    void SetUp() override {
        record_fixture::SetUp();
        std::filesystem::create_directories(dir.path() + "/e/FILES");
        setenv("KORVANE_DRIVE_E", (dir.path() + "/e").c_str(), 1);
        dir_cache_flush();
        write_file(dir.path() + "/e/FILES/filelist.bbs",
                   records_of<file_entry>({make_entry("GAME1.ZIP"), make_entry("GAME2.ZIP")}));
        for (editor_session* s : {&session, &other}) {
            std::snprintf(s->bbs_path, sizeof s->bbs_path, "%s/", dir.path().c_str());
            config_set_defaults(s->config);
            s->file_area_list.append(area);
        }
    }
    void TearDown() override {
        unsetenv("KORVANE_DRIVE_E");
        dir_cache_flush();
        record_fixture::TearDown();
    }
};

// The listing editor keeps its pattern for the whole run: the run's own, not
// another session's; what one session stores leaves the other as it was.
TEST_F(TwoSessions, EachKeepsItsOwnPatternsAndChanges) {
    script({KEY_F5, "game", KEY_ENTER, KEY_ESC});
    listing_editor(session, area);
    // F6 searches again with the stored pattern. A pattern shared between the sessions would be
    // found here and no message would appear; the blank then dismisses the message.
    script({KEY_F6, KEY_SNAPSHOT, " ", KEY_ESC});
    listing_editor(other, area);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "No previous pattern established for searching!"));
    EXPECT_STREQ(session.entry_pattern, "GAME");
    EXPECT_STREQ(other.entry_pattern, "");

    script({KEY_ENTER, "12", KEY_ENTER, "general chat", KEY_ENTER, KEY_CTRL_END, KEY_ESC});
    msg_area_list_screen(other);
    expect_script_used();
    EXPECT_EQ(other.msg_area_list.count(), 1u);
    EXPECT_EQ(other.session_changed, 1);
    EXPECT_EQ(other.msgarea_file.added.size(), 1u);
    // The first session must show none of the three traces the new area left in the other: the
    // list entry, the change mark and the added record.
    EXPECT_EQ(session.msg_area_list.count(), 0u);
    EXPECT_EQ(session.session_changed, 0);
    EXPECT_TRUE(session.msgarea_file.added.empty());
}

TEST(SessionFiles, CloseWhenTheSessionGoes) {
    temp_dir dir;
    std::vector<int> fds;
    {
        editor_session s;
        for (editor_file* f :
             {&s.config_file, &s.events_file, &s.userlist_file, &s.msgarea_file, &s.filearea_file, &s.color_file}) {
            const std::string path = dir.file(std::to_string(fds.size()));
            write_file(path, "");
            f->fd.reset(::open(path.c_str(), O_RDWR));
            ASSERT_GE(f->fd.get(), 0);
            fds.push_back(f->fd.get());
        }
    }
    // Nothing may open a file between the end of the session's scope and this loop, since the
    // system could hand out the same descriptor number again.
    for (int fd : fds) {
        // Cleared so that an EBADF left by the descriptor before cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "descriptor " << fd << " still open";
        EXPECT_EQ(errno, EBADF);
    }
}

}  // namespace
