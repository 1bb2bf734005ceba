/*
 * Drives the help reader through whole sessions on an in-memory console and checks the pages it
 * draws. build_help turns topic descriptions into the bytes of a help file, which is written to a
 * temporary directory and opened. Keys and mouse events are queued first, then a single key wait
 * consumes them: F1 opens help, F5 stores a picture of the screen in a global list, Esc leaves,
 * and a final 'z' comes back to the test. The pictures are examined afterwards, when the screen is
 * already restored. The toolkit's state is global, so the fixture resets it around each test.
 */
#include "tui/help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_console.h"
#include "test_support.h"
#include "tui/window.h"

namespace {

// ---- a help file built by hand, byte by byte

struct link_spec {
    // The name of the topic the link leads to, matched without regard to case. It must fit its
    // 41-byte field with the terminator, as build_help does not check.
    std::string target;
    // Column and line count from 0 within the text, not the screen. The length is the number of
    // cells the bar covers.
    int column, line, length;
};
struct topic_spec {
    // An empty title makes the page show " Help System " instead.
    std::string name, title;
    std::vector<std::string> lines;
    std::vector<link_spec> links;
};

// Stores a number low byte first. The string must already reach to at + 2, as nothing is appended.
void put16(std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// Bodies are written in reverse order with junk between them, so that only
// the stored offsets lead to them.
std::string build_help(const std::vector<topic_spec>& topics, const std::string& magic = "HELPGEN") {
    // Header and topic table are laid out as zeros first, which gives the names and titles their
    // terminators. The bodies are appended behind and their offsets filled in later.
    std::string f(14 + topics.size() * 110, '\0');
    // Replacing as many bytes as are put in keeps the size. A magic of eight letters overwrites
    // the zero that would end it, which the "no terminator" case relies on.
    f.replace(0, magic.size(), magic);
    put16(f, 8, static_cast<unsigned>(topics.size()));
    f[10] = 'Q';  // bytes 10-13 are not read
    // The test comes before the decrement, so three topics are visited as 2, 1, 0 and the unsigned
    // counter does not wrap inside the loop.
    for (std::size_t k = topics.size(); k-- > 0;) {
        const topic_spec& t = topics[k];
        f += "JUNK";
        // Topic k has its record at 14 + k * 110, so the third one is at 234, whatever the order
        // of the bodies.
        std::size_t rec = 14 + k * 110;
        f.replace(rec, t.name.size(), t.name);
        f.replace(rec + 41, t.title.size(), t.title);
        // Taken after the junk and before the links, so it is the exact start of the body.
        auto body = static_cast<unsigned>(f.size());
        for (int i = 0; i < 4; ++i) f[rec + 102 + i] = static_cast<char>((body >> (8 * i)) & 0xFF);
        put16(f, rec + 106, static_cast<unsigned>(t.lines.size()));
        put16(f, rec + 108, static_cast<unsigned>(t.links.size()));
        for (const auto& l : t.links) {
            // The zero fill terminates the target. Column, line and length follow at 41, 43 and
            // 45.
            std::string r(47, '\0');
            r.replace(0, l.target.size(), l.target);
            put16(r, 41, static_cast<unsigned>(l.column));
            put16(r, 43, static_cast<unsigned>(l.line));
            put16(r, 45, static_cast<unsigned>(l.length));
            f += r;
        }
        for (const auto& line : t.lines) {
            // A line is written as a two-byte length and its characters, without a terminator.
            std::string len(2, '\0');
            put16(len, 0, static_cast<unsigned>(line.size()));
            f += len + line;
        }
    }
    return f;
}

// The order gives the page numbers 1 to 3. In "menus" the third link is on the line above the
// other two, so stepping in file order differs from stepping by screen position, and its target
// does not exist. "MENUS" tests that a link ignores case.
const std::vector<topic_spec> sample = {
    {"menus",
     "The Menus",
     {"Use the arrows.", "See the field editor and popups."},
     {{"field editor", 8, 1, 16}, {"popup menu", 25, 1, 6}, {"Nowhere", 0, 0, 3}}},
    {"field editor", "Typing in a Field", {"Type over the underscores.", "", "Back to menus."}, {{"MENUS", 8, 2, 5}}},
    {"popup menu", "", {"Press a letter."}, {}},
};

constexpr std::uint16_t N = 0x03, H = 0x0E;  // help normal and hilite
constexpr std::uint16_t KEY_SNAP = KEY_F5;

// What one F5 saw. The attributes lie row by row, 80 to a row. It must be a copy, because help
// puts the old screen back before the test can look.
struct shot {
    std::string text;
    std::vector<std::uint8_t> attrs;
    int cursor_row, cursor_col;
    bool hidden;
};
// Globals, because a hotkey handler is a plain function and is given no pointer to the fixture.
std::vector<shot> shots;
memory_console* snap_console = nullptr;
// The hotkey handler. It returns 0 so that the key wait goes on and F5 does not reach the help
// page or the caller.
std::uint16_t snapshot(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
    shot s{snap_console->screen_text(),
           {},
           snap_console->cursor_row(),
           snap_console->cursor_col(),
           snap_console->cursor_hidden()};
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) s.attrs.push_back(snap_console->attr_at(r, c));
    shots.push_back(s);
    return 0;
}

struct help_fixture : ::testing::Test {
    memory_console mc;
    temp_dir dir;
    // Earlier tests may have left global toolkit state behind, so it is cleared before the
    // snapshot key is bound. The binding follows hotkey_reset, which would otherwise remove it.
    void SetUp() override {
        set_console(&mc);
        hotkey_reset();
        help_close();
        help_context_clear();
        shots.clear();
        snap_console = &mc;
        hotkey_set(KEY_SNAP, snapshot);
    }
    void TearDown() override {
        help_close();
        help_context_clear();
        hotkey_reset();
        // The console is a member of the fixture, so the toolkit must let go of it before the
        // fixture is destroyed.
        set_console(nullptr);
    }
    void open_sample(const std::vector<topic_spec>& topics = sample) {
        write_file(dir.file("kvconf.hlp"), build_help(topics));
        // The highlight colour is passed before the normal one, and 0 means success.
        ASSERT_EQ(help_open(dir.file("kvconf.hlp").c_str(), H, N), 0);
    }
    // The step is 81 because each row of the screen text is 80 characters and a line break. The
    // attributes below have no such gap.
    static std::string row(const shot& s, int r) { return s.text.substr(r * 81, 80); }
    static std::uint8_t attr(const shot& s, int r, int c) { return s.attrs[r * 80 + c]; }
    // Characters and attributes, two bytes a cell, so that a comparison also notices a colour that
    // was not restored.
    std::vector<std::uint8_t> cells() const {
        std::vector<std::uint8_t> v(25 * 80 * 2);
        mc.read_cell_str(0, 0, v.data(), 25 * 80);
        return v;
    }
    // Runs one key wait: F1, the given keys inside help with a snapshot after each, Esc, then 'z'.
    void run_help(const std::vector<std::uint16_t>& keys, std::uint16_t show_clock = 0, pos_t clock = 0) {
        // The first picture is taken before the given keys, so n keys leave n + 1 pictures, and
        // picture i shows the page after i keys.
        mc.push_key(KEY_F1);
        mc.push_key(KEY_SNAP);
        for (auto k : keys) {
            mc.push_key(k);
            mc.push_key(KEY_SNAP);
        }
        mc.push_key(KEY_ESC);
        mc.push_key('z');
        // Getting 'z' shows that help consumed the keys before it and closed on Esc.
        EXPECT_EQ(key_wait(show_clock, clock, 0x17), 'z');
    }
};

using HelpPage = help_fixture;
using HelpOpen = help_fixture;

TEST_F(HelpPage, ContextIgnoresCaseAndPageIsLaidOut) {
    open_sample();
    // Text and colour differ from row to row, so a row restored in the wrong place or with the
    // wrong attribute is noticed.
    for (int r = 0; r < 25; ++r) scr_printf(make_pos(r, 0), 0, static_cast<std::uint16_t>(r + 0x10), "under %d", r);
    cursor_set(make_pos(4, 4));
    const auto before = cells();
    help_context_set("Field Editor");
    run_help({});
    ASSERT_EQ(shots.size(), 1u);
    const shot& s = shots[0];
    EXPECT_EQ(row(s, 1).substr(1, 22), "\xC9 Typing in a Field \xCD\xCD");
    EXPECT_EQ(attr(s, 1, 3), H);
    EXPECT_EQ(row(s, 1).substr(64, 15), std::string(14, '\xCD') + "\xBB");
    EXPECT_EQ(row(s, 2).substr(1, 30), "\xBA Type over the underscores.  ");
    EXPECT_EQ(row(s, 4).substr(3, 14), "Back to menus.");
    EXPECT_EQ(row(s, 23).substr(1, 22), "\xC8 Press ESC to return ");
    // The page number is the topic's place in the file, and "field editor" is second.
    EXPECT_EQ(row(s, 23).substr(68, 11), std::string(2, '\xCD') + " Page 2 \xBC");
    EXPECT_EQ(attr(s, 23, 75), N);
    EXPECT_EQ(attr(s, 2, 3), N);
    // The one link is selected: the bar attribute over its length.
    for (int c = 11; c < 16; ++c) EXPECT_EQ(attr(s, 4, c), 0x70);
    EXPECT_EQ(attr(s, 4, 16), N);
    // One row below the last one, so the cursor is off the screen.
    EXPECT_EQ(s.cursor_row, 25);
    EXPECT_TRUE(s.hidden);
    EXPECT_EQ(row(s, 0).substr(0, 7), "under 0");
    EXPECT_EQ(row(s, 24).substr(0, 8), "under 24");
    // Esc gives back the screen and cursor.
    EXPECT_EQ(cells(), before);
    EXPECT_EQ(cursor_get(), make_pos(4, 4));
    EXPECT_FALSE(mc.cursor_hidden());
    // The flag is back at 0, so a later F1 can open help again.
    EXPECT_EQ(help_active, 0);
}

TEST_F(HelpPage, LinksCycleAndLead) {
    open_sample();
    help_context_set("menus");
    // Links of "menus" on line 1: columns 11-26 and 28-33; a third on line 0, columns 3-5.
    run_help({KEY_TAB, KEY_RIGHT, ' ', KEY_SHIFT_TAB, KEY_UP, KEY_LEFT, KEY_DOWN, KEY_ENTER});
    ASSERT_EQ(shots.size(), 9u);
    // Finds the link whose first cell has the bar and checks that the others have the highlight
    // colour. Gives its number in file order, or -1 when none is selected.
    auto selected = [&](const shot& s) {
        int bar = -1, n = 0;
        const int cols[3][2] = {{3, 11}, {3, 28}, {2, 3}};  // (row, first column)
        for (int i = 0; i < 3; ++i)
            if (attr(s, cols[i][0], cols[i][1]) == 0x70) {
                bar = i;
                ++n;
            } else {
                EXPECT_EQ(attr(s, cols[i][0], cols[i][1]), H);
            }
        EXPECT_LE(n, 1);
        return bar;
    };
    // Tab, Right and space step forward and wrap from 2 to 0. Shift-Tab, Up and Left step back and
    // wrap from 0 to 2, and Down goes forward again to 1.
    const int expect[] = {0, 1, 2, 0, 2, 1, 0, 1};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(selected(shots[i]), expect[i]) << i;
    // The bar covers 16 cells from column 11, so 26 is its last.
    EXPECT_EQ(attr(shots[0], 3, 26), 0x70);
    EXPECT_EQ(attr(shots[0], 3, 27), N);
    // Enter on the second link shows "popup menu": empty title, page 3.
    EXPECT_EQ(row(shots[8], 1).substr(2, 13), " Help System ");
    EXPECT_EQ(row(shots[8], 23).substr(70, 8), " Page 3 ");
    EXPECT_EQ(row(shots[8], 2).substr(3, 15), "Press a letter.");
    // The page before had text on this row, and nothing of it may remain.
    EXPECT_EQ(row(shots[8], 3).substr(3, 15), std::string(15, ' '));
}

TEST_F(HelpPage, DeadLinkAndOneLinkTopic) {
    open_sample();
    help_context_set("MENUS");
    // Select the link to a topic that does not exist: Enter leaves the page.
    run_help({KEY_SHIFT_TAB, KEY_ENTER});
    ASSERT_EQ(shots.size(), 3u);
    // Shift-Tab wraps from the first link to the third, whose target does not exist. After Enter
    // the page and the selection are unchanged.
    EXPECT_EQ(row(shots[2], 1).substr(2, 11), " The Menus ");
    EXPECT_EQ(attr(shots[2], 2, 3), 0x70);

    // A topic with one link: moving keys do nothing, Enter follows it.
    shots.clear();
    help_context_set("field editor");
    run_help({KEY_TAB, KEY_LEFT, KEY_ENTER});
    ASSERT_EQ(shots.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(attr(shots[i], 4, 11), 0x70) << i;
    // The link is spelled "MENUS" and still finds "menus".
    EXPECT_EQ(row(shots[3], 1).substr(2, 11), " The Menus ");
    EXPECT_EQ(row(shots[3], 23).substr(70, 8), " Page 1 ");
}

TEST_F(HelpPage, PagingStopsAtBothEnds) {
    open_sample();
    help_context_set("menus");
    run_help({KEY_PGUP, KEY_PGDN, KEY_PGDN, KEY_PGDN, KEY_PGUP});
    // The first entry is the page before any key. PgUp on page 1 and the third PgDn on page 3
    // change nothing.
    const char* pages[] = {" Page 1 ", " Page 1 ", " Page 2 ", " Page 3 ", " Page 3 ", " Page 2 "};
    ASSERT_EQ(shots.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(row(shots[i], 23).substr(70, 8), pages[i]) << i;
    // Paging redraws from scratch with the first link selected; nothing of page 1 remains.
    EXPECT_EQ(row(shots[2], 3).substr(3, 20), std::string(20, ' '));
    EXPECT_EQ(attr(shots[2], 4, 11), 0x70);
    EXPECT_EQ(attr(shots[2], 3, 11), N);
}

TEST_F(HelpPage, TheWheelTurnsThePagesAndAClickFollowsALink) {
    open_sample();
    help_context_set("menus");
    mc.push_key(KEY_F1);
    // One turn up on the first page has no effect, three turns down reach page 3 and stay there,
    // and one up gives page 2.
    for (bool up : {true, false, false, false, true}) {
        mc.push_wheel(10, 40, up);
        mc.push_key(KEY_SNAP);
    }
    mc.push_key(KEY_ESC);
    // The second F1 starts again from the context's page, not from page 2 where the first session
    // ended.
    mc.push_key(KEY_F1);
    mc.push_click(3, 27);  // between the links: nothing
    mc.push_click(2, 4);   // the link that leads nowhere: selected, the page stays
    mc.push_key(KEY_SNAP);
    mc.push_double_click(3, 33);  // the last cell of the link to "popup menu", once
    mc.push_key(KEY_SNAP);
    mc.push_key(KEY_ESC);
    mc.push_key('z');
    EXPECT_EQ(key_wait(0, 0, 0x17), 'z');  // both help windows open from this one wait
    const char* pages[] = {" Page 1 ", " Page 2 ", " Page 3 ", " Page 3 ", " Page 2 ", " Page 1 ", " Page 3 "};
    ASSERT_EQ(shots.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(row(shots[i], 23).substr(70, 8), pages[i]) << i;
    // The click moved the bar to the link that leads nowhere, and the link selected before went
    // back to the highlight colour.
    EXPECT_EQ(attr(shots[5], 2, 3), 0x70);
    EXPECT_EQ(attr(shots[5], 3, 11), H);
    EXPECT_EQ(row(shots[6], 2).substr(3, 15), "Press a letter.");
    // The double click left nothing behind for the key wait after it.
    EXPECT_EQ(mc.keys_left(), 0u);
}

TEST_F(HelpPage, F1InsideHelpDoesNothing) {
    open_sample();
    help_context_set("menus");
    run_help({KEY_F1, KEY_PGDN});
    ASSERT_EQ(shots.size(), 3u);
    // A second help window on top would need its own Esc. Here the page is unchanged, PgDn still
    // works and one Esc leaves.
    EXPECT_EQ(shots[1].text, shots[0].text);
    EXPECT_EQ(row(shots[2], 23).substr(70, 8), " Page 2 ");
    EXPECT_EQ(mc.keys_left(), 0u);
}

TEST_F(HelpPage, ClockStopsOnlyWhenHelpCoversIt) {
    open_sample();
    help_context_set("menus");
    // Row 0 is above the help window, while row 23 is its bottom frame, where a running clock
    // would draw over it.
    struct {
        pos_t clock;
        bool runs;
    } cases[] = {{make_pos(0, 50), true}, {make_pos(23, 50), false}};
    for (const auto& c : cases) {
        shots.clear();
        mc.push_key(KEY_F1);
        mc.push_key(KEY_SNAP);
        // Lets the console's time pass between the two pictures, so that a running clock shows a
        // different text.
        mc.push_delay(3000);
        mc.push_key(KEY_SNAP);
        mc.push_key(KEY_ESC);
        mc.push_key('z');
        EXPECT_EQ(key_wait(1, c.clock, 0x17), 'z');
        ASSERT_EQ(shots.size(), 2u);
        // The clock is 18 cells wide, columns 50 to 67, on the row where it was placed.
        std::string later = row(shots[1], pos_row(c.clock)).substr(50, 18);
        if (c.runs) {
            EXPECT_NE(later, row(shots[0], pos_row(c.clock)).substr(50, 18));
            EXPECT_EQ(later.substr(0, 2), "[ ");
        } else {
            EXPECT_EQ(later, std::string(18, '\xCD'));  // the help window's frame, untouched
            // A clock drawn here would have left its own attribute, 0x17.
            EXPECT_EQ(attr(shots[1], 23, 63), N);
        }
    }
}

TEST_F(HelpPage, ColoursAndBar) {
    open_sample();
    // The usual bar, 0x70, would equal the normal colour here and could not be seen, hence the
    // swap. The call replaces the colours given to help_open.
    help_set_colors(0x7E, 0x70);  // normal with background 7: the bar becomes 0x07
    help_context_set("field editor");
    run_help({});
    EXPECT_EQ(attr(shots[0], 4, 11), 0x07);
    EXPECT_EQ(attr(shots[0], 2, 3), 0x70);
    EXPECT_EQ(attr(shots[0], 1, 3), 0x7E);
}

TEST_F(HelpPage, NoHelpBox) {
    open_sample();
    // No context at all and a context without a topic lead to the same box.
    for (const char* ctx : {"", "no such topic"}) {
        shots.clear();
        help_context_set(ctx);
        const auto before = cells();
        mc.push_key(KEY_F1);
        mc.push_key(KEY_SNAP);
        mc.push_key('q');  // closes the box
        mc.push_key('z');
        EXPECT_EQ(key_wait(0, 0, 0), 'z') << ctx;
        ASSERT_EQ(shots.size(), 1u);
        const shot& s = shots[0];
        EXPECT_EQ(row(s, 11).substr(24, 32), "\xC9" + std::string(30, '\xCD') + "\xBB");
        EXPECT_EQ(row(s, 12).substr(26, 27), "Sorry! No Help Available...");
        EXPECT_EQ(row(s, 13).substr(31, 17), "Press any key....");
        EXPECT_EQ(attr(s, 12, 26), H);
        EXPECT_EQ(attr(s, 12, 25), N);
        EXPECT_EQ(attr(s, 15, 30), 8);  // shadow
        EXPECT_EQ(s.cursor_row, 13);
        // The prompt begins at column 31 and has 17 characters, so the cursor waits in the cell
        // right behind it.
        EXPECT_EQ(s.cursor_col, 48);
        EXPECT_EQ(cells(), before);
    }
}

TEST_F(HelpOpen, RefusesBrokenFilesAndLeavesF1Unbound) {
    std::string good = build_help(sample);
    std::string far_body = good;
    // Sets the third byte of the offset, which adds 0x10 * 65536 = 1048576 to it, far more than
    // this small file holds.
    far_body[14 + 102 + 2] = 0x10;  // first topic's body offset beyond the file
    // 65535 topics of 65535 links each: the table is all there, the links would be 200 GB.
    std::string huge_links = std::string("HELPGEN\0\xFF\xFF\0\0\0\0", 14);
    std::string huge_topic(110, '\0');
    huge_topic[0] = 'x';
    huge_topic[108] = huge_topic[109] = '\xFF';
    // The table is complete at about 7 MB, so a check of the table alone would pass. The link
    // counts have to be weighed against the file's size before room is made for them.
    for (int t = 0; t < 0xFFFF; ++t) huge_links += huge_topic;
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short header", good.substr(0, 13)},
        {"wrong magic", build_help(sample, "HELPGEX")},
        {"no terminator", build_help(sample, "HELPGENX")},
        {"cut in the topic table", good.substr(0, 14 + 110 + 50)},
        {"links out of reach", far_body},
        {"link counts the file cannot hold", huge_links},
    };
    for (const auto& c : cases) {
        write_file(dir.file("bad.hlp"), c.bytes);
        EXPECT_EQ(help_open(dir.file("bad.hlp").c_str(), H, N), 1) << c.what;
        mc.push_key(KEY_F1);
        // F1 comes back as an ordinary key, which shows that the failed open did not bind it.
        EXPECT_EQ(key_wait(0, 0, 0), KEY_F1) << c.what;
    }
    EXPECT_EQ(help_open(dir.file("missing.hlp").c_str(), H, N), 1);
    mc.push_key(KEY_F1);
    EXPECT_EQ(key_wait(0, 0, 0), KEY_F1);
}

TEST_F(HelpOpen, MagicInLowerCaseAndNoLinksAtAll) {
    std::vector<topic_spec> plain = {{"only", "Only", {"text"}, {}}};
    write_file(dir.file("lower.hlp"), build_help(plain, "helpgen"));
    ASSERT_EQ(help_open(dir.file("lower.hlp").c_str(), H, N), 0);
    help_context_set("only");
    // Without links, Tab and Enter have nothing to act on, and the page must stay as it is.
    run_help({KEY_TAB, KEY_ENTER});
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(row(shots[2], 2).substr(3, 4), "text");
    EXPECT_EQ(row(shots[2], 1).substr(2, 6), " Only ");
}

TEST_F(HelpOpen, CorruptTopicStaysInsideItsWindow) {
    // More lines than the text area, an over-long line and links outside it.
    std::vector<topic_spec> odd = {{"odd", "", {}, {{"odd", 70, 0, 30}, {"odd", 0, 30, 5}, {"odd", 90, 1, 5}}}};
    // 25 lines where 21 fit. The first is then made 120 characters long where 74 fit.
    for (int i = 0; i < 25; ++i) odd[0].lines.push_back("line " + std::to_string(i));
    odd[0].lines[0] = std::string(120, 'w');
    open_sample(odd);
    help_context_set("odd");
    run_help({});
    const shot& s = shots[0];
    EXPECT_EQ(row(s, 2).substr(3, 76), std::string(74, 'w') + " \xBA");
    // The twenty-first line is the last one drawn, and the frame below it is intact.
    EXPECT_EQ(row(s, 22).substr(3, 7), "line 20");
    EXPECT_EQ(row(s, 23)[1], '\xC8');
    // The link starts at text column 70, which is screen column 73, and is cut at column 76.
    // Uncut, its 30 cells would run on to column 22 of the next row, where column 5 is checked
    // below.
    EXPECT_EQ(attr(s, 2, 76), 0x70);
    EXPECT_EQ(attr(s, 2, 77), N);  // the bar ends with the text area
    EXPECT_EQ(attr(s, 3, 5), N);   // nor runs on into the next line
}

// 41 characters are kept of a longer name. A shorter name set afterwards must show nothing of the
// longer one.
TEST(HelpContext, SetCutsAtBufferSize) {
    help_context_set(std::string(60, 'c').c_str());
    EXPECT_EQ(std::string(help_context_get()), std::string(41, 'c'));
    help_context_set("box editor");
    EXPECT_STREQ(help_context_get(), "box editor");
    help_context_clear();
    EXPECT_STREQ(help_context_get(), "");
}

}  // namespace
