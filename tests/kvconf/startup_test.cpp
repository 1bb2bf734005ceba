// Whole editor sessions on the in-memory console: the console phase with its
// questions, the main menu, the exit confirmation, the save question and the
// exit routine, against real files in a temporary data directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbsdata/records.h"
#include "editor_run_fixture.h"
#include "fault_io.h"
#include "key_script.h"
#include "kvconf/editor_session.h"
#include "kvconf/exit_save.h"
#include "kvconf/s_menu.h"
#include "kvconf/startup.h"
#include "platform/file_io.h"
#include "platform/memory_console.h"
#include "record_builders.h"
#include "test_support.h"
#include "tui/colors.h"
#include "tui/help.h"
#include "tui/screen.h"

namespace {

std::function<void()> session_action;
constexpr std::uint16_t KEY_TEST_ACTION = 0x1F0;  // no real key sends this

std::uint16_t run_session_action(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
    if (session_action) session_action();
    return 0;
}

std::string bytes_of(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

struct EditorSession : editor_run_fixture {
    void SetUp() override {
        editor_run_fixture::SetUp();
        session_action = nullptr;
        hotkey_set(KEY_TEST_ACTION, run_session_action);
    }
    // A data directory as the BBS keeps it: three message areas, two file areas, an event, a user.
    void write_bbs() {
        bbs_config cfg = make_config();
        cfg.set(bbs_config::bbs_name, "The Old Board");
        write_file(dir.file("config.bbs"), bytes_of_record(cfg));
        write_file(dir.file("msgarea.bbs"),
                   records_of<msg_area>({make_msg_area(3, "Three"), make_msg_area(1, "One"), make_msg_area(2, "Two")}));
        write_file(dir.file("filearea.bbs"),
                   records_of<file_area>({make_file_area(7, "Seven"), make_file_area(3, "Three")}));
        write_file(dir.file("events.bbs"), records_of<event_rec>({make_event("Nightly")}));
        user_rec u;
        u.set(user_rec::user_name, "Ann Sysop");
        u.set(user_rec::city, "Springfield");
        write_file(dir.file("userlist.bbs"), bytes_of_record(u));
    }
};

const std::string default_colors = bytes_of({0x17, 0, 0x1E, 0, 0x4F, 0, 0x47, 0, 0x4E, 0, 0x03, 0, 0x0E, 0, 0, 0});
const std::string mono_colors = bytes_of({0x07, 0, 0x0F, 0, 0x70, 0, 0x70, 0, 0x70, 0, 0x70, 0, 0x70, 0, 0, 0});

TEST_F(EditorSession, FirstRunAsksForEachFileCreatesThemAndWritesTheColours) {
    // Keys other than Y and N are not answers.
    keys({"q", "y", "Y", "y", "y", "y", "x", "y"});
    EXPECT_EQ(run(), 0);

    const char* names[] = {"config.bbs", "events.bbs", "userlist.bbs", "msgarea.bbs", "filearea.bbs"};
    std::size_t at = 0;
    for (const char* n : names) {
        std::string q = "\aUnable to open \"" + dir.path() + "/" + n + "\".\nMay I create it? Yes\n";
        std::size_t found = console_out.find(q, at);
        ASSERT_NE(found, std::string::npos) << n << " in:\n" << console_out;
        at = found + q.size();
        EXPECT_TRUE(file_exists(dir.file(n)));
        EXPECT_EQ(file(n), "") << n;  // nothing changed, so nothing was saved
    }
    EXPECT_EQ(console_out.rfind("KVCONF2 (v 1.00 of Oct 25 1992): Korvane/2 BBS Configuration Editor.\n", 0), 0u)
        << console_out;
    EXPECT_NE(console_out.find("Opening configuration file....\nOpening help file....\n"), std::string::npos);
    EXPECT_NE(console_out.find("Reading configuration information...."), std::string::npos);
    EXPECT_EQ(file("kvconf.cfg"), default_colors);
    EXPECT_EQ(mc.keys_left(), 0u);

    // The exit routine leaves the banner on a cleared screen.
    EXPECT_EQ(mc.row_text(0).rfind("KVCONF2 (v 1.00 of Oct 25 1992): Korvane/2 BBS Configuration Editor.", 0), 0u);
    EXPECT_EQ(mc.attr_at(0, 0), 0x4E);
    EXPECT_EQ(mc.attr_at(3, 79), 0x40);
    EXPECT_EQ(mc.attr_at(10, 10), 0x07);
    EXPECT_EQ(mc.cursor_row(), 4);
    EXPECT_EQ(mc.cursor_col(), 0);
}

TEST_F(EditorSession, TheHelpFileIsLookedForInTheDataDirectory) {
    const std::string built = std::string(KV_BINARY_DIR) + "/kvconf/kvconf.hlp";
    if (!file_exists(built)) GTEST_SKIP() << "the help file is not built";
    write_bbs();
    // Neither in the data directory nor beside this test program: the notice.
    keys({"x", "y"});
    EXPECT_EQ(run(), 0);
    EXPECT_NE(console_out.find("Opening help file....\nNotice:  No help file available\n"), std::string::npos);
    help_close();

    write_file(dir.file("kvconf.hlp"), read_file(built));
    console_out.clear();
    keys({"x", "y"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(console_out.find("No help file available"), std::string::npos) << console_out;
}

TEST_F(EditorSession, TheDefaultsOfANewConfigurationAreInMemory) {
    keys({"y", "y", "y", "y", "y"});
    session_action = [this] {
        bbs_config expected;
        config_set_defaults(expected);
        EXPECT_EQ(session->config.raw, expected.raw);
    };
    keys({KEY_TEST_ACTION, "x", "y"});
    EXPECT_EQ(run(), 0);
}

// A run that cannot go on leaves the directory as it found it: neither the
// colour file nor the files it was allowed to create stay behind.
TEST_F(EditorSession, DecliningToCreateAFileStopsAndLeavesNothingCreated) {
    keys({"y", "Y", "z", "n"});
    EXPECT_EQ(run(), 1);
    for (const char* n : {"kvconf.cfg", "config.bbs", "events.bbs", "userlist.bbs", "msgarea.bbs"})
        EXPECT_FALSE(file_exists(dir.file(n))) << n;
    const std::string tail = "May I create it? No\n\nError: Unable to continue without open file!\n\n";
    ASSERT_GE(console_out.size(), tail.size());
    EXPECT_EQ(console_out.substr(console_out.size() - tail.size()), tail);

    // What was there before the run stays, as it was.
    write_file(dir.file("kvconf.cfg"), mono_colors);
    write_file(dir.file("config.bbs"), "");
    keys({"n"});
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(file("kvconf.cfg"), mono_colors);
    EXPECT_TRUE(file_exists(dir.file("config.bbs")));
    EXPECT_FALSE(file_exists(dir.file("events.bbs")));
}

TEST_F(EditorSession, MonochromeOptionOnlyShapesANewColourFile) {
    struct {
        const char* option;
        bool mono;
    } const cases[] = {{"/m", true}, {"-M", true}, {"/mono", true}, {"/x", false}, {"m", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        unlink(dir.file("kvconf.cfg").c_str());
        write_bbs();
        color_cfg_to_globals(color_cfg_defaults());
        keys({"x", "y"});
        EXPECT_EQ(run({c.option}), 0);
        EXPECT_EQ(file("kvconf.cfg"), c.mono ? mono_colors : default_colors);
    }
    // With the file present the option changes nothing, in the file or on screen.
    write_file(dir.file("kvconf.cfg"), default_colors);
    color_cfg_to_globals(color_cfg_defaults());
    session_action = [] { EXPECT_EQ(color_box1_normal, 0x17); };
    keys({KEY_TEST_ACTION, "x", "y"});
    EXPECT_EQ(run({"/M"}), 0);
    EXPECT_EQ(file("kvconf.cfg"), default_colors);
}

TEST_F(EditorSession, AnExistingColourFileSetsTheColours) {
    write_bbs();
    std::string custom = bytes_of({0x1F, 0, 0x2E, 0, 0x4F, 0, 0x30, 0, 0x3E, 0, 0x07, 0, 0x0F, 0, 1, 0});
    write_file(dir.file("kvconf.cfg"), custom);
    session_action = [this] {
        EXPECT_EQ(color_box1_normal, 0x1F);
        EXPECT_EQ(color_box2_normal, 0x30);
        EXPECT_EQ(color_help_hilite, 0x0F);
        EXPECT_EQ(session->color_config.get(color_cfg::snow_check), 1);
    };
    keys({KEY_TEST_ACTION, "x", "y"});
    EXPECT_EQ(run(), 0);
    // The main screen is drawn in them.
    EXPECT_EQ(file("kvconf.cfg"), custom);
}

TEST_F(EditorSession, AShortColourFileKeepsTheCurrentColoursForWhatItLacks) {
    write_bbs();
    write_file(dir.file("kvconf.cfg"), bytes_of({0x1F, 0, 0x2E}));
    session_action = [] {
        EXPECT_EQ(color_box1_normal, 0x1F);
        EXPECT_EQ(color_box1_hilite, 0x2E);  // low byte read, high byte from the current colour (0)
        EXPECT_EQ(color_error_box, 0x4F);
        EXPECT_EQ(color_help_hilite, 0x0E);
    };
    keys({KEY_TEST_ACTION, "x", "y"});
    EXPECT_EQ(run(), 0);
}

TEST_F(EditorSession, AMonochromeAdapterIsDetectedForTheShadows) {
    write_bbs();
    struct {
        int adapter;
        std::uint16_t shadow;
    } const cases[] = {{3, 0x08}, {0, 0x07}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adapter);
        adapter_mono = 0;
        mc.adapter = c.adapter;
        // The main menu's window spans (6, 2)-(20, 33): its shadow runs along row 21 and column 34.
        session_action = [&] {
            EXPECT_EQ(mc.attr_at(21, 10), c.shadow);
            EXPECT_EQ(mc.attr_at(12, 34), c.shadow);
        };
        keys({KEY_TEST_ACTION, "x", "y"});
        EXPECT_EQ(run(), 0);
    }
    adapter_mono = 0;
}

TEST_F(EditorSession, ListsAreLoadedAndAreasSortedByNumber) {
    write_bbs();
    session_action = [this] {
        ASSERT_EQ(session->msg_area_list.count(), 3u);
        EXPECT_EQ(session->msg_area_list[0]->get(msg_area::area_number), 1);
        EXPECT_EQ(session->msg_area_list[2]->get(msg_area::area_number), 3);
        ASSERT_EQ(session->file_area_list.count(), 2u);
        EXPECT_EQ(session->file_area_list[0]->get(file_area::area_number), 3);
        EXPECT_EQ(session->file_area_list[1]->get(file_area::area_number), 7);
        ASSERT_EQ(session->event_list.count(), 1u);
        ASSERT_EQ(session->user_index.count(), 1u);
        EXPECT_EQ(session->user_index[0]->user_name, "Ann Sysop");
        EXPECT_EQ(session->user_index[0]->city, "Springfield");
        EXPECT_STREQ(session->config.text(bbs_config::bbs_name), "The Old Board");
    };
    keys({KEY_TEST_ACTION, "x", "y"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(console_out.find("May I create it?"), std::string::npos);
}

TEST_F(EditorSession, LeavingWithoutAChangeAsksNothingAndWritesNothing) {
    write_bbs();
    write_file(dir.file("kvconf.cfg"), default_colors);
    std::vector<std::string> before;
    const char* names[] = {"config.bbs", "msgarea.bbs", "filearea.bbs", "events.bbs", "userlist.bbs", "kvconf.cfg"};
    for (const char* n : names) before.push_back(file(n));
    struct stat st_before;
    stat(dir.file("msgarea.bbs").c_str(), &st_before);
    // Esc leaves the main menu as X does; No to the confirmation runs the menu again.
    keys({KEY_ESC, "n", "x", "y"});
    EXPECT_EQ(run(), 0);  // a save question would have run the key script dry
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(file(names[i]), before[i]) << names[i];
    struct stat st_after;
    stat(dir.file("msgarea.bbs").c_str(), &st_after);
    EXPECT_EQ(st_before.st_ino, st_after.st_ino);
}

// The session's change: area 2 deleted, a file area added, the BBS renamed.
// The lists are changed as their screens store a form.
void change_everything(editor_session& s) {
    for (msg_area* a : s.msg_area_list) {
        if (a->get(msg_area::area_number) != 2) continue;
        exit_save_note_store(s.msgarea_file, a);
        a->set(msg_area::deleted, 1);
    }
    exit_save_note_added(s.filearea_file, s.file_area_list.append(make_file_area(9, "Nine")));
    s.config.set(bbs_config::bbs_name, "The New Board");
    s.session_changed = 1;
}

TEST_F(EditorSession, SavingRewritesTheFourFilesWithoutDeletedRecords) {
    write_bbs();
    const std::string users = file("userlist.bbs");
    chmod(dir.file("msgarea.bbs").c_str(), 0640);
    session_action = [this] { change_everything(*session); };
    keys({KEY_TEST_ACTION, "x", "y", "y"});
    EXPECT_EQ(run(), 0);

    bbs_config cfg;
    std::string c = file("config.bbs");
    ASSERT_EQ(c.size(), 2043u);
    std::copy(c.begin(), c.end(), reinterpret_cast<char*>(cfg.data()));
    EXPECT_STREQ(cfg.text(bbs_config::bbs_name), "The New Board");
    EXPECT_EQ(file("msgarea.bbs"), records_of<msg_area>({make_msg_area(1, "One"), make_msg_area(3, "Three")}));
    EXPECT_EQ(file("filearea.bbs"), records_of<file_area>({make_file_area(3, "Three"), make_file_area(7, "Seven"),
                                                           make_file_area(9, "Nine")}));
    EXPECT_EQ(file("events.bbs").size(), 28u);
    EXPECT_EQ(file("userlist.bbs"), users);
    struct stat st;
    stat(dir.file("msgarea.bbs").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::vector<std::string> names;
    host_io().list_names(dir.path().c_str(), names);
    EXPECT_EQ(names.size(), 6u) << "no temporary file is left";
}

// One field changed on each configuration screen, reached through the real menus, then saved at exit:
// config.bbs holds the old record with exactly that change.
TEST_F(EditorSession, AFieldChangedOnEachScreenIsSavedAtItsOffset) {
    struct screen_case {
        const char* what;
        std::vector<std::uint16_t> keys;  // from the main menu back to it
        std::size_t off;
        std::string bytes;
    };
    const screen_case cases[] = {
        {"general information: BBS name", ::keys({"1", "1", KEY_ALT_C, "Harbour Lights", KEY_ENTER, KEY_ESC, KEY_ESC}),
         bbs_config::bbs_name.off, std::string("Harbour Lights\0", 15)},
        {"miscellaneous: sub-menu colour Cyan", ::keys({"1", "2", KEY_TAB, KEY_TAB, "2", KEY_ESC, KEY_ESC}),
         bbs_config::submenu_color.off, "\x04"},
        {"modem: Com3", ::keys({"2", "3", KEY_ESC}), bbs_config::com_port.off, std::string("\x02\0", 2)},
        {"general paths: menu directory", ::keys({"3", "1", KEY_ALT_C, "c:\\bbs\\menus", KEY_ENTER, KEY_ESC, KEY_ESC}),
         bbs_config::menu_path.off, std::string("C:\\BBS\\MENUS\0", 13)},
        {"network paths: matrix directory",
         ::keys({"3", "2", KEY_TAB, KEY_ALT_C, "d:\\mail", KEY_ENTER, KEY_ESC, KEY_ESC}), bbs_config::matrix_path.off,
         std::string("D:\\MAIL\0", 8)},
        {"archivers: the third line is the LZH slot",
         ::keys({"3", "3", KEY_TAB, KEY_TAB, KEY_ALT_C, "lha a %A %F", KEY_ENTER, KEY_ESC, KEY_ESC}),
         bbs_config::arc_command(ARC_SLOT_LZH).off, std::string("lha a %A %F\0", 12)},
        {"unarchivers: the fourth line is the ZOO slot",
         ::keys({"3", "4", KEY_TAB, KEY_TAB, KEY_TAB, "zoo x %S", KEY_ENTER, KEY_ESC, KEY_ESC}),
         bbs_config::unarc_command(ARC_SLOT_ZOO).off, std::string("zoo x %S\0", 9)},
    };
    for (const screen_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bbs();
        std::string expected = file("config.bbs");
        expected.replace(c.off, c.bytes.size(), c.bytes);
        push_keys(mc, c.keys);
        keys({"x", "y", "y"});
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(file("config.bbs"), expected);
        EXPECT_EQ(mc.keys_left(), 0u);
    }
}

// Countdown over the whole exit save: whichever call fails, every file is old
// or new, nothing is left beside them, and the sysop is told and asked again.
TEST_F(EditorSession, AFaultAtAnyCallOfTheSaveLeavesEveryFileWhole) {
    const char* const saved[] = {"config.bbs", "msgarea.bbs", "filearea.bbs", "events.bbs"};
    write_bbs();
    std::vector<std::string> before, after;
    for (const char* n : saved) before.push_back(file(n));
    session_action = [this] { change_everything(*session); };
    keys({KEY_TEST_ACTION, "x", "y", "y"});
    ASSERT_EQ(run(), 0);
    for (const char* n : saved) after.push_back(file(n));

    static fault_io faults;
    static int nth;
    bool done = false;
    for (nth = 1; nth < 400 && !done; ++nth) {
        SCOPED_TRACE("failing call " + std::to_string(nth));
        write_bbs();
        session_action = [this] {
            change_everything(*session);
            faults.clear();
            faults.fail_nth(io_call::any, nth, nth % 2 ? EIO : ENOSPC);
            set_host_io(&faults);
        };
        // On a failure: the error box, No to trying again, the exit once more, and No to saving.
        keys({KEY_TEST_ACTION, "x", "y", "y", " ", "n", "x", "y", "n"});
        EXPECT_EQ(run(), 0);
        set_host_io(nullptr);
        done = !faults.fired();
        for (std::size_t i = 0; i < std::size(saved); ++i) {
            const std::string now = file(saved[i]);
            EXPECT_TRUE(now == before[i] || now == after[i]) << saved[i];
            if (done) {
                EXPECT_EQ(now, after[i]) << saved[i];
            }
        }
        std::vector<std::string> names;
        host_io().list_names(dir.path().c_str(), names);
        EXPECT_EQ(names.size(), 6u) << "no temporary file is left";
    }
    EXPECT_TRUE(done);
}

// A save killed earlier left its temporary file behind: the next save of that file removes it.
TEST_F(EditorSession, TheSaveRemovesWhatAKilledSaveLeftBehind) {
    write_bbs();
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string leftover = dir.file(".msgarea.bbs.kvnew-" + std::to_string(gone) + "-0");
    write_file(leftover, "half a save");
    session_action = [this] { change_everything(*session); };
    keys({KEY_TEST_ACTION, "x", "y", "y"});
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(file_exists(leftover));
    EXPECT_EQ(file("msgarea.bbs"), records_of<msg_area>({make_msg_area(1, "One"), make_msg_area(3, "Three")}));
}

TEST_F(EditorSession, DecliningTheSaveLeavesTheFilesAsTheyWere) {
    write_bbs();
    const std::string areas = file("msgarea.bbs"), cfg = file("config.bbs");
    session_action = [this] { change_everything(*session); };
    keys({KEY_TEST_ACTION, "x", "y", "n"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(file("msgarea.bbs"), areas);
    EXPECT_EQ(file("config.bbs"), cfg);
}

TEST_F(EditorSession, AFailedSaveKeepsTheOldFileSaysWhyAndMayBeTriedAgain) {
    write_bbs();
    const std::string areas = file("msgarea.bbs");
    static fault_io faults;
    session_action = [this] {
        change_everything(*session);
        faults.clear();
        faults.fail_nth(io_call::rename, 2, ENOSPC);  // config.bbs goes through, msgarea.bbs does not
        set_host_io(&faults);
    };
    // Save: fails at msgarea.bbs; the error box (any key); try again: No. Back in
    // the main menu with every change kept; leaving without saving is a choice of its own.
    keys({KEY_TEST_ACTION, "x", "y", "y"});
    mc.push_key(' ');
    keys({"n", "x", "y", "n"});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(faults.fired());
    EXPECT_EQ(file("msgarea.bbs"), areas);
    EXPECT_NE(console_out.find("KVCONF2"), std::string::npos);
    EXPECT_EQ(mc.keys_left(), 0u);

    // Declining the retry, then saving at the next exit: the changes were kept.
    write_bbs();
    session_action = [this] {
        change_everything(*session);
        faults.clear();
        faults.fail_nth(io_call::rename, 2, ENOSPC);
        set_host_io(&faults);
    };
    keys({KEY_TEST_ACTION, "x", "y", "y", " ", "n", "x", "y", "y"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(file("msgarea.bbs"), records_of<msg_area>({make_msg_area(1, "One"), make_msg_area(3, "Three")}));
    EXPECT_EQ(mc.keys_left(), 0u);

    // The same again, this time trying once more: everything is saved.
    write_bbs();
    session_action = [this] {
        change_everything(*session);
        faults.clear();
        faults.fail_nth(io_call::rename, 2, ENOSPC);
        set_host_io(&faults);
    };
    keys({KEY_TEST_ACTION, "x", "y", "y", " ", "y"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(file("msgarea.bbs"), records_of<msg_area>({make_msg_area(1, "One"), make_msg_area(3, "Three")}));
    std::vector<std::string> names;
    host_io().list_names(dir.path().c_str(), names);
    EXPECT_EQ(names.size(), 6u) << "no temporary file is left";
}

TEST_F(EditorSession, TheFailedSaveNamesTheFileAndTheReason) {
    write_bbs();
    static fault_io faults;
    session_action = [this] {
        change_everything(*session);
        faults.clear();
        faults.fail_nth(io_call::rename, 2, ENOSPC);
        set_host_io(&faults);
    };
    std::string shown;
    // Read the error box while it waits for its key.
    hotkey_set(0x1F1, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
        auto& m = static_cast<memory_console&>(con());
        console_out += "[box]" + m.row_text(12) + "[/box]";
        return 0;
    });
    keys({KEY_TEST_ACTION, "x", "y", "y", 0x1F1, " ", "n", "x", "y", "n"});
    EXPECT_EQ(run(), 0);
    std::size_t b = console_out.find("[box]");
    ASSERT_NE(b, std::string::npos);
    std::string row = console_out.substr(b, console_out.find("[/box]") - b);
    EXPECT_NE(row.find("msgarea.bbs not saved"), std::string::npos) << row;
    EXPECT_NE(row.find("No space left on device"), std::string::npos) << row;
}

TEST_F(EditorSession, StartupFailures) {
    // kvconf.cfg that can be neither opened nor created.
    {
        temp_dir d;
        std::string sub = d.path() + "/missing/";
        setenv("KORVANE", sub.c_str(), 1);
        EXPECT_EQ(run(), 1);
        EXPECT_NE(console_out.find("Fatal Error: Unable to open/create configuration file.\nFile name: \"" + sub +
                                   "kvconf.cfg\""),
                  std::string::npos)
            << console_out;
        setenv("KORVANE", (dir.path() + "/").c_str(), 1);
    }
    // A data directory on a drive letter the host does not map: the notice, then the fatal error.
    console_out.clear();
    unsetenv("KORVANE_DRIVE_Q");
    setenv("KORVANE", "Q:\\BBS\\", 1);
    EXPECT_EQ(run(), 1);
    std::size_t notice = console_out.find("KORVANE_DRIVE_Q");
    std::size_t fatal = console_out.find("Fatal Error: Unable to open/create configuration file.");
    EXPECT_NE(notice, std::string::npos) << console_out;
    EXPECT_LT(notice, fatal) << console_out;
    setenv("KORVANE", (dir.path() + "/").c_str(), 1);

    // No terminal: nothing is touched.
    console_out.clear();
    io.terminal_check = [](std::string& why) {
        why = "No terminal to run on.";
        return false;
    };
    EXPECT_EQ(run(), 1);
    EXPECT_NE(console_out.find("Fatal Error: No terminal to run on.\n"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("kvconf.cfg")));
    io.terminal_check = nullptr;

    // A data file that exists but cannot be opened is not offered for creation (that would wipe it).
    write_bbs();
    chmod(dir.file("events.bbs").c_str(), 0);
    if (access(dir.file("events.bbs").c_str(), R_OK) != 0) {  // root reads anything
        console_out.clear();
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(console_out.find("May I create it?"), std::string::npos);
        EXPECT_NE(console_out.find("Error: Unable to open \"" + dir.file("events.bbs") + "\""), std::string::npos)
            << console_out;
        chmod(dir.file("events.bbs").c_str(), 0644);
        EXPECT_EQ(file("events.bbs").size(), 28u);
    }

    // A read error while loading stops the program before anything could be saved over the file.
    chmod(dir.file("events.bbs").c_str(), 0644);
    fault_io faults;
    faults.fail_nth(io_call::pread, 1, EIO, true);
    faults.only_on("events.bbs");
    set_host_io(&faults);
    console_out.clear();
    EXPECT_EQ(run(), 1);
    set_host_io(nullptr);
    EXPECT_NE(console_out.find("Error: Unable to read \"" + dir.file("events.bbs") + "\": Input/output error"),
              std::string::npos)
        << console_out;
}

}  // namespace

namespace {

// A data file that is a device (config.bbs a link to /dev/full) is refused at
// once, by name, instead of being read for ever.
TEST_F(EditorSession, ADataFileThatIsNotARegularFileIsRefusedAtOnce) {
    write_bbs();
    std::filesystem::remove(dir.file("config.bbs"));
    std::filesystem::create_symlink("/dev/full", dir.file("config.bbs"));
    EXPECT_EQ(run(), 1);
    EXPECT_NE(console_out.find("Fatal Error: \"" + dir.path() + "/config.bbs\" is not a regular file!"),
              std::string::npos)
        << console_out;
}

// A data directory the sysop may not write into, with no kvconf.cfg yet: the
// editor starts with the default colours and says once they cannot be kept.
TEST_F(EditorSession, WithoutRoomForTheColourFileTheDefaultsAreUsedForTheRun) {
    write_bbs();
    fault_io faults;
    faults.only_on("kvconf.cfg");
    faults.fail_nth(io_call::open, 1, EACCES, true);
    set_host_io(&faults);
    keys({"x", "y"});
    const int status = run();
    set_host_io(nullptr);
    EXPECT_EQ(status, 0) << console_out;
    const std::string notice = "Notice: \"" + dir.path() +
                               "/kvconf.cfg\" cannot be created (Permission denied): the "
                               "default colours are used and cannot be kept.\n";
    const std::size_t at = console_out.find(notice);
    EXPECT_NE(at, std::string::npos) << console_out;
    EXPECT_EQ(console_out.find(notice, at + 1), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("kvconf.cfg")));
}

}  // namespace
