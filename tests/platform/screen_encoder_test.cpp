/*
 * Every test drives the encoder's output through an emulator or checks the bytes directly, so both
 * what is sent and what a terminal would show are covered. A screen holds the wanted picture as PC
 * character and attribute pairs; rig.update encodes it against the view's memory of what was sent
 * before, keeps the bytes in last, and plays them into the emulator. Because the view carries over
 * between updates, the order of updates within a test matters: a second update of an unchanged
 * screen is expected to produce no bytes. The enter and leave sequences are tested apart, without
 * a view.
 */
#include "platform/screen_encoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "vterm_screen.h"

namespace {

struct screen {
    screen_cells cells;
    int row = 0, col = 0;
    // The tests expect this shape to come out as an underline, and {0, 15, false} as a block.
    cursor_type_info cursor{13, 15, false};
    // Tests that write just the character byte rely on this attribute: foreground 7 on background
    // 0.
    screen() { fill(' ', 0x07); }
    void fill(std::uint8_t ch, std::uint8_t attr) {
        for (auto& r : cells)
            for (auto& c : r) {
                c[0] = ch;
                c[1] = attr;
            }
    }
    void set(int r, int c, std::uint8_t ch, std::uint8_t attr) {
        cells[r][c][0] = ch;
        cells[r][c][1] = attr;
    }
    // One byte goes into one cell, as a PC character rather than UTF-8. There is no wrapping, so c
    // plus the length must stay within the row.
    void put(int r, int c, const std::string& s, std::uint8_t attr) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            cells[r][c + static_cast<int>(i)][0] = static_cast<std::uint8_t>(s[i]);
            cells[r][c + static_cast<int>(i)][1] = attr;
        }
    }
};

// An encoder with its terminal: every update is played into the emulator.
struct rig {
    terminal_view view;
    encode_options options;
    vterm_screen term;
    std::string last;
    // The options are set before the enter bytes are built from them, and the emulator must have
    // read those bytes before the first update.
    explicit rig(bool utf8 = true) {
        options.utf8 = utf8;
        term.feed(terminal_enter_bytes(options));
    }
    std::size_t update(const screen& s) {
        last.clear();
        encode_update(view, s.cells, s.row, s.col, s.cursor, options, last);
        term.feed(last);
        return last.size();
    }
};

// PC colour numbers in ANSI order.
int ansi(int pc) {
    static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return (pc & 8) + order[pc & 7];
}

// The bytes with every escape sequence taken out.
std::string without_sequences(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\x1b') {
            out += s[i];
            continue;
        }
        ++i;
        if (i < s.size() && s[i] == '[') {
            // The increment comes before the test so that '[' itself, which lies in the 0x40 to
            // 0x7E range, is not taken for the final byte. The loop stops on the final byte and
            // the outer ++i steps past it.
            while (++i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) {}
        } else if (i < s.size() && (s[i] == '(' || s[i] == ')')) {
            // A character set sequence has one more byte, such as the 0 in ESC ( 0.
            ++i;
        }
    }
    return out;
}

TEST(ScreenEncoder, EveryPcCharacterShowsItsGlyphWithoutControlBytes) {
    rig r;
    screen s;
    // The 256 characters fill rows 0 to 2 and the first 16 columns of row 3.
    for (int ch = 0; ch < 256; ++ch) s.cells[ch / 80][ch % 80][0] = static_cast<std::uint8_t>(ch);
    r.update(s);
    for (int ch = 0; ch < 256; ++ch) {
        const char32_t want = cp437_to_unicode(static_cast<std::uint8_t>(ch));
        EXPECT_EQ(static_cast<std::uint32_t>(r.term.glyph(ch / 80, ch % 80)), static_cast<std::uint32_t>(want))
            << "PC character " << ch;
    }
    EXPECT_EQ(r.term.glyph(0, 0x18), U'\u2191');
    EXPECT_EQ(r.term.glyph(0, 0x10), U'\u25BA');
    EXPECT_EQ(r.term.glyph(0xC9 / 80, 0xC9 % 80), U'\u2554');
    EXPECT_EQ(r.term.glyph(0xB0 / 80, 0xB0 % 80), U'\u2591');
    EXPECT_EQ(r.term.glyph(0x7F / 80, 0x7F % 80), U'\u2302');
    // The sequences go first because ESC is itself below 0x20. The loop variable is unsigned so
    // that UTF-8 bytes from 0x80 up do not turn negative and fail.
    for (unsigned char b : without_sequences(r.last)) EXPECT_TRUE(b >= 0x20 && b != 0x7F) << int(b);
}

TEST(ScreenEncoder, ColoursFollowPcOrderWithBrightForegroundAndBlink) {
    rig r;
    screen s;
    for (int a = 0; a < 256; ++a) s.set(a / 80, a % 80, 'X', static_cast<std::uint8_t>(a));
    // Blanks too: their background must be right even when the pen is not changed for them.
    for (int c = 0; c < 80; ++c) s.set(10, c, ' ', c % 8 == 0 ? 0x1F : 0x1E);
    r.update(s);
    for (int a = 0; a < 256; ++a) {
        int row = a / 80, col = a % 80;
        EXPECT_EQ(r.term.fg(row, col), ansi(a & 15)) << "attribute " << a;
        EXPECT_EQ(r.term.bg(row, col), ansi((a >> 4) & 7)) << "attribute " << a;
        EXPECT_EQ(r.term.blink(row, col), (a & 0x80) != 0) << "attribute " << a;
    }
    for (int c = 0; c < 80; ++c) EXPECT_EQ(r.term.bg(10, c), 4) << c;
    // 0x9E splits into foreground 14 (ANSI 11, so 90 + 3), background 1 (ANSI 4, so 40 + 4) and
    // the blink bit 0x80, which gives the 5.
    EXPECT_EQ(sgr_for_attr(0x9E), "\x1b[0;93;44;5m");
}

TEST(ScreenEncoder, CursorPositionAndShape) {
    rig r;
    screen s;
    s.row = 12;
    s.col = 34;
    r.update(s);
    EXPECT_EQ(r.term.cursor_row(), 12);
    EXPECT_EQ(r.term.cursor_col(), 34);
    EXPECT_TRUE(r.term.cursor_visible);
    EXPECT_EQ(r.term.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);

    s.cursor = {0, 15, false};  // block while a field is edited
    s.col = 79;
    s.row = 24;
    r.update(s);
    EXPECT_EQ(r.term.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_EQ(r.term.cursor_row(), 24);
    EXPECT_EQ(r.term.cursor_col(), 79);

    s.cursor.hidden = true;
    r.update(s);
    EXPECT_FALSE(r.term.cursor_visible);
    // Nothing changed: nothing is sent.
    EXPECT_EQ(r.update(s), 0u);
}

TEST(ScreenEncoder, OnlyChangedCellsAreSent) {
    rig r;
    screen s;
    s.fill(0xB1, 0x17);
    s.put(3, 10, "Message Areas", 0x1E);
    s.put(24, 0, std::string(80, 'x'), 0x70);  // the last row, to the last cell
    s.cursor.hidden = true;
    r.update(s);
    // Had filling the last cell scrolled the screen, this text would now sit in row 2.
    EXPECT_EQ(r.term.text(3, 10, 13), "Message Areas");
    EXPECT_EQ(r.term.text(24, 79, 1), "x");
    EXPECT_EQ(r.term.text(0, 0, 1), "\u2592");  // nothing scrolled

    // One cell: a handful of bytes.
    s.cells[7][40][0] = 'Q';
    std::size_t one = r.update(s);
    EXPECT_LE(one, 20u) << testing::PrintToString(r.last);
    EXPECT_EQ(r.term.text(7, 40, 1), "Q");
    // Just the character byte was changed, so the cell keeps the fill attribute 0x17: foreground 7
    // on background 1.
    EXPECT_EQ(r.term.fg(7, 40), ansi(7));
    EXPECT_EQ(r.term.bg(7, 40), ansi(1));

    // A word replaced in place; the cells on either side stay untouched.
    s.put(3, 10, "Message Bases", 0x1E);
    std::size_t word = r.update(s);
    EXPECT_LT(word, 30u) << testing::PrintToString(r.last);
    EXPECT_EQ(r.term.text(3, 9, 15), "\u2592Message Bases\u2592");
    EXPECT_EQ(without_sequences(r.last).find("Mes"), std::string::npos);  // unchanged letters are not re-sent
    EXPECT_EQ(r.update(s), 0u);
}

TEST(ScreenEncoder, WithoutUtf8LinesUseDecGraphicsAndTextUsesAscii) {
    rig r(false);
    screen s;
    // Double and single frame pieces are both expected as single lines: 0xC9 and 0xDA each give
    // U+250C. The accented e (0x82) falls back to a plain e and the up arrow (0x18) to a caret.
    const std::uint8_t line[] = {0xC9, 0xCD, 0xBB, 0xB3, 0xDA, 0xC4, 0x82, 'A', 0x18, 0xB1};
    for (int i = 0; i < 10; ++i) s.cells[0][i][0] = line[i];
    r.update(s);
    const char32_t want[] = {U'\u250C', U'\u2500', U'\u2510', U'\u2502', U'\u250C',
                             U'\u2500', U'e',      U'A',      U'^',      U'\u2592'};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(static_cast<std::uint32_t>(r.term.glyph(0, i)), static_cast<std::uint32_t>(want[i])) << i;
    for (unsigned char b : r.last) EXPECT_LT(b, 0x80);
    // The terminal is left in the ASCII set.
    EXPECT_NE(r.last.rfind("\x1b(B"), std::string::npos);
    // The last switch to ASCII must follow the last switch to line graphics, or letters printed
    // later would come out as line pieces.
    EXPECT_GT(r.last.rfind("\x1b(B"), r.last.rfind("\x1b(0"));
}

TEST(ScreenEncoder, RepaintAfterInvalidateAndLargeUpdatesAreSynchronized) {
    rig r;
    screen s;
    s.put(0, 0, "Korvane", 0x1F);
    r.update(s);
    // Without this the view would still count the old contents as shown, and the next update of
    // the same screen would send nothing.
    r.view.invalidate();
    r.term.feed("\x1b[2J");  // the terminal lost its contents (a resize, a stop)
    std::size_t n = r.update(s);
    // 2000 is one byte per cell of a 25 by 80 screen, so the blanks must have been sent as well as
    // the word.
    EXPECT_GT(n, 2000u);
    EXPECT_EQ(r.term.text(0, 0, 7), "Korvane");
    // rfind with position 0 matches at the start or not at all, so the synchronized output mode
    // must be the first thing sent.
    EXPECT_EQ(r.last.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_NE(r.last.find("\x1b[?2026l"), std::string::npos);
}

TEST(ScreenEncoder, LeavingUndoesEnteringInReverseOrder) {
    encode_options o;
    vterm_screen t;
    t.feed(terminal_enter_bytes(o));
    EXPECT_TRUE(t.altscreen);
    // Hiding the cursor first means the leave bytes have to show it again for the check below to
    // pass.
    t.feed("\x1b[?25l");
    t.feed(terminal_leave_bytes(o));
    EXPECT_FALSE(t.altscreen);
    EXPECT_TRUE(t.cursor_visible);
    const std::string enter = terminal_enter_bytes(o), leave = terminal_leave_bytes(o);
    for (const char* mode : {"\x1b[>1u", "\x1b[>4;1m", "\x1b[?1036h"}) EXPECT_NE(enter.find(mode), std::string::npos);
    EXPECT_LT(leave.find("\x1b[<u"), leave.find("\x1b[>4m"));
    EXPECT_LT(leave.find("\x1b[>4m"), leave.find("\x1b[?1036r"));
    EXPECT_LT(leave.find("\x1b[?1036r"), leave.find("\x1b[?1049l"));
    EXPECT_EQ(enter.find("\x1b[?1000h"), std::string::npos);  // no mouse unless asked
}

TEST(ScreenEncoder, MouseReportsAreAskedForOnlyWhileTheScreenIsUp) {
    encode_options o;
    o.mouse = true;
    vterm_screen t;
    t.feed(terminal_enter_bytes(o));
    EXPECT_EQ(t.mouse, VTERM_PROP_MOUSE_CLICK);
    const std::string enter = terminal_enter_bytes(o), leave = terminal_leave_bytes(o);
    EXPECT_NE(enter.find("\x1b[?1006h"), std::string::npos);
    EXPECT_EQ(enter.find("\x1b[?1002h"), std::string::npos);  // no drag reports
    t.feed(leave);
    EXPECT_EQ(t.mouse, VTERM_PROP_MOUSE_NONE);
    // Undone first, before the key modes and the screen.
    EXPECT_LT(leave.find("\x1b[?1000l"), leave.find("\x1b[<u"));
    EXPECT_NE(leave.find("\x1b[?1006l"), std::string::npos);
    // mouse is still true here, so the console option has to override it.
    o.linux_console = true;  // no SGR reports there
    EXPECT_EQ(terminal_enter_bytes(o).find("\x1b[?1000h"), std::string::npos);
}

}  // namespace
