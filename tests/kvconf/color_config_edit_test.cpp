/*
 * Feeds scripted keys to the colour screen and checks what each way of leaving it does to four
 * things: the file, the record in the session, the global colour variables and the redraw flag.
 * The keys are queued before the screen is called, and expect_script_used afterwards shows whether
 * the screen read them as planned. The last two tests call color_cfg_pick directly and look at its
 * return code and at the colour word it changes through a pointer.
 */
#include "kvconf/color_config_edit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fault_io.h"
#include "kvconf/editor_session.h"
#include "kvconf/screens.h"
#include "record_builders.h"
#include "screen_fixture.h"
#include "test_support.h"
#include "tui/color_date.h"
#include "tui/colors.h"
#include "tui/field_edit.h"

namespace {

// Member order matters here: path is built from dir, so dir has to come first, and session is
// destroyed before dir.
struct ColorConfig : screen_fixture {
    temp_dir dir;
    editor_session session;
    std::string path = dir.file("kvconf.cfg");
    color_cfg defaults = color_cfg_defaults();
    // What the file holds before the run: different from the record in
    // memory, so any write shows.
    std::string marker = std::string(16, '\x55');

    void SetUp() override {
        screen_fixture::SetUp();
        write_file(path, marker);
        session.color_file.name = path;
        session.color_file.fd.reset(::open(path.c_str(), O_RDWR));
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs with an
        // unopened file. TearDown still runs.
        ASSERT_GE(session.color_file.fd.get(), 0);
        session.color_config = defaults;
        color_cfg_to_globals(defaults);
    }
    void TearDown() override {
        // The colour globals outlive the fixture, so they are put back for the tests that follow.
        color_cfg_to_globals(defaults);
        set_host_io(nullptr);
        screen_fixture::TearDown();
    }
};

TEST_F(ColorConfig, SaveRewritesTheFileAndTheColoursAndAsksForARedraw) {
    // Box 1 Normal starts on 0x17: one step right gives 0x18. Then the help
    // hilite colour (field 6), then Ctrl-End in the next chooser.
    script({KEY_RIGHT, KEY_ENTER, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_UP, KEY_ENTER, KEY_CTRL_END});
    color_config_edit(session);
    expect_script_used();
    // Starting from the defaults makes the whole-record comparison cover the untouched fields too,
    // so a stray change elsewhere fails the test.
    color_cfg want = defaults;
    want.set(color_cfg::color_box1_normal, 0x18);
    want.set(color_cfg::color_help_hilite, 0x7E);  // 0x0E one background up, wrapping to 7
    EXPECT_EQ(read_file(path), bytes_of_record(want));
    EXPECT_EQ(bytes_of_record(session.color_config), bytes_of_record(want));
    EXPECT_EQ(color_box1_normal, 0x18);
    EXPECT_EQ(color_help_hilite, 0x7E);
    EXPECT_EQ(color_box2_normal, defaults.get(color_cfg::color_box2_normal));
    EXPECT_EQ(session.redraw_main_menu, 1);
}

TEST_F(ColorConfig, NothingIsWrittenWithoutASavedChange) {
    struct {
        const char* what;
        std::vector<std::uint16_t> keys;
    } cases[] = {
        {"Esc drops the picked colours", {KEY_RIGHT, KEY_ENTER, KEY_ESC}},
        {"Ctrl-End without a change", {KEY_TAB, KEY_CTRL_END}},
        {"Tab only, then Alt-Q", {KEY_TAB, KEY_TAB, KEY_ALT_Q}},
    };
    // The cases share one session and file without a reset in between. That works because each
    // case must leave everything as it was; after one failure, later ones may fail as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        push_keys(mc, c.keys);
        color_config_edit(session);
        expect_script_used();
        EXPECT_EQ(read_file(path), marker);
        EXPECT_EQ(bytes_of_record(session.color_config), bytes_of_record(defaults));
        EXPECT_EQ(color_box1_normal, defaults.get(color_cfg::color_box1_normal));
        EXPECT_EQ(session.redraw_main_menu, 0);
    }
}

// Enter on the untouched sample counts as a change: the marker bytes in the file are replaced
// although the record keeps its values.
TEST_F(ColorConfig, PickingTheSameColourStillSaves) {
    script({KEY_ENTER, KEY_CTRL_END});
    color_config_edit(session);
    EXPECT_EQ(read_file(path), bytes_of_record(defaults));
    EXPECT_EQ(session.redraw_main_menu, 1);
}

TEST_F(ColorConfig, SnowCheckingAloneKeepsTheColours) {
    // Shift-Tab on the first field wraps round to the snow-checking switch at the end, and 'y'
    // answers its popup.
    script({KEY_SHIFT_TAB, KEY_SNAPSHOT, 'y', KEY_CTRL_END});
    color_config_edit(session);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(shot_has(0, " Snow Checking? "));
    color_cfg want = defaults;
    want.set(color_cfg::snow_check, 1);
    EXPECT_EQ(read_file(path), bytes_of_record(want));
}

// A switch byte that says yes other than by 1 is kept as read when Yes is chosen.
TEST_F(ColorConfig, YesOnASwitchAlreadyOnKeepsItsByte) {
    session.color_config.set(color_cfg::snow_check, 5);
    script({KEY_SHIFT_TAB, 'y', KEY_CTRL_END});
    color_config_edit(session);
    expect_script_used();
    EXPECT_EQ(session.color_config.get(color_cfg::snow_check), 5);
}

TEST_F(ColorConfig, ScreenShowsNamesSamplesAndTheSwitch) {
    // One look while the first chooser is up (it covers columns 28-79 of rows
    // 4-15), one while the snow-checking popup is up (rows 13-18).
    script({KEY_SNAPSHOT, KEY_SHIFT_TAB, KEY_SNAPSHOT, KEY_ESC});
    color_config_edit(session);
    expect_script_used();
    ASSERT_EQ(shots.size(), 2u);
    // A text row takes 81 characters, 80 columns and one separator, while shot_attrs has 80
    // entries a row. Row 10, column 56 is therefore index 866 in the text but 856 in the
    // attributes.
    auto at = [&](int shot, int r, int c, int n) { return shots[shot].substr(r * 81 + c, n); };
    EXPECT_EQ(at(0, 6, 2, 26), " Edit Color Configuration ");
    EXPECT_EQ(at(0, 18, 2, 19), " Press F1 for Help ");
    EXPECT_EQ(at(0, 8, 5, 19), "Box 1 Normal Color:");
    EXPECT_EQ(at(0, 16, 3, 25), "Enable Snow Checking? No_");
    EXPECT_EQ(at(0, 16, 30, 32), "<--- Needed for old CGA monitors");
    const std::string name = color_name(0x4F);
    EXPECT_EQ(at(1, 10, 8, static_cast<int>(17 + name.size())), "Error Box Color: " + name);
    // Taken from the second shot, because in the first one the chooser covers column 56 of this
    // row.
    EXPECT_EQ(at(1, 10, 56, 6), "(XXXX)");
    EXPECT_EQ(shot_attrs[1][10 * 80 + 56], 0x4F);  // the sample in its own colour
    EXPECT_EQ(shot_attrs[1][10 * 80 + 25], defaults.get(color_cfg::color_box1_normal));
}

TEST_F(ColorConfig, AFailedWriteIsReported) {
    fault_io io;
    // The first pwrite fails with ENOSPC, so the save is tried and fails. The space at the end of
    // the script dismisses the error box.
    io.fail_nth(io_call::pwrite, 1, ENOSPC, true);
    set_host_io(&io);
    script({KEY_RIGHT, KEY_ENTER, KEY_CTRL_END, KEY_SNAPSHOT, ' '});
    color_config_edit(session);
    // io is a local object, so the hook is cleared before it goes out of scope.
    set_host_io(nullptr);
    expect_script_used();
    EXPECT_TRUE(io.fired());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(shot_has(0, " An ERROR Has Occurred! "));
    EXPECT_TRUE(shot_has(0, "Unable to save the colors to "));
    EXPECT_TRUE(shot_has(0, "kvconf.cfg: "));
    EXPECT_TRUE(shot_has(0, std::strerror(ENOSPC)));
    EXPECT_EQ(read_file(path), marker);
    // The colours still apply for this run.
    EXPECT_EQ(color_box1_normal, 0x18);
    EXPECT_EQ(session.redraw_main_menu, 1);
}

// Left and Right step the low four bits (16 foregrounds), Up and Down the three background bits (8
// rows). From 0x1E, Right gives 0x1F and Down then gives 0x2F. In 0x9F the top bit is the blink:
// Right wraps to 0x10, Left returns to 0x1F, and the blink is gone because the sample was moved.
TEST_F(ColorConfig, ChooserMovesWrapsAndRefusesSameColours) {
    struct {
        const char* what;
        std::uint16_t start;
        std::vector<std::uint16_t> keys;
        std::uint16_t result;
        std::uint16_t word;
    } cases[] = {
        {"Enter takes the current sample", 0x1E, {KEY_ENTER}, EDIT_ACCEPT, 0x1E},
        {"Right and Down", 0x1E, {KEY_RIGHT, KEY_DOWN, KEY_ENTER}, EDIT_ACCEPT, 0x2F},
        {"Left wraps from 0 to 15", 0x10, {KEY_LEFT, KEY_ENTER}, EDIT_ACCEPT, 0x1F},
        {"Right wraps from 15 to 0", 0x1F, {KEY_RIGHT, KEY_ENTER}, EDIT_ACCEPT, 0x10},
        {"Up wraps from 0 to 7", 0x0E, {KEY_UP, KEY_ENTER}, EDIT_ACCEPT, 0x7E},
        {"Down wraps from 7 to 0", 0x7E, {KEY_DOWN, KEY_ENTER}, EDIT_ACCEPT, 0x0E},
        {"Esc keeps the word", 0x1E, {KEY_RIGHT, KEY_ESC}, EDIT_ABORT, 0x1E},
        {"Tab", 0x1E, {KEY_DOWN, KEY_TAB}, EDIT_NEXT, 0x1E},
        {"Shift-Tab", 0x1E, {KEY_SHIFT_TAB}, EDIT_PREV, 0x1E},
        {"Alt-X", 0x1E, {KEY_ALT_X}, EDIT_SAVE_EXIT, 0x1E},
        {"PgUp", 0x1E, {KEY_PGUP}, EDIT_PGUP, 0x1E},
        {"PgDn", 0x1E, {KEY_PGDN}, EDIT_PGDN, 0x1E},
        {"15 on 7 is fine", 0x7F, {KEY_ENTER}, EDIT_ACCEPT, 0x7F},
        {"a blinking colour accepted at once keeps its blink", 0x9F, {KEY_ENTER}, EDIT_ACCEPT, 0x9F},
        {"a blinking colour starts on its background's row", 0x9F, {KEY_RIGHT, KEY_LEFT, KEY_ENTER}, EDIT_ACCEPT, 0x1F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The chooser writes through the pointer, so each case gets its own copy of the start
        // value.
        std::uint16_t word = c.start;
        push_keys(mc, c.keys);
        EXPECT_EQ(color_cfg_pick("Test", &word), c.result);
        EXPECT_EQ(word, c.word);
        expect_script_used();
    }
    EXPECT_EQ(mc.error_beeps(), 0u);
}

// On 0x77 Enter brings up the notice instead of returning. The space closes it, 'z' is refused
// with a beep, and Right moves to 0x78, which Enter accepts.
TEST_F(ColorConfig, ChooserRefusesTheSameForegroundAndBackground) {
    std::uint16_t word = 0x77;
    script({KEY_SNAPSHOT, KEY_ENTER, KEY_SNAPSHOT, ' ', 'z', KEY_RIGHT, KEY_ENTER});
    EXPECT_EQ(color_cfg_pick("Box 1 Normal Color", &word), EDIT_ACCEPT);
    expect_script_used();
    EXPECT_EQ(word, 0x78);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shot_has(0, " Select Color for Box 1 Normal Color "));
    EXPECT_TRUE(shot_has(0, " Press Enter to select, ESC to abort "));
    EXPECT_TRUE(shot_has(1, "You cannot select both background and foreground colors to be the same!"));
    EXPECT_EQ(mc.error_beeps(), 2u);  // the notice, and the refused 'z'
}

}  // namespace
