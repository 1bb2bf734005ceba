// Whole editor sessions: areas and events marked deleted in the record
// editors stay until the exit save, which leaves them out of the files.
#include <gtest/gtest.h>

#include <string>

#include "editor_run_fixture.h"
#include "record_builders.h"

namespace {

using RecordSession = editor_run_fixture;

TEST_F(RecordSession, DeletedRecordsLeaveTheFilesOnlyWithTheExitSave) {
    write_file(dir.file("config.bbs"), bytes_of_record(make_config()));
    // Stored out of number order on purpose: the script's Enter on the first row opens area 1, the
    // second record here, so the row picked follows the area number and not the file position.
    write_file(dir.file("msgarea.bbs"),
               records_of<msg_area>({make_msg_area(2, "Two"), make_msg_area(1, "One"), make_msg_area(3, "Three")}));
    // Here too file and list order differ: area 7 is the first record but the second row, hence
    // the one Down in the script.
    write_file(dir.file("filearea.bbs"),
               records_of<file_area>({make_file_area(7, "Seven"), make_file_area(3, "Three")}));
    write_file(dir.file("events.bbs"), records_of<event_rec>({make_event("First"), make_event("Second")}));
    write_file(dir.file("userlist.bbs"), "");
    // In each form Shift-Tab steps back from the first field to the deletion mark and "y" sets it.
    // Ctrl-End stores an area; for the event, PgDn to "Second" takes its place. The last "x", "y",
    // "y" leave the program and accept the save.
    keys({"4",          KEY_ENTER,     KEY_SHIFT_TAB,
          "y",          KEY_CTRL_END,  KEY_ESC,  // area 1
          "5",          "1",           KEY_DOWN,
          KEY_ENTER,    KEY_SHIFT_TAB, "y",
          KEY_CTRL_END, KEY_ESC,       "x",  // area 7
          "6",          KEY_SHIFT_TAB, "y",
          KEY_PGDN,     KEY_ESC,  // "First"
          "x",          "y",           "y"});
    EXPECT_EQ(run(), 0);
    // A key left over would mean the session ended before the script did.
    EXPECT_EQ(mc.keys_left(), 0u);
    // Whole files are compared, so the surviving records must also come through the save byte for
    // byte.
    EXPECT_EQ(file("msgarea.bbs"), records_of<msg_area>({make_msg_area(2, "Two"), make_msg_area(3, "Three")}));
    EXPECT_EQ(file("filearea.bbs"), records_of<file_area>({make_file_area(3, "Three")}));
    EXPECT_EQ(file("events.bbs"), records_of<event_rec>({make_event("Second")}));
}

}  // namespace
