// The configuration forms, driven directly with the session's `config` set up: each edit must
// land at its field's offset in the record and nowhere else.
#include <cstring>
#include <string>
#include <vector>

#include "kvconf/editor_session.h"
#include "kvconf/screens.h"
#include "screen_fixture.h"
#include "tui/field_edit.h"

namespace {

using config_screen_fn = void (*)(editor_session& s);

// Fixture for the form tests. Each run records the config in before, plays the keys and leaves the
// result in session, so the helpers below can tell which bytes the screen itself changed.
struct ConfigScreens : screen_fixture {
    editor_session session;
    bbs_config before;
    void SetUp() override {
        screen_fixture::SetUp();
        config_set_defaults(session.config);
    }
    // Takes a mix of key codes and strings to type, and turns them into the flat key list that run
    // expects.
    void start(config_screen_fn screen, std::initializer_list<key_piece> pieces) { run(screen, keys(pieces)); }
    // The copy is taken after the test has prepared the record, so that preparation never counts
    // as a change. A second run in the same test starts a new comparison and clears
    // session_changed, so results of the first run must be checked before it.
    void run(config_screen_fn screen, const std::vector<std::uint16_t>& ks) {
        before = session.config;
        session.session_changed = 0;
        push_keys(mc, ks);
        screen(session);
        expect_script_used();
    }
    // Offsets where the record now differs from the start of the run.
    std::vector<std::size_t> changed_bytes() const {
        // Compares raw bytes rather than named fields, so a write into a place that no field
        // covers shows up as well.
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < bbs_config::record_size; ++i)
            if (session.config.raw[i] != before.raw[i]) out.push_back(i);
        return out;
    }
    // Reads up to the first zero byte and knows nothing of the field's size, so the array at off
    // must hold a terminator.
    std::string text(std::size_t off) const { return reinterpret_cast<const char*>(session.config.data() + off); }
    std::uint16_t u16(std::size_t off) const { return load_u16(session.config.data() + off); }
    // The default record with one byte or word of it set to `value`.
    void defaults_with(u16_field word, bool byte, unsigned value) {
        // Clearing before setting the defaults keeps values of an earlier case out of this one.
        // With byte set, one byte at the word's offset is written and the neighbour keeps its
        // default; the value is cut to eight bits.
        session.config.clear();
        config_set_defaults(session.config);
        if (byte)
            session.config.raw[word.off] = static_cast<std::uint8_t>(value);
        else
            session.config.set(word, static_cast<std::uint16_t>(value));
    }
    // The range is half open: offset 556 with size 41 allows bytes 556 to 596, and 597 already
    // fails. An unchanged record passes, so callers check the new value separately.
    void expect_changes_within(std::size_t off, std::size_t size) const {
        for (std::size_t i : changed_bytes())
            EXPECT_TRUE(i >= off && i < off + size) << "byte " << i << " changed outside the field at " << off;
    }
};

// Builds the key presses that move n fields from the first one. At most one loop runs: 3 gives
// three Tabs, -1 gives one Shift-Tab, and 0 gives an empty list.
std::vector<std::uint16_t> tabs(int n) {
    std::vector<std::uint16_t> k;
    for (int i = 0; i < n; ++i) k.push_back(n > 0 ? KEY_TAB : KEY_SHIFT_TAB);
    for (int i = 0; i > n; --i) k.push_back(KEY_SHIFT_TAB);
    return k;
}
// Joins key lists in the order they are pressed. The left list is taken by value, so the caller's
// list stays as it is. It lives in the same namespace as the tests, where plain lookup finds it
// for std::vector operands.
std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A typed value: move there (negative: Shift-Tab), clear, type, Enter, leave.
struct typed_case {
    const char* what;
    config_screen_fn screen;
    // Counted from the first field, where each screen starts. A count equal to the number of
    // fields comes back to the first one, which is how the wrap is tested.
    int moves;
    const char* typed;
    std::size_t off;
    std::size_t size;  // 2: a 16-bit number; otherwise a text field
    // Must not be null unless size is 2, since it is then compared as a string.
    const char* text_expected;
    unsigned number_expected;
};

// Starts from a fresh default record for each case, so the cases do not depend on their order.
// Enter stores the value, and the Esc after it leaves the screen without undoing that.
void check_typed(ConfigScreens& t, const typed_case& c) {
    SCOPED_TRACE(c.what);
    t.session.config.clear();
    config_set_defaults(t.session.config);
    t.run(c.screen, tabs(c.moves) + keys({KEY_ALT_C, c.typed, KEY_ENTER, KEY_ESC}));
    if (c.size == 2)
        EXPECT_EQ(t.u16(c.off), c.number_expected);
    else
        EXPECT_EQ(t.text(c.off), c.text_expected);
    // Catches a value written past its field, which the comparison of the field's own content
    // would miss.
    t.expect_changes_within(c.off, c.size);
    EXPECT_EQ(t.session.session_changed, 1);
}

// The screen has 22 fields. The AKA addresses start at field 7 and offset 516, with three fields
// and six bytes each. The third AKA's net is field 7 + 2*3 + 1 = 14 at offset 516 + 2*6 + 2 = 530,
// and the last node is field 21 at 544. Net 65535 is the largest value a 16-bit field can hold.
TEST_F(ConfigScreens, GeneralInfoFieldsLandAtTheirOffsets) {
    const typed_case cases[] = {
        {"BBS name as typed", general_info_edit, 0, "My Board! #1", 597, 61, "My Board! #1", 0},
        {"sysop capitalised", general_info_edit, 1, "joe smith-jones", 556, 41, "Joe Smith-Jones", 0},
        {"origin", general_info_edit, 2, "Where the 2400s meet", 658, 66, "Where the 2400s meet", 0},
        {"QWK name: no full stop, upper case", general_info_edit, 3, "abc.de", 724, 9, "ABCDE", 0},
        {"zone", general_info_edit, 4, "2", 508, 2, nullptr, 2},
        {"net", general_info_edit, 5, "65535", 510, 2, nullptr, 65535},
        {"node", general_info_edit, 6, "401", 512, 2, nullptr, 401},
        {"first AKA zone", general_info_edit, 7, "3", 516, 2, nullptr, 3},
        {"third AKA net", general_info_edit, 14, "1234", 530, 2, nullptr, 1234},
        {"last AKA node", general_info_edit, 21, "9", 544, 2, nullptr, 9},
        {"Shift-Tab from BBS name reaches the last AKA node", general_info_edit, -1, "77", 544, 2, nullptr, 77},
        {"Tab from the last AKA node reaches BBS name", general_info_edit, 22, "X", 597, 61, "X", 0},
    };
    for (const auto& c : cases) check_typed(*this, c);
}

TEST_F(ConfigScreens, GeneralInfoLeavingMarksTheSessionOnlyAfterAnAcceptedField) {
    // Esc in the middle of typing drops the text and does not mark the session.
    start(general_info_edit, {KEY_TAB, "ignored", KEY_ESC});
    EXPECT_EQ(session.session_changed, 0);
    EXPECT_TRUE(changed_bytes().empty());  // typed, then left: not a byte kept

    start(general_info_edit, {KEY_ENTER, KEY_ESC});  // Enter without typing still counts
    EXPECT_EQ(session.session_changed, 1);
    EXPECT_TRUE(changed_bytes().empty());
}

TEST_F(ConfigScreens, GeneralInfoKeepsAZoneItCannotTake) {
    // Put straight into the record. Enter on the field without typing has to leave 300 there, and
    // the screen has to show it as it is.
    session.config.set(bbs_config::zone, 300);
    start(general_info_edit, {KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_SNAPSHOT, KEY_ENTER, KEY_ESC});
    EXPECT_EQ(u16(508), 300);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].substr(8 * 81 + 24, 3), "300");
}

TEST_F(ConfigScreens, GeneralInfoScreenTexts) {
    session.config.set(bbs_config::bbs_name, "Korvane Central");
    start(general_info_edit, {KEY_SNAPSHOT, KEY_ESC});
    ASSERT_EQ(shots.size(), 1u);
    // Rows are 81 characters apart in a shot, and the last one is the separator, so 80 are taken.
    auto row = [&](int r) { return shots[0].substr(r * 81, 80); };
    EXPECT_EQ(row(0).substr(1, 25), " General BBS Information ");
    EXPECT_EQ(row(24).substr(1, 19), " Press F1 for Help ");
    EXPECT_EQ(row(3).substr(3, 25), "BBS Name: Korvane Central");
    EXPECT_EQ(row(6).substr(3, 9), "QWK Name:");
    EXPECT_EQ(row(6).substr(23, 43), "<--- Used for QWK (Offline Reader) Filename");
    EXPECT_EQ(row(8).substr(4, 19), "Net Address: [Zone]");
    EXPECT_EQ(row(14).substr(3, 12), "AKA Address:");
    EXPECT_NE(row(17).find("mail addressed to \"SYSOP\""), std::string::npos);
    EXPECT_EQ(row(22).find("zone, Korvane enforces its use."), 25u);  // centred
}

TEST_F(ConfigScreens, OnlyTheArchiverScreensEditWithoutTheClock) {
    const config_screen_fn screens[] = {general_info_edit, general_paths_edit, network_paths_edit, archivers_edit,
                                        unarchivers_edit,  misc_info_edit,     modem_info_edit};
    for (auto* screen : screens) {
        shots.clear();
        // Queued ahead of the screen's keys, so time passes before the snapshot and a clock has
        // had its chance to be drawn.
        mc.push_delay(2000);
        start(screen, {KEY_SNAPSHOT, KEY_ESC});
        ASSERT_EQ(shots.size(), 1u);
        // The clock is recognised by its opening bracket at column 50 of the top row.
        bool clock = shots[0].substr(50, 2) == "[ ";
        EXPECT_EQ(clock, screen != archivers_edit && screen != unarchivers_edit);
    }
}

// Directories are stored in upper case, command lines as typed. The nine directory arrays lie end
// to end, 61 bytes apart from 733 to 1221, but the screens visit them in another order: the third
// general path goes to 916, because 855 is the nodelist directory of the other screen.
TEST_F(ConfigScreens, PathFields) {
    const typed_case cases[] = {
        {"menu dir upper-cased", general_paths_edit, 0, "c:\\bbs\\menus", 733, 61, "C:\\BBS\\MENUS", 0},
        {"screen dir", general_paths_edit, 1, "c:\\bbs\\txt", 794, 61, "C:\\BBS\\TXT", 0},
        {"attach dir", general_paths_edit, 2, "d:\\up", 916, 61, "D:\\UP", 0},
        {"welcome program as typed", general_paths_edit, 3, "welcome.exe $u", 1921, 61, "welcome.exe $u", 0},
        {"Shift-Tab from menu dir reaches the virus checker", general_paths_edit, -1, "scan /a", 1982, 61, "scan /a",
         0},
        {"nodelist dir", network_paths_edit, 0, "c:\\nl", 855, 61, "C:\\NL", 0},
        {"matrix dir", network_paths_edit, 1, "c:\\mail", 977, 61, "C:\\MAIL", 0},
        {"inbound dir", network_paths_edit, 2, "c:\\in", 1038, 61, "C:\\IN", 0},
        {"outbound dir", network_paths_edit, 3, "c:\\out", 1099, 61, "C:\\OUT", 0},
        {"packet dir", network_paths_edit, 4, "c:\\pkt", 1160, 61, "C:\\PKT", 0},
        {"badmsg dir", network_paths_edit, 5, "c:\\bad", 1221, 61, "C:\\BAD", 0},
        {"Tab from badmsg dir returns to nodelist dir", network_paths_edit, 6, "e:\\", 855, 61, "E:\\", 0},
    };
    for (const auto& c : cases) check_typed(*this, c);
}

TEST_F(ConfigScreens, DirectoriesRefuseFullStopSlashAndSpace) {
    // The full stop, the slash and the space are each refused with a beep and do not end the edit,
    // so the letters around them close up to C:\ABCD.
    start(general_paths_edit, {"c:\\a.b/c d", KEY_ENTER, KEY_ESC});
    EXPECT_EQ(text(733), "C:\\ABCD");
    EXPECT_EQ(mc.error_beeps(), 3u);
}

// LZH comes third on the screen but sits in slot 3, and ZOO comes fourth but sits in slot 2, so
// these two would swap if the field number were used as the slot. The third archiver field goes to
// 1587 + 3*61 = 1770. The five unarchiver slots from 1282 end right where the archiver slots
// begin.
TEST_F(ConfigScreens, ArchiverFieldsFollowTheScreenOrderIntoTheirSlots) {
    const typed_case cases[] = {
        {"ARC", archivers_edit, 0, "arc a %A %F", 1587 + 0 * 61, 61, "arc a %A %F", 0},
        {"ZIP", archivers_edit, 1, "zip", 1587 + 1 * 61, 61, "zip", 0},
        {"third field is LZH", archivers_edit, 2, "lha a %A %F", 1587 + 3 * 61, 61, "lha a %A %F", 0},
        {"fourth field is ZOO", archivers_edit, 3, "zoo a %A %F", 1587 + 2 * 61, 61, "zoo a %A %F", 0},
        {"ARJ", archivers_edit, 4, "arj a %A %F", 1587 + 4 * 61, 61, "arj a %A %F", 0},
        {"UnLZH", unarchivers_edit, 2, "lha x %S %D", 1282 + 3 * 61, 61, "lha x %S %D", 0},
        {"UnZOO", unarchivers_edit, 3, "zoo x %S %D", 1282 + 2 * 61, 61, "zoo x %S %D", 0},
        {"UnARJ, wrapping from UnARC", unarchivers_edit, -1, "arj x %S %D", 1282 + 4 * 61, 61, "arj x %S %D", 0},
    };
    for (const auto& c : cases) check_typed(*this, c);
}

TEST_F(ConfigScreens, ArchiverScreensShowTheDefaults) {
    start(archivers_edit, {KEY_SNAPSHOT, KEY_ESC});
    // Shots pile up over both runs: index 0 is the archiver screen and index 1 the unarchiver
    // screen.
    start(unarchivers_edit, {KEY_SNAPSHOT, KEY_ESC});
    ASSERT_EQ(shots.size(), 2u);
    auto at = [&](int shot, int r, int c, int n) { return shots[shot].substr(r * 81 + c, n); };
    EXPECT_EQ(at(0, 0, 1, 26), " BBS Archiver Information ");
    EXPECT_EQ(at(0, 7, 3, 25), "ARC Command: ARC2 a %A %F");
    EXPECT_EQ(at(0, 8, 16, 16), "PKZIP2 -a %A %F_");
    EXPECT_EQ(at(0, 10, 3, 24), "LZH Command: LH2 a %A %F");
    // An empty command is drawn as 60 fill characters, the 61-byte array less its terminator.
    EXPECT_EQ(at(0, 11, 16, 60), std::string(60, '_'));
    EXPECT_EQ(at(0, 12, 16, 60), std::string(60, '_'));
    EXPECT_EQ(at(1, 7, 17, 16), "ARC2 xo %S %D*.*");
    EXPECT_EQ(at(1, 8, 17, 20), "PKUNZIP2 -x -o %S %D");
    EXPECT_EQ(at(1, 10, 2, 26), "UnLZH Command: LH2 x %S %D");
}

// A popup or yes/no answer (or a few keys) on one field of the miscellaneous screen.
struct keyed_case {
    const char* what;
    int moves;
    // Played as they stand, with no clearing added. A case that replaces a number starts with
    // KEY_ALT_C itself.
    std::vector<std::uint16_t> keys;
    std::size_t off;
    std::size_t size;  // 1 or 2
    unsigned expected;
    int row, col;  // where the value is shown, and as what
    // The modem test also lists text fields, marked by a size of 21. For those this is the
    // expected stored string too, and expected is not read.
    const char* shown;
};

TEST_F(ConfigScreens, MiscInfoFields) {
    // The colour popups do not store the digit pressed: on the sub-menu colour 2 stores 4 and 3
    // stores 2. Flag letters count from bit 0, so b and p give 0x0002 + 0x8000 = 0x8002 and show
    // as capitals. Times hold the hour from bit 11 and the minute from bit 5: 08:15 is 0x4000 +
    // 0x01E0 = 0x41E0, and 23:59 is 0xB800 + 0x0760 = 0xBF60.
    const keyed_case cases[] = {
        {"status colour 5 stores 0", 0, {'5'}, 1906, 1, 0, 3, 32, "White__"},
        {"status colour 3 stores 3", 0, {'3'}, 1906, 1, 3, 3, 32, "Brown__"},
        {"field colour 4 stores 4", 1, {'4'}, 1907, 1, 4, 4, 32, "Cyan___"},
        {"sub-menu colour 2 stores 4", 2, {'2'}, 1908, 1, 4, 5, 32, "Cyan___"},
        {"sub-menu colour 5 stores 0", 2, {'5'}, 1908, 1, 0, 5, 32, "White__"},
        {"sub-menu colour 3 stores 2", 2, {'3'}, 1908, 1, 2, 5, 32, "Magenta"},
        {"Tab from sub-menu colour lands on preregistered", 3, {'y'}, 506, 1, 0x02, 9, 32, "Y"},
        {"local keyboard", 4, {'Y'}, 506, 1, 0x04, 10, 32, "Y"},
        {"new user priv", 5, keys({KEY_ALT_C, "200", KEY_ENTER}), 1892, 1, 200, 12, 32, "200"},
        {"new user flags", 6, keys({"bp", KEY_ENTER}), 1893, 2, 0x8002, 12, 60, "aBcdefghijklmnoP"},
        {"credit", 7, keys({KEY_ALT_C, "1234", KEY_ENTER}), 1895, 2, 1234, 13, 32, "1234"},
        {"credit emptied stores 0", 7, keys({KEY_ALT_C, KEY_ENTER}), 1895, 2, 0, 13, 32, "0___"},
        {"minutes", 8, keys({KEY_ALT_C, "45", KEY_ENTER}), 1897, 2, 45, 14, 32, "45"},
        {"home number off", 9, {'N'}, 1900, 1, 0, 15, 32, "N"},
        {"data number off", 10, {'N'}, 1901, 1, 0, 15, 60, "N"},
        {"full address on", 11, {'Y'}, 1899, 1, 1, 16, 32, "Y"},
        {"cross-area downloads", 12, {'Y'}, 506, 1, 0x40, 17, 32, "Y"},
        {"password tries", 13, keys({KEY_ALT_C, "7", KEY_ENTER}), 1909, 1, 7, 18, 32, "7"},
        {"inactivity", 14, keys({KEY_ALT_C, "60", KEY_ENTER}), 1910, 1, 60, 19, 32, "60"},
        {"yells", 15, keys({KEY_ALT_C, "99", KEY_ENTER}), 1911, 1, 99, 20, 32, "99"},
        {"yell bell", 16, keys({KEY_ALT_C, "90", KEY_ENTER}), 1912, 1, 90, 20, 60, "90"},
        {"yell start", 17, keys({KEY_ALT_C, "0815", KEY_ENTER}), 1913, 2, 0x41E0, 21, 32, "08:15"},
        {"yell end", 18, keys({KEY_ALT_C, "2000", KEY_ENTER}), 1915, 2, 20u << 11, 21, 46, "20:00"},
        {"download start", 19, keys({KEY_ALT_C, "0100", KEY_ENTER}), 1917, 2, 1u << 11, 22, 32, "01:00"},
        {"Shift-Tab from status colour reaches download end", -1, keys({KEY_ALT_C, "2359", KEY_ENTER}), 1919, 2, 0xBF60,
         22, 46, "23:59"},
        {"Tab from download end returns to status colour", 21, {'2'}, 1906, 1, 2, 3, 32, "Red____"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.config.clear();
        config_set_defaults(session.config);
        run(misc_info_edit, tabs(c.moves) + c.keys + std::vector<std::uint16_t>{KEY_SNAPSHOT, KEY_ESC});
        // One-byte fields are read alone, because a 16-bit read would mix in the field next to
        // them.
        unsigned got = c.size == 1 ? session.config.data()[c.off] : u16(c.off);
        EXPECT_EQ(got, c.expected);
        expect_changes_within(c.off, c.size);
        EXPECT_EQ(session.session_changed, 1);
        // Fatal, since back() on an empty list is undefined.
        ASSERT_FALSE(shots.empty());
        EXPECT_EQ(shots.back().substr(c.row * 81 + c.col, std::strlen(c.shown)), c.shown);
        shots.clear();
    }
}

// The fallback depends on the field: code 0 shows as Blue for the entry field, while the status
// line shows White for it. Looking at the screen must not need a valid code in the record.
TEST_F(ConfigScreens, MiscInfoShowsUnknownColourCodesAsTheirFallback) {
    session.config.set(bbs_config::status_line_color, 7);
    session.config.set(bbs_config::entry_field_color, 0);
    session.config.set(bbs_config::submenu_color, 9);
    start(misc_info_edit, {KEY_SNAPSHOT, KEY_ESC});
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].substr(3 * 81 + 32, 7), "White__");
    EXPECT_EQ(shots[0].substr(4 * 81 + 32, 7), "Blue___");
    EXPECT_EQ(shots[0].substr(5 * 81 + 32, 7), "White__");
    EXPECT_EQ(shots[0].substr(12 * 81 + 60, 16), "abcdefghijklmnop");
}

// On this screen a repeated answer moves on without marking the session, unlike the modem screen,
// where it does count as a change.
TEST_F(ConfigScreens, MiscInfoAnsweringWhatAnOptionHoldsIsNoChange) {
    // ask_home_phone is on by default: Yes moves on to the data number, unchanged.
    run(misc_info_edit, tabs(9) + keys({'Y', KEY_SNAPSHOT, KEY_ESC}));
    EXPECT_EQ(session.session_changed, 0);
    EXPECT_TRUE(changed_bytes().empty());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(shot_has(0, " Data #? "));  // the next field's popup is up
}

// Three yes/no fields share byte 506 with bits set elsewhere. Yes to all three turns 0xB9 into
// 0xFF, and No to all three must bring back exactly 0xB9. The answers move on by themselves: from
// field 3 two answers reach field 5, and seven Tabs then reach field 12.
TEST_F(ConfigScreens, MiscInfoKeepsTheOptionBitsItDoesNotOwn) {
    session.config.set(bbs_config::option_flags, 0xB9);  // 0x80, 0x20, 0x10 foreign; slow modem and locked baud on
    run(misc_info_edit, tabs(3) + keys({'Y', 'Y'}) + tabs(7) + keys({'Y', KEY_ESC}));
    EXPECT_EQ(session.config.data()[506], 0xB9 | 0x02 | 0x04 | 0x40);
    run(misc_info_edit, tabs(3) + keys({'N', 'N'}) + tabs(7) + keys({'N', KEY_ESC}));
    EXPECT_EQ(session.config.data()[506], 0xB9);
}

TEST_F(ConfigScreens, MiscInfoRefusesAnImpossibleTime) {
    // The first space closes the notice. The second shot then shows whether the refused 24:00 left
    // the field with its stored value.
    run(misc_info_edit, tabs(17) + keys({KEY_ALT_C, "2400", KEY_ENTER, KEY_SNAPSHOT, ' ', KEY_SNAPSHOT, KEY_ESC}));
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shot_has(0, "Invalid time!  Times must be between 00:00 and 23:59!"));
    EXPECT_EQ(u16(1913), 0);
    EXPECT_EQ(shots[1].substr(21 * 81 + 32, 5), "00:00");  // the same field again, with the stored time
}

TEST_F(ConfigScreens, ModemInfoFields) {
    // The port is stored from zero, so Com3 is 2. 38400 is 0x9600, above the signed 16-bit range.
    // Connect strings come in pairs of 21 bytes from offset 128, one pair for each baud row: the
    // second string of row 4 is field 10 + 2*4 + 1 = 19 at 128 + 42*4 + 21 = 317.
    const keyed_case cases[] = {
        {"Com3 stores 2", 0, {'3'}, 2, 2, 2, 3, 18, "Com3"},
        {"38400 fits the unsigned field", 1, {'7'}, 0, 2, 0x9600, 4, 18, "38400"},
        {"locked baud on", 2, {'Y'}, 506, 1, 0x08, 4, 42, "Yes"},
        {"minimum baud", 3, {'5'}, 1902, 2, 9600, 5, 18, "9600_"},
        {"minimum ANSI baud", 4, {'2'}, 1904, 2, 1200, 6, 18, "1200_"},
        {"slow modem on", 5, {'Y'}, 506, 1, 0x01, 7, 18, "Yes"},
        {"dial prefix upper-cased", 8, keys({KEY_ALT_C, "atdp", KEY_ENTER}), 86, 21, 0, 10, 18, "ATDP"},
        {"the 9600 row's second connect string", 19, keys({KEY_ALT_C, "connect 7777", KEY_ENTER}), 149 + 42 * 4, 21, 0,
         16, 40, "CONNECT 7777"},
        {"38400 connect", 22, keys({KEY_ALT_C, "connect 38400", KEY_ENTER}), 128 + 42 * 6, 21, 0, 18, 18,
         "CONNECT 38400"},
        {"hang-up string may start with a tilde", 26, keys({KEY_ALT_C, "~~+++ath0|", KEY_ENTER}), 464, 21, 0, 21, 18,
         "~~+++ATH0|"},
        {"Shift-Tab from the port reaches the busy string", -1, keys({KEY_ALT_C, "atm1", KEY_ENTER}), 485, 21, 0, 22,
         18, "ATM1"},
        {"Tab from the busy string returns to the port", 28, {'8'}, 2, 2, 7, 3, 18, "Com8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.config.clear();
        config_set_defaults(session.config);
        run(modem_info_edit, tabs(c.moves) + c.keys + std::vector<std::uint16_t>{KEY_ESC});
        if (c.size == 21) {
            EXPECT_EQ(text(c.off), c.shown);  // strings are stored as shown
        } else {
            unsigned got = c.size == 1 ? session.config.data()[c.off] : u16(c.off);
            EXPECT_EQ(got, c.expected);
        }
        expect_changes_within(c.off, c.size);
        // Checked before the second visit, which resets the flag and the comparison copy.
        EXPECT_EQ(session.session_changed, 1);
        // Shown from the record on the next visit, with the cursor on Modem Init (no popup open).
        run(modem_info_edit, tabs(6) + keys({KEY_SNAPSHOT, KEY_ESC}));
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(shots[0].substr(c.row * 81 + c.col, std::strlen(c.shown)), c.shown);
        shots.clear();
    }
}

TEST_F(ConfigScreens, ModemInfoDefaultsAndOptionDisplay) {
    // Replaces the whole option value, so slow modem is off and the display below must show No for
    // it.
    session.config.set(bbs_config::option_flags, OPT_LOCKED_BAUD);
    // Yes on an option already on still counts as a change here.
    run(modem_info_edit, tabs(2) + keys({'Y', KEY_ESC}));
    EXPECT_EQ(session.session_changed, 1);
    EXPECT_TRUE(changed_bytes().empty());
    run(modem_info_edit, tabs(6) + keys({KEY_SNAPSHOT, KEY_ESC}));
    ASSERT_EQ(shots.size(), 1u);
    auto at = [&](int r, int c, int n) { return shots[0].substr(r * 81 + c, n); };
    EXPECT_EQ(at(0, 1, 19), " Modem Information ");
    EXPECT_EQ(at(3, 8, 14), "Com Port: Com1");
    EXPECT_EQ(at(4, 4, 19), "Maximum Baud: 2400_");
    EXPECT_EQ(at(4, 29, 16), "Locked Baud? Yes");
    EXPECT_EQ(at(7, 18, 3), "No_");
    EXPECT_EQ(at(8, 18, 38), "ATZ|~~~AT&D3V1X4E0F1Q0C1H0M0S0=0S7=30|");
    EXPECT_EQ(at(16, 4, 26), "9600 Connect: CONNECT 9600");
    EXPECT_EQ(at(16, 40, 12), "CONNECT 7200");
    EXPECT_EQ(at(21, 40, 35), "<-- used only if dropping DTR fails");
}

// Values the screens would never let one type, as the BBS or an older tool may
// have stored them: each is shown whole (in the blanks behind its place when
// there is room) or marked as not fitting, never cut to another number and
// never drawn over the label behind it; Enter on it without typing, then
// leaving, changes no byte of the record.
TEST_F(ConfigScreens, OddValuesAreShownWholeOrMarkedAndEnterKeepsThem) {
    const struct {
        const char* what;
        config_screen_fn screen;
        int moves;         // Tab presses to the field
        // The look field is where the cursor rests for the snapshot, so that an open popup or edit
        // does not hide the value. The field count lets the cursor wrap round to it.
        int look, fields;  // a field whose edit covers nothing of the value, and the screen's field count
        u16_field word;    // set as a 16-bit value (for a byte: with the next byte as read)
        bool byte;
        unsigned value;
        int row, col;
        // A wide value may use the blanks behind its place if one blank still remains before the
        // label. Zone 1000 takes one of two and is shown; inactivity 200 would touch "minutes" and
        // becomes two marks, one for each column of its place. Port 65535 must show as 65536, not
        // wrap to 0.
        const char* shown;  // from the value place on, label behind it included
    } cases[] = {
        {"port 12", modem_info_edit, 0, 6, 28, bbs_config::com_port, false, 12, 3, 18, "Com13   "},
        {"port 65535", modem_info_edit, 0, 6, 28, bbs_config::com_port, false, 65535, 3, 18, "Com65536"},
        {"zone 16705", general_info_edit, 4, 0, 22, bbs_config::zone, false, 16705, 8, 24, "***  [Net]"},
        {"zone 1000", general_info_edit, 4, 0, 22, bbs_config::zone, false, 1000, 8, 24, "1000 [Net]"},
        {"password tries 215", misc_info_edit, 13, 6, 21, u16_field{bbs_config::password_tries.off}, true, 215, 18, 32,
         "215"},
        {"inactivity 200", misc_info_edit, 14, 6, 21, u16_field{bbs_config::inactivity_minutes.off}, true, 200, 19, 32,
         "** minutes"},
        {"inactivity 60", misc_info_edit, 14, 6, 21, u16_field{bbs_config::inactivity_minutes.off}, true, 60, 19, 32,
         "60 minutes"},
        {"yell seconds 200", misc_info_edit, 16, 6, 21, u16_field{bbs_config::yell_seconds.off}, true, 200, 20, 60,
         "** seconds"},
        {"new user level 0", misc_info_edit, 5, 6, 21, u16_field{bbs_config::new_user_priv.off}, true, 0, 12, 32,
         "0__"},
        {"credit 65535", misc_info_edit, 7, 6, 21, bbs_config::new_user_credit, false, 65535, 13, 32, "**** cents"},
        {"credit 28080", misc_info_edit, 7, 6, 21, bbs_config::new_user_credit, false, 28080, 13, 32, "**** cents"},
        {"minutes 100", misc_info_edit, 8, 6, 21, bbs_config::new_user_minutes, false, 100, 14, 32, "100 minutes"},
        {"minutes 28080", misc_info_edit, 8, 6, 21, bbs_config::new_user_minutes, false, 28080, 14, 32, "**  minutes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        defaults_with(c.word, c.byte, c.value);
        shots.clear();
        // As drawn at first; after Enter on the field.
        const int back = (c.look - (c.moves + 1) + c.fields) % c.fields;
        run(c.screen, tabs(c.look) + keys({KEY_SNAPSHOT, KEY_ESC}));
        // Enter moves on to field moves + 1, and the extra Tabs go round to the look field. For
        // password tries that is (6 - 14 + 21) % 21 = 13 Tabs from field 14, ending on 27 % 21 =
        // 6. Adding the field count keeps the remainder from going negative.
        run(c.screen, tabs(c.moves) + keys({KEY_ENTER}) + tabs(back) + keys({KEY_SNAPSHOT, KEY_ESC}));
        ASSERT_EQ(shots.size(), 2u);
        for (std::size_t shot : {0u, 1u})
            EXPECT_EQ(shots[shot].substr(c.row * 81 + c.col, std::strlen(c.shown)), c.shown) << "shot " << shot;
        // Refers to the second run, the one that pressed Enter on the odd value.
        EXPECT_TRUE(changed_bytes().empty());
    }
}

// A value shown whole in the room behind its place is marked while it is
// edited: no digit of it stays beside the marks to read as another number.
TEST_F(ConfigScreens, AWideValueBeingEditedShowsOnlyMarks) {
    const struct {
        const char* what;
        int moves;
        u16_field word;
        bool byte;
        unsigned value;
        int row, col;
        // The marks fill the place itself, two columns for minutes and yells and one for password
        // tries. The blanks behind them have to be cleared of the third digit.
        const char* shown;
    } cases[] = {
        {"minutes 100", 8, bbs_config::new_user_minutes, false, 100, 14, 32, "**  minutes"},
        {"yells 250", 15, u16_field{bbs_config::yells_per_session.off}, true, 250, 20, 32, "**   Duration"},
        {"password tries 215", 13, u16_field{bbs_config::password_tries.off}, true, 215, 18, 32, "*  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        defaults_with(c.word, c.byte, c.value);
        shots.clear();
        // The snapshot is taken with the field still open, and Esc then leaves without accepting
        // it.
        run(misc_info_edit, tabs(c.moves) + keys({KEY_SNAPSHOT, KEY_ESC}));
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(shots[0].substr(c.row * 81 + c.col, std::strlen(c.shown)), c.shown);
        EXPECT_TRUE(changed_bytes().empty());
    }
}

// Typing over a value that did not fit replaces it; the place is clean again.
TEST_F(ConfigScreens, TypingOverAMarkedValueStoresWhatIsTyped) {
    session.config.set(bbs_config::new_user_credit, 65535);
    session.config.raw[bbs_config::inactivity_minutes.off] = 200;
    // No clearing key is pressed: the first digit typed has to replace the old value, marks
    // included. Enter moves from field 7 to 8, and six Tabs lead to inactivity at field 14.
    run(misc_info_edit, tabs(7) + keys({"25", KEY_ENTER}) + tabs(6) + keys({"7", KEY_ENTER, KEY_SNAPSHOT, KEY_ESC}));
    EXPECT_EQ(session.config.get(bbs_config::new_user_credit), 25);
    EXPECT_EQ(session.config.get(bbs_config::inactivity_minutes), 7);
    ASSERT_EQ(shots.size(), 1u);
    // The unused columns of each place go back to the fill character, with no mark left over.
    EXPECT_EQ(shots[0].substr(13 * 81 + 32, 10), "25__ cents");
    EXPECT_EQ(shots[0].substr(19 * 81 + 32, 10), "7_ minutes");
}

// Text arrays as other tools leave them: without a terminator, or with old
// bytes behind it. Showing them, or accepting another field, changes none of
// them; an accepted field gets its new text and zeros behind it, nothing else.
TEST_F(ConfigScreens, AcceptingATextFieldWritesThatArrayOnly) {
    std::memset(session.config.data() + bbs_config::bbs_name.off, 'N', bbs_config::bbs_name.size);  // no terminator
    std::memset(session.config.data() + bbs_config::sysop_name.off, 'S', bbs_config::sysop_name.size);
    // Copies 15 bytes: six letters, the zero and the eight bytes of the old tail, without the
    // literal's own terminator.
    std::memcpy(session.config.data() + bbs_config::origin.off, "Origin\0old tail", 15);
    // Taken after all three arrays are filled, so the loop below compares with the odd bytes and
    // not with the defaults.
    const bbs_config as_read = session.config;
    run(general_info_edit, tabs(1) + keys({KEY_ALT_C, "Bob", KEY_ENTER, KEY_SNAPSHOT, KEY_ESC}));
    for (std::size_t i = 0; i < bbs_config::record_size; ++i) {
        const bool in_sysop = i >= bbs_config::sysop_name.off && i < bbs_config::sysop_name.off + 41;
        if (!in_sysop) {
            EXPECT_EQ(session.config.raw[i], as_read.raw[i]) << "byte " << i;
        }
    }
    // Built with an explicit length, so the zeros behind the name are compared too: three letters
    // and 38 zeros make up the 41 bytes.
    std::string sysop(reinterpret_cast<const char*>(session.config.data() + bbs_config::sysop_name.off), 41);
    EXPECT_EQ(sysop, "Bob" + std::string(38, '\0'));
    ASSERT_EQ(shots.size(), 1u);
    // All 61 bytes of the name are N, yet 60 are drawn, so the display has to stop at the field's
    // width when no terminator is found.
    EXPECT_EQ(shots[0].substr(3 * 81 + 13, 60), std::string(60, 'N'));
    // The text ends at the first zero and fill follows it; the old tail stays in the record but is
    // not shown.
    EXPECT_EQ(shots[0].substr(5 * 81 + 13, 8), "Origin__");
}

}  // namespace
