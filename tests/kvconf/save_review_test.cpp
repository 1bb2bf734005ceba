// The review before the save question at exit, over whole sessions: what the
// sysop changed in each file, one line a change; what another program wrote
// meanwhile that the save keeps; Esc back to editing, D to drop.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor_run_fixture.h"
#include "kvconf/exit_save.h"
#include "platform/packed_date.h"
#include "record_builders.h"
#include "screen_fixture.h"
#include "script_action.h"

namespace {

// The sysop's edits, made at this point of the script.
using edit_key = script_action<0x1F7>;
constexpr std::uint16_t KEY_EDIT = edit_key::key;
std::function<void()>& edit_action = edit_key::action;
memory_console* live = nullptr;
std::vector<std::string> shots;
std::uint16_t take_shot(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
    shots.push_back(live->screen_text());
    return 0;
}

// As the list screens store a form: the record as read is noted first.
template <typename T>
void change(editor_session& s, editor_file& f, T* rec, const std::function<void(T&)>& how) {
    exit_save_note_store(f, rec);
    how(*rec);
    s.session_changed = 1;
}

struct SaveReview : editor_run_fixture {
    void SetUp() override {
        editor_run_fixture::SetUp();
        live = &mc;
        shots.clear();
        hotkey_set(KEY_SNAPSHOT, take_shot);
        edit_key::arm();
        bbs_config cfg = make_config();
        cfg.set(bbs_config::bbs_name, "The Old Board");
        write_data_files(dir, cfg);
        write_file(dir.file("msgarea.bbs"),
                   records_of(std::vector<msg_area>{make_msg_area(12, "General"), make_msg_area(14, "Sales")}));
        write_file(dir.file("filearea.bbs"),
                   records_of(std::vector<file_area>{make_file_area(3, "Games"), make_file_area(5, "Tools")}));
        write_file(dir.file("events.bbs"), records_of(std::vector<event_rec>{make_event("Mail")}));
    }
    void TearDown() override {
        editor_run_fixture::TearDown();
        live = nullptr;
        edit_action = nullptr;
    }
    static bool shown(std::size_t i, const std::string& text) {
        return i < shots.size() && shots[i].find(text) != std::string::npos;
    }
    // A change to every kind of record the exit save writes.
    void change_everything() {
        session->config.set(bbs_config::bbs_name, "The New Board");
        change<msg_area>(*session, session->msgarea_file, session->msg_area_list[0],
                         [](msg_area& a) { a.set(msg_area::read_priv, 20); });
        change<file_area>(*session, session->filearea_file, session->file_area_list[1],
                          [](file_area& a) { a.set(file_area::deleted, 1); });
        exit_save_note_added(session->filearea_file, session->file_area_list.append(make_file_area(7, "New")));
        change<event_rec>(*session, session->events_file, session->event_list[0], [](event_rec& e) {
            e.set(event_rec::title, "Post");
            e.set(event_rec::time, make_packed_time(4, 30));
        });
    }
};

TEST_F(SaveReview, EveryChangeIsALineAndEnterSaves) {
    edit_action = [this] { change_everything(); };
    keys({KEY_EDIT, "x", "y", KEY_SNAPSHOT, KEY_ENTER});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(mc.keys_left(), 0u);
    ASSERT_EQ(shots.size(), 1u);
    for (const char* line : {
             "Save Configuration Changes?",
             "Do you want to save the changes made during this session? (Y/N)",
             "config.bbs: BBS Name: \"The Old Board\" -> \"The New Board\"",
             "msgarea.bbs area 12 \"General\": Read privilege level: 10 -> 20",
             "filearea.bbs area 5 \"Tools\": deleted",
             "filearea.bbs area 7 \"New\": added",
             "events.bbs event 1: Event Title: \"Mail\" -> \"Post\"",
             "events.bbs event 1: Event Time: ",
         })
        EXPECT_TRUE(shown(0, line)) << line << "\n" << shots[0];
    EXPECT_FALSE(shown(0, "kept:")) << shots[0];
    EXPECT_FALSE(shown(0, "Sales")) << "an area not changed has no line";
    EXPECT_EQ(file("msgarea.bbs").size(), 2 * msg_area::record_size);
    EXPECT_EQ(file("filearea.bbs"),
              records_of(std::vector<file_area>{make_file_area(3, "Games"), make_file_area(7, "New")}));
}

TEST_F(SaveReview, NothingChangedAsksNothing) {
    const std::string before = file("config.bbs");
    keys({"x", "y"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(mc.keys_left(), 0u);
    EXPECT_EQ(file("config.bbs"), before);
}

// Esc goes back to the main menu with every change kept (the review shows it
// again); D then drops them and nothing is written.
TEST_F(SaveReview, EscGoesBackToEditingAndDDrops) {
    const std::string msg_before = file("msgarea.bbs"), config_before = file("config.bbs");
    edit_action = [this] { change_everything(); };
    keys({KEY_EDIT, "x", "y", KEY_ESC, KEY_SNAPSHOT, "x", "y", KEY_SNAPSHOT, "d"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(mc.keys_left(), 0u);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shown(0, "M a i n   M e n u")) << shots[0];
    EXPECT_TRUE(shown(1, "msgarea.bbs area 12 \"General\": Read privilege level: 10 -> 20")) << shots[1];
    EXPECT_EQ(file("msgarea.bbs"), msg_before);
    EXPECT_EQ(file("config.bbs"), config_before);
}

// What another program wrote meanwhile and the save keeps is shown apart:
// a field it changed that the sysop left alone, an area it added.
TEST_F(SaveReview, ChangesAnotherProgramMadeThatTheSaveKeepsAreShownApart) {
    edit_action = [this] {
        change<msg_area>(*session, session->msgarea_file, session->msg_area_list[0],
                         [](msg_area& a) { a.set(msg_area::read_priv, 20); });
        msg_area theirs = make_msg_area(12, "General");
        theirs.set(msg_area::sysop_priv, 99);
        write_file(dir.file("msgarea.bbs"),
                   records_of(std::vector<msg_area>{theirs, make_msg_area(14, "Sales"), make_msg_area(20, "Theirs")}));
    };
    keys({KEY_EDIT, "x", "y", KEY_SNAPSHOT, "y"});
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(shown(0, "msgarea.bbs area 12 \"General\": Read privilege level: 10 -> 20")) << shots[0];
    // A line longer than the review's 76 columns goes on, indented, on the next row.
    EXPECT_TRUE(shown(0, "kept: msgarea.bbs area 12 \"General\" Sysop privilege level, changed by")) << shots[0];
    EXPECT_TRUE(shown(0, "\xb3   another program")) << shots[0];
    EXPECT_TRUE(shown(0, "kept: msgarea.bbs area 20 \"Theirs\", added by another program")) << shots[0];
    const std::string after = file("msgarea.bbs");
    ASSERT_EQ(after.size(), 3 * msg_area::record_size);
    msg_area twelve;
    std::memcpy(twelve.data(), after.data(), msg_area::record_size);
    EXPECT_EQ(twelve.get(msg_area::read_priv), 20);
    EXPECT_EQ(twelve.get(msg_area::sysop_priv), 99);
}

}  // namespace
