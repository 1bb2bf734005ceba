/*
 * Drives windows and message boxes against an in-memory console and compares screen, cursor, tones
 * and leftover keys with what is expected. Each test installs its own console, paints a patterned
 * screen where a restore matters, queues keys or clicks, and only then opens a box, because a box
 * waits for its input inside the call. What a box shows while it waits is checked from a hot key
 * handler queued ahead of the answer. After closing, the cells are compared with a copy taken
 * before.
 */
#include "tui/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_console.h"
#include "tui/mouse.h"

namespace {

// The console lives in the fixture, so each test starts with a new one. TearDown must uninstall it
// before the fixture is destroyed, or the global console pointer would dangle.
struct window_fixture : ::testing::Test {
    memory_console mc;
    void SetUp() override {
        set_console(&mc);
        hotkey_reset();
        // adapter_mono is a global, and ShadowRecoloursOnly leaves it at 1, so it is cleared
        // before each test.
        adapter_mono = 0;
    }
    void TearDown() override {
        hotkey_reset();
        set_console(nullptr);
    }
    // Every cell different, so a misplaced restore shows.
    void paint_pattern() {
        // Characters run from '!' to 'z', so a blank on screen never comes from the pattern. Cells
        // that share a character, such as (0,7) and (1,0), both '(', still differ in attribute: 7
        // against 1.
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                scr_put_cells(static_cast<std::uint8_t>('!' + (r * 7 + c) % 90),
                              static_cast<std::uint16_t>((r + c) & 0x7F), make_pos(r, c), 1);
    }
    // Two bytes a cell, character first and attribute second: cell (r, c) starts at (r * 80 + c) *
    // 2, so (9, 12) has its character at 1464 and its attribute at 1465.
    std::vector<std::uint8_t> cells() const {
        std::vector<std::uint8_t> v(25 * 80 * 2);
        mc.read_cell_str(0, 0, v.data(), 25 * 80);
        return v;
    }
};

using Windows = window_fixture;
using MessageBoxes = window_fixture;

TEST_F(Windows, StackRestoresScreenAndCursorExactly) {
    paint_pattern();
    cursor_set(make_pos(7, 9));
    cursor_shape(2);
    const auto before = cells();

    WINDOW* a = win_open(make_pos(2, 3), make_pos(12, 40), 0x1F, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mc.cursor_row(), 7);  // opening leaves the cursor alone
    // Shape and position change after a is open, so closing b has to bring back these values and
    // closing a the older ones. A single saved cursor shared by both windows would fail here.
    cursor_shape(4);
    cursor_set(make_pos(5, 5));
    const auto with_a = cells();

    WINDOW* b = win_open_shadow(make_pos(10, 30), make_pos(24, 79), 0x4E, 3);  // shadow runs off the screen
    ASSERT_NE(b, nullptr);
    cursor_shape(0);
    cursor_set(make_pos(20, 40));
    scr_put_text(make_pos(15, 35), 0, 0x4E, "inside b");

    // Windows close in the reverse order of opening; b's saved cells include part of a, so they
    // are only right while a is still up.
    win_close_shadow(b);
    EXPECT_EQ(cells(), with_a);
    EXPECT_EQ(cursor_get(), make_pos(5, 5));
    // Preset to a wrong value, so the check for 0 proves that the call wrote it.
    std::uint16_t attr = 1;
    EXPECT_EQ(cursor_get_type(&attr), 0x000F);
    EXPECT_EQ(attr, 0);

    win_close(a);
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(cursor_get(), make_pos(7, 9));
    EXPECT_EQ(cursor_get_type(&attr), 0x0007);
    EXPECT_EQ(attr, 0);
}

// Opening over a hidden cursor and then showing one inside the window must not leave it visible
// after the close.
TEST_F(Windows, HiddenCursorComesBackHidden) {
    cursor_shape(0);
    WINDOW* w = win_open(make_pos(0, 0), make_pos(3, 3), 7, 0);
    cursor_shape(4);
    win_close(w);
    EXPECT_TRUE(mc.cursor_hidden());
}

TEST_F(Windows, FrameStyles) {
    struct {
        std::uint16_t style;
        const char* chars;  // UL UR LL LR vertical horizontal
    } cases[] = {
        {0, "\xDA\xBF\xC0\xD9\xB3\xC4"},
        {1, "\xD5\xB8\xD4\xBE\xB3\xCD"},
        {2, "\xD6\xB7\xD3\xBD\xBA\xC4"},
        {3, "\xC9\xBB\xC8\xBC\xBA\xCD"},
        {7, "      "},
    };
    for (const auto& c : cases) {
        paint_pattern();
        WINDOW* w = win_open(make_pos(3, 10), make_pos(6, 15), 0x1E, c.style);
        ASSERT_NE(w, nullptr);
        const std::string f = c.chars;
        // The window is 6 columns wide, so 4 horizontals stand between the corners: style 1 gives
        // D5, four CD, B8. The blanks expected in the middle rows also prove that the inside is
        // cleared of the pattern.
        std::string top = f.substr(0, 1) + std::string(4, f[5]) + f.substr(1, 1);
        std::string mid = f.substr(4, 1) + "    " + f.substr(4, 1);
        std::string bot = f.substr(2, 1) + std::string(4, f[5]) + f.substr(3, 1);
        EXPECT_EQ(mc.text_at(3, 10, 6), top) << c.style;
        EXPECT_EQ(mc.text_at(4, 10, 6), mid) << c.style;
        EXPECT_EQ(mc.text_at(5, 10, 6), mid) << c.style;
        EXPECT_EQ(mc.text_at(6, 10, 6), bot) << c.style;
        for (int r = 3; r <= 6; ++r)
            for (int col = 10; col <= 15; ++col) EXPECT_EQ(mc.attr_at(r, col), 0x1E);
        win_close(w);
    }
}

TEST_F(Windows, ShadowRecoloursOnly) {
    for (int mono : {0, 1}) {
        adapter_mono = static_cast<std::uint16_t>(mono);
        paint_pattern();
        const auto before = cells();
        WINDOW* w = win_open_shadow(make_pos(5, 10), make_pos(8, 20), 0x1F, 0);
        const std::uint8_t shade = mono ? 7 : 8;
        // Row below: columns 12..21; column right: rows 6..9.
        for (int c = 0; c < 80; ++c) {
            // The window covers rows 5-8 and columns 10-20. Its shadow starts two columns in and
            // one row down, so (9, 10), (9, 11) and (5, 21) keep their attributes.
            bool shaded = c >= 12 && c <= 21;
            EXPECT_EQ(mc.attr_at(9, c), shaded ? shade : before[(9 * 80 + c) * 2 + 1]) << c;
            EXPECT_EQ(mc.char_at(9, c), before[(9 * 80 + c) * 2]);
        }
        for (int r = 0; r < 25; ++r) {
            bool shaded = r >= 6 && r <= 9;
            EXPECT_EQ(mc.attr_at(r, 21), shaded ? shade : before[(r * 80 + 21) * 2 + 1]) << r;
        }
        win_close_shadow(w);
        EXPECT_EQ(cells(), before);
    }
}

// A hot key that records the screen while a box waits, then lets the box go on.
std::vector<std::string> snapshots;
// Hot key handlers are plain functions without captures, so the running test's console reaches
// them through this global.
memory_console* snap_console = nullptr;
// Returning 0 uses the key up, so even a box that takes any key goes on waiting for the next one
// in the queue.
std::uint16_t snapshot(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
    snapshots.push_back(snap_console->screen_text());
    return 0;
}
constexpr std::uint16_t KEY_SNAP = KEY_F1;

struct box_fixture : window_fixture {
    void SetUp() override {
        // The base set-up must run first: it resets the hot keys and would wipe the one set below.
        window_fixture::SetUp();
        snapshots.clear();
        snap_console = &mc;
        hotkey_set(KEY_SNAP, snapshot);
    }
    // A row of the screen text takes 81 characters, 80 cells and one separator, so row 10 starts
    // at 810. A missing shot throws instead of reading past the list.
    std::string row(std::size_t shot, int r) const { return snapshots.at(shot).substr(r * 81, 80); }
};

using ErrorBox = box_fixture;

TEST_F(ErrorBox, LayoutTitleAndRestore) {
    const std::string reason =
        "Not deleted, listing unchanged: /srv/bbs/files/a/rather/long/path/FILELIST.BBS: "
        "rename failed: No space left on device";
    struct {
        std::uint16_t kind;
        std::string message;
        std::vector<std::string> lines;  // as shown, centred, from row 12; the box grows with them
        std::string title;
        int title_col;
    } cases[] = {
        {ERROR_BOX_ERROR, "ten chars!", {"ten chars!"}, " An ERROR Has Occurred! ", 29},
        // A long word is split at the box's edge, never cut off.
        {ERROR_BOX_NOTICE, std::string(80, 'm'), {std::string(74, 'm'), std::string(6, 'm')}, " NOTICE! ", 35},
        // Wrapped at spaces: every word of the reason is shown.
        {ERROR_BOX_ERROR,
         reason,
         {"Not deleted, listing unchanged:", "/srv/bbs/files/a/rather/long/path/FILELIST.BBS: rename failed: No space",
          "left on device"},
         " An ERROR Has Occurred! ",
         29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        snapshots.clear();
        // Tones and snapshots add up in objects that outlive one case, so both are emptied before
        // the exact counts below.
        mc.clear_tones();
        paint_pattern();
        cursor_set(make_pos(3, 4));
        const auto before = cells();
        mc.push_key(KEY_SNAP);  // F1 in the box is handled and leaves it up
        mc.push_key('x');
        error_box(c.kind, 0, c.message.c_str(), 0, 0);
        ASSERT_EQ(snapshots.size(), 1u);
        EXPECT_EQ(mc.error_beeps(), 1u);
        EXPECT_EQ(row(0, 10).substr(c.title_col, c.title.size()), c.title);
        const int n = static_cast<int>(c.lines.size());
        for (int i = 0; i < n; ++i) {
            const std::string& line = c.lines[i];
            // Half the free space, less one: 10 characters start at column 34, 74 at column 2 and
            // the split-off 6 at column 36.
            const int col = std::max(0, (80 - static_cast<int>(line.size())) / 2 - 1);
            EXPECT_EQ(row(0, 12 + i).substr(col, line.size()), line);
            EXPECT_EQ(row(0, 12 + i).substr(2, col - 2), std::string(col - 2, ' '));
        }
        // The prompt follows the last message line and the frame's bottom follows the prompt:
        // three lines put them on rows 15 and 16, one line on rows 13 and 14.
        EXPECT_EQ(row(0, 12 + n).substr(25, 28), "Press any key to continue...");
        EXPECT_EQ(row(0, 13 + n)[1], '\xC8');
        EXPECT_EQ(row(0, 13 + n)[0], before[((13 + n) * 80) * 2]);  // column 0 untouched
        EXPECT_EQ(cells(), before);
        EXPECT_EQ(cursor_get(), make_pos(3, 4));
    }
}

TEST_F(ErrorBox, AttributeIsFixedAndCursorWaitsBehindPrompt) {
    // Static, so the lambda can use it without a capture and still convert to a plain function
    // pointer.
    static memory_console* m;
    m = &mc;
    hotkey_set(KEY_F5, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
        EXPECT_EQ(m->cursor_row(), 13);
        // The prompt starts at column 25 and is 28 characters long, so the cursor stands just
        // behind it, at column 53.
        EXPECT_EQ(m->cursor_col(), 25 + 28);
        for (int r = 10; r <= 14; ++r) {
            EXPECT_EQ(m->attr_at(r, 1), 0x4F);
            EXPECT_EQ(m->attr_at(r, 78), 0x4F);
            EXPECT_EQ(m->attr_at(r, 0), 0x07);
            EXPECT_EQ(m->attr_at(r, 79), 0x07);
        }
        return 0;
    });
    mc.push_key(KEY_F5);
    mc.push_key(KEY_ESC);
    error_box(ERROR_BOX_ERROR, 0, "msg", 0, 0);
    EXPECT_EQ(mc.keys_left(), 0u);
}

TEST(ErrorBoxFatal, EndsProgramWithMessageOnStderr) {
    // A fatal box ends the process, so it runs in a child process, which the threadsafe style
    // starts by running the test program afresh. The statement sets up its own console for that
    // reason.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            memory_console mc;
            set_console(&mc);
            mc.push_key('x');
            error_box(ERROR_BOX_FATAL, 0, "disk on fire", 0, 0);
        },
        ::testing::ExitedWithCode(255), "A Fatal Error Occurred --\n disk on fire\n\n");
}

using YesNo = box_fixture;

TEST_F(YesNo, AcceptsEitherCaseAndBeepsAtOthers) {
    struct {
        std::vector<std::uint16_t> keys;
        std::uint16_t answer;
        std::size_t refused;
    } cases[] = {
        {{'y'}, 1, 0},
        {{'Y'}, 1, 0},
        {{'n'}, 0, 0},
        {{'N'}, 0, 0},
        {{KEY_ENTER, KEY_ESC, 'x', 0x159, 'n'}, 0, 4},  // 0x159 is not upper-cased into 'Y'
    };
    for (const auto& c : cases) {
        mc.clear_tones();
        paint_pattern();
        const auto before = cells();
        for (auto k : c.keys) {
            mc.push_key(k);
            // Without the pause the refused keys would count as one paste and give a single beep
            // instead of four.
            mc.push_delay(200);  // typed one by one
        }
        EXPECT_EQ(yesno_box("Save", "Save changes?", 0x1E, 0x1F, 0, 0, 0), c.answer);
        EXPECT_EQ(mc.error_beeps(), 1 + c.refused);  // one on opening
        EXPECT_EQ(cells(), before);
    }
}

TEST_F(YesNo, APastedTextIsDroppedAtOnceWithOneBeep) {
    mc.clear_tones();
    std::string pasted;
    // The repeated words hold neither y nor n, so nothing in the paste can answer the question.
    for (int i = 0; i < 1000; ++i) pasted += "lorem ipsum "[i % 12];
    mc.push_text(pasted);
    mc.push_delay(200);
    mc.push_text("n");
    EXPECT_EQ(yesno_box("Save", "Save changes?", 0x1E, 0x1F, 0, 0, 0), 0);
    EXPECT_EQ(mc.error_beeps(), 2u);  // on opening, and once for the paste
    EXPECT_EQ(mc.keys_left(), 0u);
    // An answer inside the paste still answers.
    mc.push_text("xyz");
    EXPECT_EQ(yesno_box("Save", "Save changes?", 0x1E, 0x1F, 0, 0, 0), 1);
    // The box stops reading at the 'y'; what was typed behind it stays queued for the next reader.
    EXPECT_EQ(key_wait(0, 0, 0), 'z');
}

TEST_F(YesNo, Layout) {
    mc.push_key(KEY_SNAP);
    mc.push_key('y');
    yesno_box("Exit", "Do you really want to leave?", 0x1E, 0x1F, 0, 0, 0);
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(row(0, 11).substr(1, 9), "\xD5 Exit \xCD\xCD");
    EXPECT_EQ(row(0, 13).substr(25, 28), "Do you really want to leave?");  // (80 - 28) / 2 - 1
    EXPECT_EQ(row(0, 15).substr(1, 2), "\xD4\xCD");
}

TEST_F(YesNo, CursorAndAttributes) {
    // Hook a key that checks the state while the question waits.
    static memory_console* m;
    m = &mc;
    hotkey_set(KEY_F5, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
        EXPECT_EQ(m->cursor_row(), 13);
        EXPECT_EQ(m->cursor_col(), 25 + 28);
        EXPECT_FALSE(m->cursor_hidden());
        EXPECT_EQ(m->cursor_type().first_line, 13);
        EXPECT_EQ(m->attr_at(11, 3), 0x1E);  // title in the text attribute
        EXPECT_EQ(m->attr_at(12, 3), 0x1F);  // box in the box attribute
        EXPECT_EQ(m->attr_at(13, 25), 0x1E);
        // The box's bottom is row 15, so row 16 holds only its shadow.
        EXPECT_EQ(m->attr_at(16, 3), 8);  // shadow
        return 0;
    });
    mc.push_key(KEY_F5);
    mc.push_key('n');
    EXPECT_EQ(yesno_box("Exit", "Do you really want to leave?", 0x1E, 0x1F, 0, 0, 0), 0);
}

// A click on a letter of the "(Y/N)" a question shows (or on its bracket) is
// that answer; a question that shows none takes no clicks at all.
TEST_F(YesNo, AClickOnAShownAnswerChoosesIt) {
    const std::string shown = "Save the changes? (Y/N) ";  // from column 27: Y at 46, N at 48
    const std::string bare = "Are you SURE that you want to leave? ";
    // The bracket is character 74 and lands on column 75, the last one shown; the Y would be at
    // column 76. A click on either must do nothing, though the bracket is visible.
    const std::string cut = std::string(72, 'q') + " (Y/N) ";  // from column 2: its answers lie past the 74 shown
    struct click {
        int row, col;
    };
    const struct {
        const char* name;
        const std::string& question;
        std::vector<click> clicks;
        std::uint16_t then_key;  // 0: none needed
        std::uint16_t answer;
    } cases[] = {
        {"yes", shown, {{13, 46}}, 0, 1},
        {"its bracket", shown, {{13, 45}}, 0, 1},
        {"no", shown, {{13, 48}}, 0, 0},
        {"the other bracket", shown, {{13, 49}}, 0, 0},
        {"the slash, the question, another row: nothing", shown, {{13, 47}, {13, 30}, {12, 46}, {14, 48}}, 'y', 1},
        {"no answers shown", bare, {{13, 20}, {13, 40}, {12, 10}}, 'n', 0},
        {"answers cut off", cut, {{13, 75}, {13, 76}}, 'y', 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mc.clear_tones();
        paint_pattern();
        const auto before = cells();
        for (const click& k : c.clicks) mc.push_click(k.row, k.col);
        if (c.then_key) mc.push_key(c.then_key);
        EXPECT_EQ(yesno_box("Save", c.question.c_str(), 0x1E, 0x1F, 0, 0, 0), c.answer);
        EXPECT_EQ(mc.error_beeps(), 1u);  // the opening one: a click that answers nothing is silent
        // Catches a click taken by mistake: a click above the Y that answered yes would give the
        // expected result, but leave later clicks and the 'y' in the queue.
        EXPECT_EQ(mc.keys_left(), 0u);
        EXPECT_EQ(cells(), before);
    }
}

TEST_F(YesNo, ADoubleClickAnswersOnceAndLeavesTheScreenBelowAlone) {
    // The screen under the box takes every click.
    const mouse_claim below([](const mouse_event&) { return true; });
    // This queues two presses on the N. The first closes the box, and the second would then reach
    // the claim below, which takes everything, unless it is dropped.
    mc.push_double_click(13, 48);
    mc.push_key('a');
    EXPECT_EQ(yesno_box("Save", "Save the changes? (Y/N) ", 0x1E, 0x1F, 0, 0, 0), 0);
    EXPECT_EQ(key_wait(0, 0, 0), 'a');
}

TEST_F(MessageBoxes, InfoBoxStaysUpUntilClosed) {
    paint_pattern();
    cursor_set(make_pos(1, 1));
    const auto before = cells();
    WINDOW* w = info_box("Saving the message areas...", 0x30);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(mc.text_at(10, 29, 22), " For Your Information ");
    // The title has the box's attribute with the top bit set: 0x30 | 0x80 is 0xB0.
    EXPECT_EQ(mc.attr_at(10, 29), 0xB0);
    EXPECT_EQ(mc.text_at(12, 25, 27), "Saving the message areas...");  // (80 - 27) / 2 - 1
    EXPECT_EQ(mc.attr_at(12, 25), 0x30);
    EXPECT_TRUE(mc.cursor_hidden());
    info_box_close(w);
    EXPECT_EQ(cells(), before);
    EXPECT_FALSE(mc.cursor_hidden());

    std::string long_msg(90, 'L');
    w = info_box(long_msg.c_str(), 0x30);
    // A line in this box holds 72 characters, columns 3 to 74; column 75 stays blank although the
    // message has 90.
    EXPECT_EQ(mc.text_at(12, 3, 72), std::string(72, 'L'));
    EXPECT_EQ(mc.text_at(12, 75, 1), " ");
    info_box_close(w);
}

}  // namespace
