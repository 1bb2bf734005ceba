// The board checks, each problem planted once: its line as kvcfg check prints
// it, and where the editor goes to mend it.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bbsdata/board_check.h"
#include "bbsdata/records.h"
#include "platform/file_io.h"
#include "record_builders.h"
#include "test_support.h"

namespace {

// Plants faults in small records and files, runs the board checks on them and compares the
// problems found with exact text, place and index. A board_check gathers problems in the order
// found, keeps as many as `keep` allows and counts the rest in `more`. The table test and the menu
// test expect exactly one problem from each fault. The later tests hold a file checked in parts,
// or a check run on its own thread, to what a plain walk gives.
struct planted {
    const char* what;
    std::function<void(board_check&, const temp_dir&)> run;
    std::string line;
    mend_place place;
    // Counted from 0, while the text counts records from 1: "record 2" goes with index 1. It is 0
    // where there is no place to mend.
    std::size_t index;
};

TEST(BoardCheck, EachProblemPlantedOnceIsOneLineWithWhereItIsMended) {
    const std::vector<planted> cases = {
        {"an area number given twice",
         [](board_check& c, const temp_dir&) {
             // Both areas carry number 3, and the problem is laid on the second, which names the
             // first as the one it repeats.
             c.records(board_file::msgarea, "msgarea.bbs",
                       records_of(std::vector<msg_area>{make_msg_area(3, "A"), make_msg_area(3, "B")}));
         },
         "msgarea.bbs: area 3 (record 2): area_number: also the number of record 1", mend_place::msg_area, 1},
        {"a record cut short",
         [](board_check& c, const temp_dir&) {
             // The two stray bytes after one whole record must be told as a second event, not
             // dropped.
             c.records(board_file::events, "events.bbs", records_of(std::vector<event_rec>{make_event("Mail")}) + "xy");
         },
         "events.bbs: event 2: -: cut short (2 of 28 bytes)", mend_place::none, 0},
        {"a time that is no time of day",
         [](board_check& c, const temp_dir&) {
             event_rec e = make_event("Mail");
             e.set(event_rec::time, 0xFFFF);
             c.records(board_file::events, "events.bbs", records_of(std::vector<event_rec>{e}));
         },
         "events.bbs: event 1: time: 65535 is not a time of day", mend_place::event, 0},
        {"a file area without a download path",
         [](board_check& c, const temp_dir& dir) {
             // Both areas' listings (empty) are in the directory.
             write_file(dir.file("filelist.bbs"), "");
             file_area down = make_file_area(2, "Down");
             // The list path is filled in so that the empty download path is the only fault: a
             // second problem would fail the case.
             down.set(file_area::list_path, dir.path() + "/");
             c.file_areas(records_of(std::vector<file_area>{make_file_area(1, "Up", dir.path() + "/"), down}));
         },
         "filearea.bbs: area 2 (record 2): path: empty", mend_place::file_area, 1},
        {"no menu directory",
         [](board_check& c, const temp_dir&) {
             bbs_config cfg = make_config();
             cfg.set(bbs_config::menu_path, "");
             c.menus(bytes_of_record(cfg));
         },
         "config.bbs: config: menu_path: empty", mend_place::config_paths, 0},
        {"an advertisement chain that breaks",
         [](board_check& c, const temp_dir& dir) {
             // Five bytes are too few for a whole entry, so the chain already breaks at offset 0,
             // before any entry is read; hence the "entry at -1" in the expected line.
             write_file(dir.file("NEWS.AD"), "short");
             c.ads(dir.path() + "/");
         },
         "NEWS.AD: entry at -1: next_offset: 0 is not the offset of a whole entry", mend_place::none, 0},
    };
    for (const planted& p : cases) {
        SCOPED_TRACE(p.what);
        // A new directory and a new board_check for each case, so no file or problem carries over
        // to the next.
        temp_dir dir;
        board_check c;
        p.run(c, dir);
        std::vector<std::string> lines;
        for (const board_problem& b : c.problems) lines.push_back(b.text());
        // This must stop the case, since lines[0] and problems[0] below do not exist when nothing
        // was found. The message prints every line found, which shows what else turned up.
        ASSERT_EQ(c.problems.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines[0], p.line);
        EXPECT_EQ(c.problems[0].place, p.place);
        EXPECT_EQ(c.problems[0].index, p.index);
    }
}

// A menu line that calls a menu the directory does not hold.
TEST(BoardCheck, AMenuLineCallingAMenuThatDoesNotExistIsTold) {
    temp_dir dir;
    menu_header h;
    menu_header_init(h);
    menu_line go = make_menu_line(1, "Go", 0);
    // The type code is looked up by its hint instead of being written here. rfind from position 0
    // matches only at the start of the hint.
    for (std::size_t i = 0; i < MENU_TYPE_COUNT; ++i)
        if (std::string(menu_types[i].hint).rfind("Menuname", 0) == 0) {
            go.set(menu_line::type, menu_types[i].code);
            break;
        }
    go.set(menu_line::data, "NOWHERE");
    // A menu file here is the header followed directly by its lines, so this one has a single
    // line.
    write_file(dir.file("MAIN.MNU"), bytes_of_record(h) + bytes_of_record(go));
    bbs_config cfg = make_config();
    cfg.set(bbs_config::menu_path, dir.path() + "/");
    board_check c;
    c.menus(bytes_of_record(cfg));
    ASSERT_EQ(c.problems.size(), 1u);
    EXPECT_EQ(c.problems[0].text(), "MAIN.MNU: line 1: data: the menu \"NOWHERE\" does not exist");
}

}  // namespace

namespace {

// A user list with problems here and there, more than the bound keeps, and a
// piece of a record at its end.
std::string users_with_problems(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        user_rec u = make_user("User " + std::to_string(i), "Town");
        // The three strides overlap on purpose. Of 40 users, 3, 10, 17, 24, 31 and 38 get a bad
        // screen length, 5, 16, 27 and 38 no privilege, and 0, 13, 26 and 39 a tab in the city: 14
        // faults, two of them on user 38.
        if (i % 7 == 3) u.set(user_rec::screen_length, 2);
        if (i % 11 == 5) u.set(user_rec::std_priv, 0);
        if (i % 13 == 0) u.set(user_rec::city, "Tab\tTown");
        append_record(bytes, u);
    }
    return bytes + "cut";
}

// Text and index in one string, so a single comparison of vectors checks wording, index and order
// together.
std::vector<std::string> lines_of(const board_check& c) {
    std::vector<std::string> out;
    for (const board_problem& p : c.problems) out.push_back(p.text() + " @" + std::to_string(p.index));
    return out;
}

TEST(BoardCheck, AFileCheckedInPartsFindsWhatOneWalkFindsInTheSameOrder) {
    temp_dir dir;
    const std::size_t users = 40;
    const std::string bytes = users_with_problems(users);
    write_file(dir.file("userlist.bbs"), bytes);
    io_fd fd(host_io().open(dir.file("userlist.bbs").c_str(), O_RDONLY));
    ASSERT_TRUE(fd);
    // SIZE_MAX keeps every problem. With 4 the bound is passed, so the parts together must keep
    // the same first four as one walk and count the same rest.
    for (const std::size_t keep : {SIZE_MAX, std::size_t{4}}) {
        board_check whole;
        whole.keep = keep;
        whole.records(board_file::userlist, "userlist.bbs", bytes);
        // Holds for a bound of 4 too, so found() has to count the problems that were not kept. It
        // also makes sure there are enough of them to fall into several parts.
        ASSERT_GT(whole.found(), 12u);
        // 7 does not divide 40 users evenly, and 100 asks for more parts than there are records.
        for (const std::size_t parts : {1, 2, 3, 7, 40, 100}) {
            SCOPED_TRACE("keep " + std::to_string(keep) + ", parts " + std::to_string(parts));
            board_check c;
            c.keep = keep;
            // The same descriptor serves all twelve runs, so a run must not depend on where the
            // one before left the file position.
            c.record_file(board_file::userlist, "userlist.bbs", fd.get(), parts);
            EXPECT_EQ(lines_of(c), lines_of(whole));
            EXPECT_EQ(c.more, whole.more);
            EXPECT_FALSE(c.failed);
        }
    }
}

TEST(BoardCheck, ACheckOnItsOwnThreadGivesWhatItFoundOrWhatItThrew) {
    board_check proto;
    // Set before part() is called, because the part takes its bound from here: two problems added
    // below must come back as one kept and one in `more`.
    proto.keep = 1;
    check_task found(proto.part(), [](board_check& c) {
        c.add("a.bbs", "record 1", "x", "first");
        c.add("a.bbs", "record 2", "x", "second");
    });
    // An exception leaving a thread's function would end the whole program, so the task has to
    // hold it until join() throws it again in the caller.
    check_task threw(proto.part(), [](board_check&) { throw std::runtime_error("no memory left"); });
    const board_check c = found.join();
    ASSERT_EQ(c.problems.size(), 1u);
    EXPECT_EQ(c.more, 1u);
    EXPECT_THROW(threw.join(), std::runtime_error);
}

}  // namespace
