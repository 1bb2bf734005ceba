/*
 * Drives the field, number and flags editors with scripted keys on an in-memory console, then
 * compares the result code, the text left in the caller's buffer, the error beeps and the cells on
 * the screen. A test installs its console, queues the keys including one that ends the edit, and
 * then makes one editor call that consumes them. The installed console and the help context are
 * global, so they are set up and put back around the tests. Hooks are passed as plain static
 * functions, and those that observe the field leave their findings in static members for the test
 * to read after the call.
 */
#include "tui/field_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "key_script.h"
#include "platform/key_decoder.h"
#include "platform/memory_console.h"
#include "tui/help.h"
#include "tui/screen.h"

namespace {

// Row 5, column 10. The screen checks write these numbers out, so moving the field means changing
// the text_at and attr_at calls as well.
constexpr pos_t field_pos = make_pos(5, 10);
// The two values differ, so an attribute read from the screen tells a field being edited from a
// finished one.
constexpr std::uint16_t edit_attr = 0x1E, done_attr = 0x17;

class FieldEdit : public ::testing::Test {
protected:
    // The help context outlives a test, so it is cleared here; a leftover one would change what
    // the help checks see.
    void SetUp() override {
        set_console(&mc);
        help_context_clear();
    }
    // Runs before the fixture and its mc are destroyed, so the global console pointer does not
    // outlast the object it points to.
    void TearDown() override { set_console(nullptr); }

    struct outcome {
        std::uint16_t result;
        std::string value;
        std::size_t beeps;
    };

    // Runs one edit from a known buffer and gathers what the tables compare. The initial text plus
    // its terminator has to fit into buf, and the script has to contain a key that ends the edit.
    // A null hook leaves the picture's own rules in charge.
    outcome edit(const char* picture, const std::string& initial, const std::vector<std::uint16_t>& ks,
                 field_hook hook = nullptr) {
        std::memset(buf, 0x55, sizeof buf);  // garbage behind the text must not leak into the value
        std::memcpy(buf, initial.c_str(), initial.size() + 1);
        push_keys(mc, ks);
        const std::uint16_t r = field_edit(field_pos, edit_attr, done_attr, 0, 0, 0, picture, buf, hook);
        // The value is read up to its terminator. The beep count is the console's running total,
        // which is why the table loops call clear_tones before each edit.
        return {r, buf, mc.error_beeps()};
    }

    memory_console mc;
    char buf[128];
};

// One row of a key table. Results are written as numbers: 3 for Enter, 4 for Esc and Alt-Q, 5 for
// Alt-X and Ctrl-End, 6 for Tab, 7 for Shift-Tab, 8 and 9 for PgDn and PgUp, 10 and 11 for Up and
// Down. A hook may add its own.
struct edit_case {
    const char* name;
    const char* picture;
    const char* initial;
    std::vector<std::uint16_t> keys;
    std::uint16_t result;
    const char* value;
    std::size_t beeps;
};

// What the field looks like while a key is being handled.
struct probe {
    // Has to be set before the edit starts, because the hook reads the screen through it.
    static inline memory_console* mc;
    // Starts at a value that cannot equal edit_attr, so the colour check fails if the hook was not
    // called.
    static inline int attr = -1;
    static inline std::string help;
    static std::uint16_t hook(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t, const char*,
                              char*, std::uint16_t*, std::uint16_t*, std::uint16_t, std::uint16_t,
                              std::uint16_t handled) {
        // Column 12 is the first separator of 00J00J00 when the field starts at column 10: the
        // digits before it take columns 10 and 11.
        attr = mc->attr_at(5, 12);
        help = help_context_get();
        // Passing handled back unchanged lets the editor's own decision on the key stand, so
        // watching does not alter the edit.
        return handled;
    }
};

// Records where the cursor stands after a key. The list is static and keeps growing, so a test
// clears it first.
struct spy {
    static inline std::vector<int> cols;
    static std::uint16_t hook(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t, const char*,
                              char*, std::uint16_t* column, std::uint16_t*, std::uint16_t, std::uint16_t,
                              std::uint16_t handled) {
        // The hook runs after the editor has dealt with the key, so this is the new column,
        // counted from the start of the field with separators included.
        cols.push_back(*column);
        return handled;
    }
};

// Runs the built-in rules without a hook. The cursor starts at the first character in insert mode,
// and KEY_INS switches to overwriting. Enter stores the new text, while the other finishing keys
// give back the text the field was entered with.
TEST_F(FieldEdit, KeyTable) {
    // Some rows need tracing. In 00J00J00, "031596" with two rights from the start goes from
    // column 0 to 1 to 3, so Del removes the 1 and typing 2 gives "032596". In 000.00, "12.3"
    // loses the 3 and then the point, and 5 makes "125", padded to "125.00". With "12345" already
    // there, the point takes the sixth and last place, so 6 and 7 both beep and "12345." remains.
    const std::vector<edit_case> cases = {
        // case rules
        {"capitalise words", "FPC40", "", keys({"joe smith-jones", KEY_ENTER}), 3, "Joe Smith-Jones", 0},
        {"capitalise keeps typed capitals", "FPC40", "", keys({"mcDonald o'neil", KEY_ENTER}), 3, "McDonald O'Neil", 0},
        {"upper modifier", "FPU20", "", keys({"joe smith-jones", KEY_ENTER}), 3, "JOE SMITH-JONES", 0},
        {"lower modifier", "FPL10", "", keys({"ABC Def", KEY_ENTER}), 3, "abc def", 0},
        {"plain lower-case type letter lowers", "Fp10", "", keys({"ABC", KEY_ENTER}), 3, "abc", 0},
        {"letters only, upper-cased", "FA8", "", keys({"ab1c-d", KEY_ENTER}), 3, "ABCD", 2},
        {"digits only", "F060", "", keys({"12a3", KEY_ENTER}), 3, "123", 1},
        {"X takes punctuation but not digits", "FX10", "", keys({"a-1b", KEY_ENTER}), 3, "A-B", 1},
        {"S takes letters and spaces", "FS10", "", keys({"a b.c", KEY_ENTER}), 3, "A BC", 1},
        {"O takes letters and digits", "FO10", "", keys({"a1 b", KEY_ENTER}), 3, "A1B", 1},
        {"the PC's blank 0xFF refused", "FP10", "", keys({"a", 0xFF, KEY_ENTER}), 3, "A", 1},
        {"leading space refused", "FPC40", "", keys({" x y", KEY_ENTER}), 3, "X Y", 1},
        {"leading punctuation refused", "FP10", "", keys({"-a", KEY_ENTER}), 3, "A", 1},
        // insert, overwrite and the full field
        {"insert in the middle", "FPU10", "ACD", keys({KEY_CTRL_LEFT, KEY_RIGHT, "b", KEY_ENTER}), 3, "ABCD", 0},
        {"insert into a full field drops the last", "F04", "1234", keys({KEY_CTRL_LEFT, "9", KEY_ENTER}), 3, "9123", 0},
        {"overwrite at the end of a full field beeps", "F04", "1234", keys({KEY_INS, KEY_CTRL_RIGHT, "5", KEY_ENTER}),
         3, "1234", 1},
        {"overwrite replaces and extends", "FPU10", "abc", keys({KEY_INS, "xy", KEY_CTRL_RIGHT, "z", KEY_ENTER}), 3,
         "XYcZ", 0},
        {"insert at the end appends", "FPU10", "ab", keys({KEY_CTRL_RIGHT, "c", KEY_ENTER}), 3, "abC", 0},
        // movement and deletion
        {"left refused at the start", "FPU10", "ab", keys({KEY_LEFT, KEY_ENTER}), 3, "ab", 1},
        {"right stops behind the text", "FPU10", "ab", keys({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, "c", KEY_ENTER}), 3,
         "abC", 1},
        {"backspace deletes before the cursor", "FPU10", "abc", keys({KEY_CTRL_RIGHT, KEY_BACKSPACE, KEY_ENTER}), 3,
         "ab", 0},
        {"backspace refused at the start", "FPU10", "abc", keys({KEY_BACKSPACE, KEY_ENTER}), 3, "abc", 1},
        {"del deletes under the cursor", "FPU10", "abc", keys({KEY_RIGHT, KEY_DEL, KEY_ENTER}), 3, "ac", 0},
        {"del refused behind the text", "FPU10", "abc", keys({KEY_CTRL_RIGHT, KEY_DEL, KEY_ENTER}), 3, "abc", 1},
        {"alt-c clears, then refused", "FPU10", "abc", keys({KEY_ALT_C, KEY_ALT_C, "d", KEY_ENTER}), 3, "D", 1},
        {"home and end refused", "FPU10", "abc", keys({KEY_HOME, KEY_END, KEY_F5, KEY_ENTER}), 3, "abc", 3},
        {"separators are skipped", "00J00J00", "", keys({"031596", KEY_ENTER}), 3, "031596", 0},
        {"editing across a separator", "00J00J00", "031596",
         keys({KEY_CTRL_LEFT, KEY_RIGHT, KEY_RIGHT, KEY_DEL, "2", KEY_ENTER}), 3, "032596", 0},
        {"past a full mask every character is refused", "00J00", "1234", keys({KEY_CTRL_RIGHT, "5", KEY_ENTER}), 3,
         "1234", 1},
        // results and restoring
        {"trailing spaces trimmed on accept", "FPU20", "", keys({"ABC   ", KEY_ENTER}), 3, "ABC", 0},
        {"tab restores the entry value", "FPU20", "old", keys({KEY_ALT_C, "new", KEY_TAB}), 6, "old", 0},
        {"esc", "FPU20", "old", keys({"x", KEY_ESC}), 4, "old", 0},
        {"alt-q", "FPU20", "old", keys({KEY_ALT_Q}), 4, "old", 0},
        {"alt-x", "FPU20", "old", keys({KEY_ALT_X}), 5, "old", 0},
        {"ctrl-end", "FPU20", "old", keys({KEY_CTRL_END}), 5, "old", 0},
        {"shift-tab", "FPU20", "old", keys({KEY_SHIFT_TAB}), 7, "old", 0},
        {"pgdn", "FPU20", "old", keys({KEY_PGDN}), 8, "old", 0},
        {"pgup", "FPU20", "old", keys({KEY_PGUP}), 9, "old", 0},
        {"up", "FPU20", "old", keys({KEY_UP}), 10, "old", 0},
        {"down", "FPU20", "old", keys({KEY_DOWN}), 11, "old", 0},
        {"value longer than the field is cut", "FPU3", "abcdef", keys({KEY_ENTER}), 3, "abc", 0},
        // Enter's fullness rules
        {"digit mask need not be full", "00J00J00", "", keys({"031", KEY_ENTER}), 3, "031", 0},
        {"literal mask must be full", "AAA", "", keys({"ab", KEY_ENTER, "c", KEY_ENTER}), 3, "ABC", 1},
        {"literal mask may be empty", "AAA", "", keys({KEY_ENTER}), 3, "", 0},
        {"zip of four digits refused", "FZ4", "", keys({"1234", KEY_ENTER, "5", KEY_ENTER}), 3, "12345", 1},
        {"zip of nine digits", "FZ4", "", keys({"123456789", KEY_ENTER}), 3, "123456789", 0},
        {"zip of eight digits refused", "FZ4", "", keys({"12345678", KEY_ENTER, KEY_ESC}), 4, "", 1},
        // decimal masks
        {"decimal padded on accept", "000.00", "", keys({"12", KEY_ENTER}), 3, "12.00", 0},
        {"decimal integer part limited", "000.00", "", keys({"1234", KEY_ENTER}), 3, "123.00", 1},
        {"decimal point on empty value", "000.00", "", keys({".5", KEY_ENTER}), 3, "0.50", 0},
        {"decimal places limited", "000.00", "", keys({"1.234", KEY_ENTER}), 3, "1.23", 1},
        {"decimal point taken once", "000.00", "", keys({"1..2", KEY_ENTER}), 3, "1.20", 1},
        {"decimal backspace and del remove the last", "000.00", "",
         keys({"12.3", KEY_BACKSPACE, KEY_DEL, "5", KEY_ENTER}), 3, "125.00", 0},
        {"decimal empty becomes zero", "000.00", "", keys({KEY_ENTER}), 3, "0.00", 0},
        {"decimal refuses cursor keys and letters", "000.00", "1",
         keys({KEY_LEFT, KEY_RIGHT, KEY_CTRL_LEFT, KEY_CTRL_RIGHT, KEY_INS, "a", KEY_ENTER}), 3, "1.00", 6},
        {"decimal alt-c", "000.00", "12.5", keys({KEY_ALT_C, "7", KEY_ENTER}), 3, "7.00", 0},
        {"decimal value longer than its parts stays in the field", "000.00", "12345", keys({".67", KEY_ENTER}), 3,
         "12345.", 2},
        {"decimal restored on esc", "000.00", "9", keys({KEY_ESC}), 4, "9", 0},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one console, so beeps of the row before have to be dropped.
        mc.clear_tones();
        const outcome o = edit(c.picture, c.initial, c.keys);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.value, c.value);
        EXPECT_EQ(o.beeps, c.beeps);
        // An empty queue proves that the edit ended on the script's last key and not earlier. A
        // key left over would also be fed to the next row.
        EXPECT_EQ(mc.keys_left(), 0u);
    }
}

// Text as a terminal sends it, through the key decoder into a field: the PC
// characters stored, and a beep for each character the field refuses.
TEST_F(FieldEdit, TypedLettersOfTheTerminalAreStoredAsPcCharacters) {
    key_decoder_options latin1;  // an 8-bit locale (ISO 8859-1)
    latin1.utf8 = false;
    // The table is indexed by byte minus 0x80. Entries that stay 0 stand for bytes with no
    // character, as the row with byte 0x85 expects: one beep and nothing stored.
    latin1.eight_bit_chars.assign(0x80, 0);
    // In ISO 8859-1 the bytes 0xA0 to 0xFF equal their Unicode code points, so the index maps to
    // the byte itself. The wide counter matters: an 8-bit one would wrap after 0xFF and the loop
    // would not end.
    for (char32_t b = 0xA0; b <= 0xFF; ++b) latin1.eight_bit_chars[b - 0x80] = b;
    // The bytes are what the terminal sends; stored is what ends up in the field, one PC character
    // per letter. For example, C3 A9 becomes 0x82, or 0x90 where it is capitalised.
    struct typed_case {
        const char* name;
        bool utf8;
        const char* picture;
        std::string bytes;
        std::string stored;
        std::size_t beeps;
    };
    // Some literals are split after an escape because a hex escape swallows the hex digits that
    // follow it: "\xbc" directly before "denscheid" would take in the d and e too. The beeps count
    // characters, not bytes, so the two-byte e acute typed into F060 costs one beep.
    const typed_case cases[] = {
        {"u umlaut inside a word", true, "FPC40",
         "m\xc3\xbcller-l\xc3\xbc"
         "denscheid",
         "M\x81ller-L\x81"
         "denscheid",
         0},
        {"e acute at the end", true, "FPC40", "caf\xc3\xa9 au lait", "Caf\x82 Au Lait", 0},
        {"a capital where the PC set has one", true, "FPC40", "\xc3\xa9lodie", "\x90lodie", 0},
        {"sharp s", true, "FPC40",
         "stra\xc3\x9f"
         "e",
         "Stra\xe1"
         "e",
         0},
        {"typed as a capital", true, "FPC40", "\xc3\x89mile", "\x90mile", 0},
        {"upper-cased", true, "FPU20", "m\xc3\xbcnchen", "M\x9aNCHEN", 0},
        {"a letter without its capital in the set stays", true, "FPU20", "\xc3\xa0 la", "\x85 LA", 0},
        {"lower-cased", true, "FPL20", "\xc3\x84RGER", "\x84rger", 0},
        {"letters only", true, "FA8", "\xc3\xa9t\xc3\xa9-1", "\x90T\x90", 2},
        {"box drawing is printable", true, "FPC40",
         "a\xe2\x94\x80"
         "b",
         "A\xc4"
         "B",
         0},
        {"the euro sign is not in the set", true, "FPC40", "5 \xe2\x82\xac", "5", 1},
        {"a smiley is the PC's control code 1", true, "FPC40", "a\xe2\x98\xba", "A", 1},
        {"digits take no letters", true, "F060",
         "1\xc3\xa9"
         "2",
         "12", 1},
        {"8-bit u umlaut", false, "FPC40", "m\xfcller", "M\x81ller", 0},
        {"8-bit e acute and sharp s", false, "FPC40",
         "\xe9t\xe9 stra\xdf"
         "e",
         "\x90t\x82 Stra\xe1"
         "e",
         0},
        {"8-bit byte with no character", false, "FPC40", "a\x85", "A", 1},
    };
    for (const auto& c : cases) {
        // A new console for each row starts with no beeps and no keys, so nothing needs clearing
        // between rows.
        memory_console fresh;
        set_console(&fresh);
        key_decoder d(c.utf8 ? key_decoder_options{} : latin1);
        // The whole input is decoded and queued before the field starts, so the decoder's keys
        // reach the editor in order and the Enter behind them is a ready-made key.
        d.feed(c.bytes.data(), c.bytes.size(), 0);
        std::uint16_t k = 0;
        while (d.next(k, 10000)) fresh.push_key(k);
        fresh.push_key(KEY_ENTER);
        // Big enough for the widest picture in the table, F060, with its terminator.
        char value[64] = {};
        EXPECT_EQ(field_edit(field_pos, edit_attr, done_attr, 0, 0, 0, c.picture, value, nullptr), EDIT_ACCEPT)
            << c.name;
        EXPECT_EQ(std::string(value), c.stored) << c.name;
        EXPECT_EQ(fresh.error_beeps(), c.beeps) << c.name;
    }
    // The row consoles are gone after the loop, so the global pointer goes back to the fixture's
    // console.
    set_console(&mc);
}

// A picture has to be checked in full before the screen, the value or the keyboard is touched. No
// keys are queued here, so the call must return without waiting for one.
TEST_F(FieldEdit, BadPicturesDrawNothing) {
    const std::string too_long(100, 'P');
    const char* bad[] = {
        "",  too_long.c_str(), "F",     "FQ10", "F0C5", "FAX5", "FA0", "FA100", "FA", "FAC", "FA1x", "Z00", "z00",
        "S", "0A.0",           "0.0.0", "00.A", "AB#",  "PP1",  "F"};
    // Drawn in 0x07, which is neither of the two field colours, so overwriting the text or
    // recolouring its first cell would show up below.
    scr_put_text(field_pos, 0, 0x07, "untouched");
    for (const char* p : bad) {
        SCOPED_TRACE(p);
        char v[8] = "abc";
        EXPECT_EQ(field_edit(field_pos, edit_attr, done_attr, 0, 0, 0, p, v, nullptr), EDIT_BAD_PICTURE);
        EXPECT_STREQ(v, "abc");
        EXPECT_EQ(mc.text_at(5, 10, 9), "untouched");
        EXPECT_EQ(mc.attr_at(5, 10), 0x07);
    }
    EXPECT_EQ(mc.error_beeps(), 0u);
}

// Guards the other side of the picture check: a stricter parser must still take these, lower-case
// spelling included. Esc ends the edit whatever the mask, and its code differs from the one for a
// bad picture.
TEST_F(FieldEdit, EveryPictureInUseIsAccepted) {
    const char* good[] = {"FPC40", "FPC30", "FPC20",    "FPC15",   "FPC14", "FPU60", "FPU20", "FPU1", "F070",
                          "F065",  "F060",  "F055",     "F016",    "F08",   "F04",   "F03",   "F02",  "FA8",
                          "fpc40", "00J00", "00J00J00", "0000.00", "SS",    "FZ5",   "FZC5"};
    for (const char* p : good) {
        SCOPED_TRACE(p);
        EXPECT_EQ(edit(p, "", keys({KEY_ESC})).result, EDIT_ABORT);
    }
}

TEST_F(FieldEdit, ScreenColoursAndHelp) {
    // The slashes are on the screen before the edit. The value holds just the six digits, and the
    // check afterwards expects the slashes to be still in place between them.
    scr_put_text(field_pos, 0, 0x07, "03/15/96");
    probe::mc = &mc;
    // Ins switches to overwriting, so the 1 replaces the leading 0 and "031596" becomes "131596".
    // In insert mode the full field would have lost its last digit instead.
    push_keys(mc, keys({KEY_INS, "1", KEY_RIGHT, KEY_ENTER}));
    char v[8] = "031596";
    ASSERT_EQ(field_edit(field_pos, edit_attr, done_attr, 0, 0, 0, "00J00J00", v, probe::hook), EDIT_ACCEPT);
    EXPECT_EQ(probe::attr, edit_attr);  // separators take the edit colour too
    EXPECT_EQ(probe::help, "field editor");
    EXPECT_STREQ(v, "131596");
    EXPECT_EQ(mc.text_at(5, 10, 8), "13/15/96");
    // Columns 10 to 17 are the six digits and two separators, so the whole field must have changed
    // to the finished colour.
    for (int c = 10; c < 18; ++c) EXPECT_EQ(mc.attr_at(5, c), done_attr);
    // The editor had named its own context, seen by the hook above, and has to remove it again on
    // the way out.
    EXPECT_EQ(std::string(help_context_get()), "");
    EXPECT_EQ(mc.cursor_type().first_line, 13);  // underline after editing

    // A context the screen set is left alone.
    help_context_set("msg area");
    mc.push_key(KEY_ESC);
    ASSERT_EQ(field_edit(field_pos, edit_attr, done_attr, 0, 0, 0, "00J00J00", v, probe::hook), EDIT_ABORT);
    EXPECT_EQ(probe::help, "msg area");
    EXPECT_EQ(std::string(help_context_get()), "msg area");
}

// F6 is refused by the field; the hook reads the screen on it.
struct peek {
    static inline memory_console* mc;
    // Copied while the edit is running, because the check is about what shows between keys and not
    // just at the end.
    static inline std::string seen;
    static std::uint16_t hook(pos_t p, std::uint16_t a, std::uint16_t d, std::uint16_t sc, pos_t cp, std::uint16_t ca,
                              const char* m, char* v, std::uint16_t* c, std::uint16_t* i, std::uint16_t ins,
                              std::uint16_t key, std::uint16_t handled) {
        if (key == KEY_F6) {
            seen = mc->text_at(5, 10, 15);
            // A 2 counts as handled: the edit goes on and no beep sounds, which the zero beep
            // count at the end of the test relies on.
            return 2;
        }
        // The other keys go through the stock filter with the arguments unchanged, so the field
        // behaves as it would with that filter alone.
        return text_char_filter(p, a, d, sc, cp, ca, m, v, c, i, ins, key, handled);
    }
};

TEST_F(FieldEdit, HiddenFieldNeverShowsTheValue) {
    scr_put_text(field_pos, 0, 0x07, std::string(15, '_').c_str());
    // F6 comes after two letters, so two stars are expected at that moment. The rest makes
    // "Secret!"; Left puts the cursor on the exclamation mark and Del removes it.
    push_keys(mc, keys({"se", KEY_F6, "cret!", KEY_LEFT, KEY_DEL, KEY_ENTER}));
    peek::mc = &mc;
    char v[16] = "";
    ASSERT_EQ(field_edit_hidden(field_pos, edit_attr, done_attr, 0, 0, 0, "FPC15", v, peek::hook), EDIT_ACCEPT);
    EXPECT_EQ(peek::seen, "**_____________");
    EXPECT_STREQ(v, "Secret");
    // Six stars for six letters. The seventh star must have turned back into an underscore when
    // Del shortened the value.
    EXPECT_EQ(mc.text_at(5, 10, 15), "******_________");
    EXPECT_EQ(mc.error_beeps(), 0u);
}

TEST_F(FieldEdit, CursorPositions) {
    scr_put_text(field_pos, 0, 0x07, "__/__/__");
    char v[8] = "";
    // The list is static, so columns from an earlier run would otherwise stand in front of these.
    spy::cols.clear();
    push_keys(mc, keys({"12", "3", KEY_LEFT, KEY_LEFT, KEY_CTRL_RIGHT, KEY_ENTER}));
    ASSERT_EQ(field_edit(field_pos, edit_attr, done_attr, 0, 0, 0, "00J00J00", v, spy::hook), EDIT_ACCEPT);
    // One column per key: 1 after the first digit, 3 after the second because column 2 is a
    // separator, 4 after the third. Left goes to 3, the next Left skips the separator to 1,
    // Ctrl-Right goes behind the text to 4, and Enter leaves it there.
    EXPECT_EQ(spy::cols, (std::vector<int>{1, 3, 4, 3, 1, 4, 4}));
    EXPECT_EQ(mc.text_at(5, 10, 8), "12/3_/__");
}

// The hooks the screens pass, on the pictures they pass them with.
TEST_F(FieldEdit, StockHooks) {
    // A filter can store what the picture alone refuses, such as letters in F060. In the F014 row
    // "207-555-0115" has 12 characters; the two brackets fill the field at 14, and the space then
    // pushes out the final 5, giving "(207) -555-011". At the very start of a full field
    // text_char_filter refuses a character, while first_char_filter inserts it and drops the last.
    const std::vector<edit_case> cases = {
        {"basename upper-cases and takes digits", "FA8", "", keys({"menu1", KEY_ENTER}), 3, "MENU1", 0},
        {"basename refuses the full stop", "FA8", "", keys({"a.b", KEY_ENTER}), 3, "AB", 1},
        {"filename takes the full stop", "F012", "", keys({"menu1.mnu", KEY_ENTER}), 3, "MENU1.MNU", 0},
        {"filename refuses a backslash", "F012", "", keys({"a\\b", KEY_ENTER}), 3, "AB", 1},
        {"path takes drive and backslash", "F060", "", keys({"c:\\bbs", KEY_ENTER}), 3, "C:\\BBS", 0},
        {"path refuses the full stop", "F060", "", keys({"c:\\bbs.x", KEY_ENTER}), 3, "C:\\BBSX", 1},
        {"text takes anything printable", "F060", "", keys({"Ab.c 9", 0xE9, KEY_ENTER}), 3, "Ab.c 9\xE9", 0},
        {"text refuses control characters", "F060", "", keys({"a", 1, 0x7F, KEY_ENTER}), 3, "a", 2},
        {"text filter in a full field", "F03", "", keys({"abcd", KEY_ENTER}), 3, "abc", 1},
        {"first char lets a value start with punctuation", "FPU20", "", keys({"~atz", KEY_ENTER}), 3, "~ATZ", 0},
        {"first char only at the start", "FPU20", "", keys({"a", 0xFF, KEY_ENTER}), 3, "A", 1},
        {"first char does not store backspace", "FPU20", "", keys({KEY_BACKSPACE, "a", KEY_ENTER}), 3, "A", 1},
        {"first char inserts into a full field", "FPU3", "abc", keys({"+", KEY_ENTER}), 3, "+ab", 0},
        {"hook overwrite mode", "F03", "123", keys({KEY_INS, "ab", KEY_ENTER}), 3, "ab3", 0},
        {"text filter inserts into a full field behind its start", "F014", "207-555-0115",
         keys({KEY_CTRL_LEFT, "(", KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, ") ", KEY_ENTER}), 3, "(207) -555-011", 0},
        {"text filter refuses at the start of a full field", "F03", "123", keys({"x", KEY_ENTER}), 3, "123", 1},
    };
    // Matched to the rows above by position, so a row added, removed or moved needs the same
    // change here.
    const field_hook hooks[] = {basename_char_filter, basename_char_filter, filename_char_filter, filename_char_filter,
                                path_char_filter,     path_char_filter,     text_char_filter,     text_char_filter,
                                text_char_filter,     first_char_filter,    first_char_filter,    first_char_filter,
                                first_char_filter,    text_char_filter,     text_char_filter,     text_char_filter};
    // Stops before the loop could read past the end of hooks. It catches a different count, not a
    // different order.
    ASSERT_EQ(std::size(hooks), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const edit_case& c = cases[i];
        SCOPED_TRACE(c.name);
        mc.clear_tones();
        const outcome o = edit(c.picture, c.initial, c.keys, hooks[i]);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.value, c.value);
        EXPECT_EQ(o.beeps, c.beeps);
    }
}

// Shows how the hook's return value overrides the editor: 0 refuses the key with a beep, a
// finishing code ends the edit, and handled passed through keeps the editor's decision. Tab and
// Esc end the edit even when the hook answers 0.
TEST_F(FieldEdit, HookProtocol) {
    struct h {
        // Refuses Enter, finishes with 12 on F6, makes the refused Enter of a literal mask finish.
        static std::uint16_t hook(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t, const char*,
                                  char* value, std::uint16_t*, std::uint16_t*, std::uint16_t, std::uint16_t key,
                                  std::uint16_t handled) {
            // 12 is not a code of the editor's own keys. It is returned to the caller as it
            // stands, and since it is not an accept, the typed y is dropped and the value is "x"
            // again.
            if (key == KEY_F6) return 12;
            // The value is already upper-cased when the hook sees it, hence "NO" for a typed "no".
            // After the refusal Backspace leaves "N", which no longer matches, and the second
            // Enter passes.
            if (key == KEY_ENTER && std::strcmp(value, "NO") == 0) return 0;
            // A zero in handled means the editor has refused the key, here because AAA is not full
            // with one letter. Answering 3 accepts the short value, and the beep is left out.
            if (key == KEY_ENTER && !handled) return 3;
            if (key == KEY_TAB || key == KEY_ESC) return 0;  // cannot hold these back
            return handled;
        }
    };
    const std::vector<edit_case> cases = {
        {"hook code finishes", "FPU10", "x", keys({"y", KEY_F6}), 12, "x", 0},
        {"hook refuses an accepted enter", "FPU10", "", keys({"no", KEY_ENTER, KEY_BACKSPACE, KEY_ENTER}), 3, "N", 1},
        {"hook finishes a refused enter with accept", "AAA", "", keys({"a", KEY_ENTER}), 3, "A", 0},
        {"hook cannot hold tab", "FPU10", "x", keys({"y", KEY_TAB}), 6, "x", 0},
        {"hook cannot hold esc", "FPU10", "x", keys({KEY_ESC}), 4, "x", 0},
    };
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        mc.clear_tones();
        const outcome o = edit(c.picture, c.initial, c.keys, h::hook);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.value, c.value);
        EXPECT_EQ(o.beeps, c.beeps);
    }
}

// Random typing and editing never grows the value past the field, never
// writes behind the caller's room, and never leaves a character the mask refuses.
TEST_F(FieldEdit, RandomKeysKeepTheValueWithinTheMask) {
    // The fixed seed gives the same keys on every run, so a failure can be repeated. Taking
    // remainders of the raw numbers keeps this true across libraries, whose distribution classes
    // may differ.
    std::mt19937 rng(1234);
    const std::uint16_t specials[] = {KEY_LEFT, KEY_RIGHT, KEY_CTRL_LEFT, KEY_CTRL_RIGHT, KEY_BACKSPACE,
                                      KEY_DEL,  KEY_INS,   KEY_ALT_C,     KEY_HOME};
    // editable counts the characters the value can hold, not the columns: 00J00J00 is eight
    // columns wide but holds six digits, while in 000.00 the point is stored and counts. A null
    // allowed runs the field with text_char_filter and skips the character check.
    const struct {
        const char* picture;
        std::size_t editable;
        const char* allowed;
    } fields[] = {{"F08", 8, "0123456789"},
                  {"FA6", 6, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                  {"00J00J00", 6, "0123456789"},
                  {"000.00", 6, "0123456789."},
                  {"FPU5", 5, nullptr}};
    for (const auto& f : fields) {
        for (int round = 0; round < 40; ++round) {
            // Room for the value and its terminator, then 16 marker bytes that have to be
            // unchanged afterwards.
            std::vector<char> room(f.editable + 1 + 16, '\x7E');
            room[0] = '\0';
            std::vector<std::uint16_t> ks;
            for (int i = 0; i < 60; ++i) {
                // About one key in three moves, deletes or switches mode. The rest are printable
                // ASCII: 0x20 plus at most 0x5E ends at 0x7E.
                if (rng() % 3 == 0)
                    ks.push_back(specials[rng() % std::size(specials)]);
                else
                    ks.push_back(static_cast<std::uint16_t>(0x20 + rng() % 0x5F));
            }
            ks.push_back(KEY_ENTER);
            ks.push_back(KEY_ESC);  // in case Enter is refused
            push_keys(mc, ks);
            // When Enter is accepted the Esc behind it is still queued, so the queue is drained
            // before the next round.
            const std::uint16_t r = field_edit(field_pos, edit_attr, done_attr, 0, 0, 0, f.picture, room.data(),
                                               f.allowed ? nullptr : text_char_filter);
            while (mc.keys_left() > 0) (void)mc.read_key();
            ASSERT_TRUE(r == EDIT_ACCEPT || r == EDIT_ABORT);
            const std::string v = room.data();
            ASSERT_LE(v.size(), f.editable) << f.picture;
            // Starts right behind the terminator's place, at editable + 1, so a write even one
            // byte too far is caught.
            for (std::size_t i = f.editable + 1; i < room.size(); ++i) ASSERT_EQ(room[i], '\x7E') << f.picture;
            if (f.allowed) {
                for (char ch : v) ASSERT_NE(std::strchr(f.allowed, ch), nullptr) << f.picture << " " << v;
            }
        }
    }
}

// The number editor differs from the text field in several ways: refused keys make no sound, and
// Ctrl-Left goes to the end of the number while Ctrl-Right goes to its start. This test has no
// fixture, so it installs and removes its own console.
TEST(NumberEdit, Keys) {
    memory_console mc;
    set_console(&mc);
    struct number_case {
        const char* name;
        const char* initial;
        std::uint16_t min, max;
        std::vector<std::uint16_t> keys;
        std::uint16_t result;
        const char* value;
    };
    // The width is the number of digits in max: 3 for 255, 5 for 65535. A digit that would exceed
    // max or the width is dropped, so "999" with max 255 stops at "99". On Enter an empty value or
    // a typed one below min is raised to min, but an untouched "0" or "215" outside the range is
    // kept. When the value is wider than the field, the first digit replaces it and Backspace
    // empties it.
    const std::vector<number_case> cases = {
        {"digit above max dropped", "", 0, 255, keys({"999", KEY_ENTER}), 3, "99"},
        {"empty value raised to min", "", 1, 255, keys({KEY_ENTER}), 3, "1"},
        {"below min accepted untouched is kept", "0", 1, 255, keys({KEY_ENTER}), 3, "0"},
        {"below min typed is raised", "5", 1, 255, keys({KEY_ALT_C, "0", KEY_ENTER}), 3, "1"},
        {"too wide for the field, untouched", "215", 1, 9, keys({KEY_ENTER}), 3, "215"},
        {"too wide for the field, a digit starts afresh", "215", 1, 9, keys({"4", KEY_ENTER}), 3, "4"},
        {"too wide for the field, backspace clears", "16705", 0, 255, keys({KEY_BACKSPACE, KEY_ENTER}), 3, ""},
        {"too wide for the field, tab keeps it", "16705", 0, 255, keys({"4", KEY_TAB}), 6, "16705"},
        {"insert at the cursor", "25", 0, 255, keys({"1", KEY_ENTER}), 3, "125"},
        {"no digit past the width", "1000", 0, 65535, keys({KEY_CTRL_LEFT, "00", KEY_ENTER}), 3, "10000"},
        {"width of five", "", 0, 65535, keys({"655356", KEY_ENTER}), 3, "65535"},
        {"leading zeros count for width", "000", 0, 255, keys({KEY_CTRL_LEFT, "1", KEY_ENTER}), 3, "000"},
        {"backspace", "123", 0, 255, keys({KEY_CTRL_LEFT, KEY_BACKSPACE, KEY_ENTER}), 3, "12"},
        {"del under the cursor", "123", 0, 255, keys({KEY_DEL, KEY_ENTER}), 3, "23"},
        {"ctrl-backspace", "123", 0, 255, keys({KEY_RIGHT, KEY_CTRL_BACKSPACE, KEY_ENTER}), 3, "13"},
        {"ctrl-right to the start", "12", 0, 255, keys({KEY_CTRL_LEFT, KEY_CTRL_RIGHT, "1", KEY_ENTER}), 3, "112"},
        {"left and right", "12", 0, 255, keys({KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_LEFT, "0", KEY_ENTER}), 3, "102"},
        {"alt-c", "123", 0, 255, keys({KEY_ALT_C, "7", KEY_ENTER}), 3, "7"},
        {"other keys ignored", "5", 0, 255, keys({"a", KEY_UP, KEY_DOWN, KEY_HOME, KEY_ENTER}), 3, "5"},
        {"tab restores", "5", 0, 255, keys({"1", KEY_TAB}), 6, "5"},
        {"shift-tab", "5", 0, 255, keys({KEY_SHIFT_TAB}), 7, "5"},
        {"esc restores, no min", "0", 1, 255, keys({KEY_ESC}), 4, "0"},
        {"alt-q", "5", 0, 255, keys({KEY_ALT_Q}), 4, "5"},
        {"alt-x", "5", 0, 255, keys({KEY_ALT_X}), 5, "5"},
        {"ctrl-end", "5", 0, 255, keys({KEY_CTRL_END}), 5, "5"},
        {"pgdn", "5", 0, 255, keys({KEY_PGDN}), 8, "5"},
        {"pgup", "5", 0, 255, keys({KEY_PGUP}), 9, "5"},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(c.name);
        mc.clear_tones();
        // Holds the longest initial value, five digits, with its terminator.
        char v[8];
        std::strcpy(v, c.initial);
        push_keys(mc, c.keys);
        EXPECT_EQ(number_edit(make_pos(5, 10), edit_attr, done_attr, v, c.min, c.max, 1, 0x0032, 0x17), c.result);
        EXPECT_STREQ(v, c.value);
        // Holds for the rows with dropped digits and ignored keys too, which is why the table has
        // no beep column.
        EXPECT_EQ(mc.error_beeps(), 0u);
        EXPECT_EQ(mc.keys_left(), 0u);
    }

    // Finished: width underscores, then the value, in done_attr.
    char v[8] = "7";
    mc.push_key(KEY_ENTER);
    number_edit(make_pos(5, 10), edit_attr, done_attr, v, 0, 255, 1, 0x0032, 0x17);
    EXPECT_EQ(mc.text_at(5, 10, 3), "7__");
    EXPECT_EQ(mc.attr_at(5, 12), done_attr);

    // A value wider than the field is marked, never cut to another number, and
    // nothing is drawn past the field (a label may sit right behind it).
    for (std::uint16_t key : {KEY_ENTER, KEY_TAB}) {
        SCOPED_TRACE(key);
        // With max 60 the field is two columns wide, 10 and 11, so the label starts in the first
        // column behind it. Drawing "200" in full would overwrite its leading space.
        scr_put_text(make_pos(5, 12), 8, 0x17, " minutes");
        char wide[8] = "200";
        mc.push_key(key);
        number_edit(make_pos(5, 10), edit_attr, done_attr, wide, 1, 60, 1, 0x0032, 0x17);
        EXPECT_STREQ(wide, "200");
        EXPECT_EQ(mc.text_at(5, 10, 10), "** minutes");
    }
    // The console is a local object, so the global pointer is cleared before it goes out of scope.
    set_console(nullptr);
}

// What the field editor leaves in the caller's array: an accepted text with
// zeros behind it up to the editable length (no tail of the old text), or,
// for any other result, every byte as it was, terminated or not.
TEST_F(FieldEdit, TheArrayHoldsTheNewTextOrEveryOldByte) {
    // FPC10 can hold ten characters and a terminator, bytes 0 to 10. After an accepted "Bob" those
    // are three letters and eight zeros, and byte 11 is still the i of the old "tail". The
    // expected strings are given a length because they contain zeros.
    const struct {
        const char* name;
        std::vector<std::uint16_t> keys;
        std::uint16_t result;
        std::string bytes;  // the first 12 bytes of the buffer afterwards
    } cases[] = {
        {"alt-c then a shorter text", keys({KEY_ALT_C, "Bob", KEY_ENTER}), 3, std::string("Bob\0\0\0\0\0\0\0\0i", 12)},
        {"backspaces then enter", keys({KEY_CTRL_RIGHT, KEY_BACKSPACE, KEY_BACKSPACE, KEY_ENTER}), 3,
         std::string("Old Na\0\0\0\0\0i", 12)},
        {"alt-c then tab", keys({KEY_ALT_C, "Bob", KEY_TAB}), 6, std::string("Old Name\0tai", 12)},
        {"esc", keys({"x", KEY_ESC}), 4, std::string("Old Name\0tai", 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(buf, 0x55, sizeof buf);
        // The 13 bytes are the name, its terminator and "tail" without a terminator, so leftover
        // bytes behind the old text can be recognised.
        std::memcpy(buf, "Old Name\0tail", 13);
        push_keys(mc, c.keys);
        EXPECT_EQ(field_edit(field_pos, edit_attr, done_attr, 0, 0, 0, "FPC10", buf, nullptr), c.result);
        // Built with a length, so the comparison goes on past the first zero.
        EXPECT_EQ(std::string(buf, 12), c.bytes);
    }
}

// field_edit_typed tells a value accepted as handed in from one typed anew.
TEST_F(FieldEdit, TypedTellsWhetherAKeyChangedTheValue) {
    // What counts is that a key changed the text, not how it compares at the end. Moving,
    // switching to overwrite and refused keys leave the flag false; a digit followed by Backspace
    // sets it.
    const struct {
        const char* name;
        std::vector<std::uint16_t> keys;
        bool typed;
    } cases[] = {
        {"enter at once", keys({KEY_ENTER}), false},
        {"moving only", keys({KEY_RIGHT, KEY_CTRL_RIGHT, KEY_INS, KEY_ENTER}), false},
        {"a refused key", keys({"x", KEY_ENTER}), false},
        {"a digit", keys({"7", KEY_ENTER}), true},
        {"typed and taken back", keys({"7", KEY_BACKSPACE, KEY_ENTER}), true},
        {"alt-c", keys({KEY_ALT_C, KEY_ENTER}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(buf, "1234");
        push_keys(mc, c.keys);
        // Starts as the opposite of the expected answer, so a call that does not write the flag
        // fails in both directions.
        bool typed = !c.typed;
        EXPECT_EQ(field_edit_typed(field_pos, edit_attr, done_attr, 0, 0, 0, "F04", buf, nullptr, &typed), 3);
        EXPECT_EQ(typed, c.typed);
    }
}

// Sixteen flags are shown as the letters a to p, bit 0 first, with a capital for a set bit. 0x0005
// has bits 0 and 2 set, so A and C are capitals.
TEST(FlagsEdit, TogglesAndResults) {
    memory_console mc;
    set_console(&mc);
    flags_show(make_pos(6, 4), 0x0005, 0x17);
    EXPECT_EQ(mc.text_at(6, 4, 16), "AbCdefghijklmnop");
    EXPECT_EQ(mc.attr_at(6, 4), 0x17);

    struct flags_case {
        std::vector<std::uint16_t> keys;
        std::uint16_t result, stored;
        std::size_t beeps;
        const char* shown;
    };
    // Typing a letter in either case toggles its bit: b turns 0x0005 into 0x0007, p adds bit 15
    // for 0x8007, and a clears bit 0 for 0x0004. Just Enter stores the result. The other finishing
    // keys leave the caller's flags alone and the old letters are shown again. Q, 1 and Up are
    // refused with a beep each.
    const std::vector<flags_case> cases = {
        {keys({"B", KEY_ENTER}), 3, 0x0007, 0, "ABCdefghijklmnop"},
        {keys({"b", "p", KEY_ENTER}), 3, 0x8007, 0, "ABCdefghijklmnoP"},
        {keys({"a", KEY_ENTER}), 3, 0x0004, 0, "abCdefghijklmnop"},
        {keys({"B", KEY_ESC}), 4, 0x0005, 0, "AbCdefghijklmnop"},
        {keys({"Q", "1", KEY_UP, KEY_TAB}), 6, 0x0005, 3, "AbCdefghijklmnop"},
        {keys({KEY_SHIFT_TAB}), 7, 0x0005, 0, "AbCdefghijklmnop"},
        {keys({KEY_ALT_Q}), 4, 0x0005, 0, "AbCdefghijklmnop"},
        {keys({"b", KEY_ALT_X}), 5, 0x0005, 0, "AbCdefghijklmnop"},
        {keys({KEY_CTRL_END}), 5, 0x0005, 0, "AbCdefghijklmnop"},
        {keys({KEY_PGUP}), 9, 0x0005, 0, "AbCdefghijklmnop"},
        {keys({KEY_PGDN}), 8, 0x0005, 0, "AbCdefghijklmnop"},
    };
    for (const flags_case& c : cases) {
        mc.clear_tones();
        // Set anew for each row, because an accepted edit writes the new flags back through the
        // pointer.
        std::uint16_t f = 0x0005;
        flags_show(make_pos(6, 4), f, 0x17);
        push_keys(mc, c.keys);
        EXPECT_EQ(flags_edit(make_pos(6, 4), 0x1E, &f, 0x17, 0, 0, 0), c.result);
        EXPECT_EQ(f, c.stored);
        EXPECT_EQ(mc.error_beeps(), c.beeps);
        EXPECT_EQ(mc.text_at(6, 4, 16), c.shown);
        // Column 19 is the last of the sixteen letters starting at column 4, so the finished
        // colour must reach the end of the row.
        EXPECT_EQ(mc.attr_at(6, 19), 0x17);
    }
    set_console(nullptr);
}

}  // namespace
