// Whole editor sessions: areas and events marked deleted in the record
// editors stay until the exit save, which leaves them out of the files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bbsdata/records.h"
#include "key_script.h"
#include "kvconf/editor_state.h"
#include "kvconf/startup.h"
#include "platform/memory_console.h"
#include "test_support.h"
#include "tui/colors.h"
#include "tui/help.h"
#include "tui/screen.h"

namespace {

void quiet(const char*) {}
int answer_from_console() { return con().read_key(); }

template <typename T>
std::string records_of(const std::vector<T>& recs) {
    std::string s;
    for (const T& r : recs) s.append(reinterpret_cast<const char*>(r.data()), T::record_size);
    return s;
}

struct RecordSession : ::testing::Test {
    temp_dir dir;
    memory_console mc;
    startup_io io;

    void SetUp() override {
        setenv("KORVANE", (dir.path() + "/").c_str(), 1);
        set_console(&mc);
        color_cfg_to_globals(color_cfg_defaults());
        hotkey_reset();
        io.write = quiet;
        io.answer_key = answer_from_console;
    }
    void TearDown() override {
        editor_shutdown();
        help_close();
        hotkey_reset();
        set_console(nullptr);
        unsetenv("KORVANE");
    }
    int run() {
        char name[] = "kvconf2";
        char* argv[] = {name, nullptr};
        return editor_run(1, argv, io);
    }
    std::string file(const char* n) { return read_file(dir.file(n)); }
};

msg_area msg(std::uint16_t n, const char* name) {
    msg_area a;
    msg_area_init_new(a, 10, 0);
    a.set(msg_area::area_number, n);
    a.set(msg_area::name, name);
    return a;
}
file_area fil(std::uint16_t n, const char* name) {
    file_area a;
    a.set(file_area::area_number, n);
    a.set(file_area::name, name);
    return a;
}
event_rec ev(const char* title) {
    event_rec e;
    event_init_new(e);
    e.set(event_rec::title, title);
    return e;
}

TEST_F(RecordSession, DeletedRecordsLeaveTheFilesOnlyWithTheExitSave) {
    bbs_config cfg;
    config_set_defaults(cfg);
    write_file(dir.file("config.bbs"), std::string(reinterpret_cast<const char*>(cfg.data()), 2043));
    write_file(dir.file("msgarea.bbs"), records_of<msg_area>({msg(2, "Two"), msg(1, "One"), msg(3, "Three")}));
    write_file(dir.file("filearea.bbs"), records_of<file_area>({fil(7, "Seven"), fil(3, "Three")}));
    write_file(dir.file("events.bbs"), records_of<event_rec>({ev("First"), ev("Second")}));
    write_file(dir.file("userlist.bbs"), "");
    push_keys(mc, keys({"4", KEY_ENTER, KEY_SHIFT_TAB, "y", KEY_CTRL_END, KEY_ESC,                 // area 1
                        "5", "1", KEY_DOWN, KEY_ENTER, KEY_SHIFT_TAB, "y", KEY_CTRL_END, KEY_ESC, "x",  // area 7
                        "6", KEY_SHIFT_TAB, "y", KEY_PGDN, KEY_ESC,                                // "First"
                        "x", "y", "y"}));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(mc.keys_left(), 0u);
    EXPECT_EQ(file("msgarea.bbs"), records_of<msg_area>({msg(2, "Two"), msg(3, "Three")}));
    EXPECT_EQ(file("filearea.bbs"), records_of<file_area>({fil(3, "Three")}));
    EXPECT_EQ(file("events.bbs"), records_of<event_rec>({ev("Second")}));
}

}  // namespace
