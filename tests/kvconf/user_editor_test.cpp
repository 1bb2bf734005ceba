// The user list against a real userlist.bbs: new users appended, records
// rewritten in place, the password rule, the deleted mark, a failing write
// and the search over names and cities.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fault_io.h"
#include "kvconf/screens.h"
#include "platform/file_io.h"
#include "record_fixture.h"

namespace {

// Sets a nine-digit upload count on each user it builds, which the counter test expects to read in
// full on the form. The password is stored as given, so a test can look for its plain text on the
// screen.
user_rec user(const std::string& name, const std::string& city, const std::string& password = "") {
    user_rec u = make_user(name, city);
    u.set(user_rec::password, password);
    u.set(user_rec::upload_bytes, 123456789);
    return u;
}

struct UserEditor : user_list_fixture {
    // Tab from the name field to the password field.
    static constexpr int tabs_to_password = 10;
};

TEST_F(UserEditor, ANewUserIsAppendedWithTheNewUserDefaults) {
    // These three values are chosen to be recognisable, so finding them in the stored record shows
    // that a new user takes them from the configuration.
    session.config.set(bbs_config::new_user_priv, 5);
    session.config.set(bbs_config::new_user_flags, 0x0201);
    session.config.set(bbs_config::new_user_credit, 150);
    users({});
    // Shot 0 is the list with nothing but the add line, shot 1 the empty form and shot 2 the list
    // after storing. The abandoned "lost name" must leave no record, which the title's #1 and the
    // file size of one record confirm.
    script({KEY_SNAPSHOT, KEY_ENTER, "lost name", KEY_CTRL_END,  // Ctrl-End in the field drops the text
            KEY_ENTER, KEY_SNAPSHOT, "new caller", KEY_ENTER, KEY_CTRL_END, KEY_SNAPSHOT, KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    EXPECT_NE(shot_row(0, 4).find("< Add a new user >"), std::string::npos);
    EXPECT_NE(shot_row(1, 0).find(" Edit Userlist Entry #1 [New] "), std::string::npos);
    EXPECT_NE(shot_row(1, 15).find("24"), std::string::npos);
    EXPECT_NE(shot_row(1, 17).find("Yes"), std::string::npos);  // page pause on
    EXPECT_NE(shot_row(2, 4).find("New Caller"), std::string::npos);
    // The flags are shown as sixteen letters, lowest bit first, with a capital for a set bit:
    // 0x0201 has bits 0 and 9 set, hence A and J.
    EXPECT_NE(shot_row(2, 4).find("  5 AbcdefghiJklmnop"), std::string::npos);
    EXPECT_NE(shot_row(2, 5).find("< Add a new user >"), std::string::npos);

    const std::string all = read_file(path);
    ASSERT_EQ(all.size(), 256u);
    const auto* b = reinterpret_cast<const std::uint8_t*>(all.data());
    EXPECT_STREQ(reinterpret_cast<const char*>(b), "New Caller");
    EXPECT_EQ(b[212], 5);
    // The flags are stored low byte first: 0x0201 puts 0x01 at offset 213 and 0x02 at 214. The
    // credit at 221 follows the same order.
    EXPECT_EQ(b[213] | (b[214] << 8), 0x0201);
    EXPECT_EQ(b[215], 0);  // special level not edited
    EXPECT_EQ(b[220], 24);
    EXPECT_EQ(b[221] | (b[222] << 8), 150);
    EXPECT_EQ(b[223], 0x02);
    EXPECT_EQ(b[224], 0);
    ASSERT_EQ(session.user_index.count(), 1u);
    EXPECT_EQ(session.user_index[0]->user_name, "New Caller");
    // The user list writes a record to userlist.bbs as soon as its form is stored, so it must not
    // raise the flag that leads to the save question at exit.
    EXPECT_EQ(session.session_changed, 0);
}

TEST_F(UserEditor, ThePasswordIsNeverShownAndAnEmptyEntryKeepsIt) {
    std::vector<user_rec> list;
    for (int i = 0; i < 5; ++i) list.push_back(user("User " + std::to_string(i + 1), "Town", "Secret"));
    users(list);
    const std::string before = read_file(path);
    // End lands on the add line, so Up goes to the fifth and last user. Its record starts at byte
    // 4 * 256 = 1024, the offset used in the comparisons below.
    script({KEY_END, KEY_UP, KEY_ENTER, KEY_SNAPSHOT});
    for (int i = 0; i < tabs_to_password; ++i) script({KEY_TAB});
    script({"Ne", KEY_SNAPSHOT, "wpass", KEY_ENTER, KEY_SNAPSHOT, KEY_CTRL_END, KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    // A stored password is always drawn as eight stars, whatever its length: "Secret" has six
    // characters and "Newpass" seven. Only while typing do the stars count the characters, two for
    // "Ne".
    EXPECT_NE(shot_row(0, 10).find("Password: ********"), std::string::npos);
    EXPECT_NE(shot_row(1, 10).find("Password: **_____________"), std::string::npos);
    EXPECT_NE(shot_row(2, 10).find("Password: ********"), std::string::npos);
    for (const std::string& s : shots) {
        EXPECT_EQ(s.find("Secret"), std::string::npos);
        EXPECT_EQ(s.find("Ne"), s.find("Net"));  // only the label "Net Credits:"
        EXPECT_EQ(s.find("wpass"), std::string::npos);
    }
    const std::string after = read_file(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 1024), before.substr(0, 1024));  // records 1-4 untouched
    EXPECT_EQ(std::string(stored(4).text(user_rec::password)), "Newpass");
    // The expected record is the original with only the password replaced, so a change to another
    // field during the rewrite would show up here.
    user_rec expect = list[4];
    expect.set(user_rec::password, "Newpass");
    EXPECT_EQ(after.substr(1024), bytes_of_record(expect));

    // Enter on the empty field keeps the stored password.
    script({KEY_END, KEY_UP, KEY_ENTER});
    for (int i = 0; i < tabs_to_password; ++i) script({KEY_TAB});
    script({KEY_ENTER, KEY_CTRL_END, KEY_ESC});
    user_list_screen(session);
    EXPECT_EQ(read_file(path), after);
}

TEST_F(UserEditor, EscWritesNothingAndTheDeletedMarkStaysInPlace) {
    users({user("Ann", "Springfield"), user("Bob", "Shelbyville")});
    const std::string before = read_file(path);
    // Ann's form is left with Esc after two fields were changed. Shift-Tab from Bob's name then
    // wraps to the last field, 24, and the fifteen in the loop below step from there to 9.
    script({KEY_ENTER, KEY_ALT_C, "changed", KEY_ENTER, "street", KEY_ENTER, KEY_ESC,  // nothing written
            KEY_DOWN, KEY_ENTER, KEY_SHIFT_TAB});
    // Back from the name to "Deleted User?" (field 9): 24, 23, ... 9.
    for (int i = 0; i < 15; ++i) script({KEY_SHIFT_TAB});
    script({"y", KEY_CTRL_END, KEY_SNAPSHOT, KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    const std::string after = read_file(path);
    EXPECT_EQ(after.substr(0, 256), before.substr(0, 256));
    // Bob's record starts at 256 and its deleted mark is the high bit of byte 224. The record
    // stays in the file and in the list, because deleting a user sets the mark without removing
    // anything.
    EXPECT_EQ(static_cast<std::uint8_t>(after[256 + 224]), 0x80);
    EXPECT_EQ(after.substr(256, 224), before.substr(256, 224));
    EXPECT_EQ(session.user_index[1]->deleted, 1);
    EXPECT_NE(shot_row(0, 5).find("Bob"), std::string::npos);  // still listed
}

TEST_F(UserEditor, AShortLastRecordIsEditedAsIndexedAndStoredWhole) {
    users({user("Ann", "Springfield"), user("Bob", "Shelbyville")});
    std::string bytes = read_file(path);
    bytes.resize(256 + 120);  // Bob's record cut inside the password
    write_file(path, bytes);
    script({KEY_DOWN, KEY_ENTER, KEY_SNAPSHOT, KEY_TAB, KEY_TAB, KEY_TAB, KEY_ALT_C, "ogdenville", KEY_ENTER,
            KEY_CTRL_END, KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    EXPECT_NE(shot_row(0, 3).find("User Name: Bob"), std::string::npos);
    const std::string after = read_file(path);
    ASSERT_EQ(after.size(), 512u);
    EXPECT_EQ(after.substr(0, 256), bytes.substr(0, 256));
    // The expected record starts from a default user_rec and takes only the 120 bytes that were in
    // the file. Storing must write all 256 bytes, which brings the file to 512.
    user_rec expect;
    std::memcpy(expect.data(), bytes.data() + 256, 120);
    expect.set(user_rec::city, "Ogdenville");
    EXPECT_EQ(after.substr(256), bytes_of_record(expect));
    EXPECT_EQ(session.user_index[1]->city, "Ogdenville");
}

TEST_F(UserEditor, AFailedWriteIsReportedAndTheIndexKeepsTheOldName) {
    users({user("Ann", "Springfield")});
    const std::string before = read_file(path);
    // Static because the hotkey handler below is a lambda without captures, which can reach only
    // objects of static duration. It outlives the test, so it is cleared before use.
    static fault_io faults;
    faults.clear();
    // The fault is armed by a key pressed inside the form, so the list and the record are loaded
    // normally and just the storing write fails.
    hotkey_set(0x1F3, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
        faults.fail_nth(io_call::pwrite, 1, ENOSPC, true);
        set_host_io(&faults);
        return 0;
    });
    // Shot 0 is the error box and the space dismisses it. Shot 1 is the form again, so two Escs
    // are needed, one for the form and one for the list.
    script({KEY_ENTER, KEY_ALT_C, "zed", KEY_ENTER, 0x1F3, KEY_CTRL_END, KEY_SNAPSHOT, " ", KEY_SNAPSHOT, KEY_ESC,
            KEY_ESC});
    user_list_screen(session);
    // The host interface is global and would keep failing in later tests, so it is restored as
    // soon as the screen returns.
    set_host_io(nullptr);
    expect_script_used();
    EXPECT_TRUE(faults.fired());
    EXPECT_TRUE(shot_has(0, "Not stored: unable to write userlist.bbs (No space left on device)!"));
    // The form again, with the change, to try again or leave it.
    EXPECT_TRUE(shot_has(1, "User Name: Zed")) << shots[1];
    // The index entry may change only after the write succeeds, otherwise the list would show a
    // name that the file does not hold.
    EXPECT_EQ(session.user_index[0]->user_name, "Ann");
    EXPECT_EQ(read_file(path), before);
}

TEST_F(UserEditor, SearchLooksAtNamesAndCities) {
    users({user("Ann", "Springfield"), user("Bob", "Capital City"), user("Springer", "Ogdenville"),
           user("Dan", "North Springfield")});
    script({KEY_F5, "spring", KEY_ENTER, KEY_BAR_PROBE, KEY_F6, KEY_BAR_PROBE, KEY_F6, KEY_BAR_PROBE, KEY_F6,
            KEY_SNAPSHOT, " ", KEY_BAR_PROBE, KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    // Users start at row 4. Ann matches by city, Springer by name at row 6 and Dan by city at row
    // 7, all regardless of case. The last F6 finds nothing further, does not wrap round to Ann and
    // leaves the bar at 7.
    EXPECT_EQ(bar_rows, (std::vector<int>{4, 6, 7, 7}));
    EXPECT_TRUE(shot_has(0, "Nothing with the pattern \"SPRING\" was found!"));
}

TEST_F(UserEditor, TheCountersAreShownWhole) {
    user_rec u = user("Ann", "Springfield");
    // 4000000000 is above the signed 32-bit limit of 2147483647 and 65536 is one more than 16 bits
    // hold, so a narrower or signed conversion would print a different number.
    u.set(user_rec::download_bytes, 4000000000u);
    u.set(user_rec::msgs_read, 65536);
    users({u});
    script({KEY_ENTER, KEY_SNAPSHOT, KEY_ESC, KEY_ESC});
    user_list_screen(session);
    EXPECT_NE(shot_row(0, 21).find("UL bytes: 123456789"), std::string::npos);
    EXPECT_NE(shot_row(0, 21).find("DL bytes: 4000000000"), std::string::npos);
    EXPECT_NE(shot_row(0, 22).find("Msgs Read: 65536"), std::string::npos);
    EXPECT_NE(shot_row(0, 20).find("First Call: __/__/__"), std::string::npos);
}

// The password and both phones take every printable character exactly as typed.
TEST_F(UserEditor, PasswordAndPhonesAreStoredAsTyped) {
    users({user("Ann", "Springfield")});
    // Six Tabs lead from the name to the home phone, Enter moves on to the data phone and then to
    // the next field, and two more Tabs reach the password, the tenth field after the name.
    script({KEY_ENTER, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, "(555) 123-abc", KEY_ENTER, "data line x",
            KEY_ENTER, KEY_TAB, KEY_TAB, "my-pass", KEY_ENTER, KEY_CTRL_END, KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    const user_rec u = stored(0);
    EXPECT_EQ(u.text(user_rec::home_phone), "(555) 123-abc");
    EXPECT_EQ(u.text(user_rec::data_phone), "data line x");
    EXPECT_EQ(u.text(user_rec::password), "my-pass");
}

// A shorter new name leaves no tail of the old one in userlist.bbs, and the
// other text fields keep every byte as read, a missing terminator included.
TEST_F(UserEditor, ARenameWritesTheNameArrayOnly) {
    user_rec u = user("Jonathan Smithers", "Springfield");
    std::memset(u.data() + user_rec::address1.off, 'x', user_rec::address1.size);  // no terminator
    // Copies "Ely", its terminator and eight bytes of old text behind it. A store that rebuilt the
    // city from its text would lose those eight bytes.
    std::memcpy(u.data() + user_rec::city.off, "Ely\0old city", 12);
    users({u});
    script({KEY_ENTER, KEY_ALT_C, "al", KEY_ENTER, KEY_CTRL_END, KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    const user_rec now = stored(0);
    // The length is given explicitly so the comparison covers the whole 41-byte name array,
    // including the 39 zero bytes that must replace the rest of the old name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(now.data()), 41), "Al" + std::string(39, '\0'));
    EXPECT_EQ(std::memcmp(now.data() + 41, u.data() + 41, 256 - 41), 0);
}

// Record numbers past 9999 are shown whole, the add line's too.
TEST_F(UserEditor, RecordNumbersPast9999AreShownWhole) {
    users({});
    // Filling the index in memory is enough here, since the list is only displayed and no record
    // is opened. With 19989 users the add line gets number 19990.
    for (int i = 0; i < 19989; ++i) {
        user_index_entry e;
        e.user_name = "User " + std::to_string(i + 1);
        session.user_index.append(e);
    }
    script({KEY_END, KEY_SNAPSHOT, KEY_ESC});
    user_list_screen(session);
    for (int row = 4; row <= 22; ++row) {
        // End puts the add line at the bottom row, 22, so numbers count back from there: row 4
        // shows 19990 - 18 = 19972. The six characters compared are the five digits and the space
        // after them.
        const unsigned number = 19990 - (22 - row);
        EXPECT_EQ(shot_row(0, row).substr(1, 6), std::to_string(number) + " ") << row;
    }
    EXPECT_NE(shot_row(0, 22).find("< Add a new user >"), std::string::npos);
    EXPECT_NE(shot_row(0, 21).find("User 19989"), std::string::npos);
}

}  // namespace
