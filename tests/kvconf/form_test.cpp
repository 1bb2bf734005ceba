/*
 * Runs a form from scripted keys and mouse clicks on a test screen, then checks what it left
 * behind: the record's bytes, the cells drawn and the form's own index and changed flag. One table
 * of fields over a 20-byte record serves as the form; two tests build a one-field table of their
 * own for custom editors. Input is queued before form_run is called, and each script has to end
 * with a key that makes it return. The form keeps its index and changed flag from one run to the
 * next, so a test that runs it again sets back what it depends on.
 */
#include "kvconf/form.h"

#include <iterator>

#include "bbsdata/bbs_config.h"
#include "bbsdata/packed_date.h"
#include "kvconf/record_fields.h"

#include "screen_fixture.h"

namespace {

// A small record of every kind the engine edits.
struct demo_rec : record_bytes<20> {
    // Nine bytes hold the eight characters the form field takes and a terminator. The fields lie
    // end to end, the u16 and u32 ones at odd offsets, up to byte 19, so a write that is too wide
    // would land in a neighbour.
    static constexpr text_field name{0, 9};
    static constexpr u8_field level{9};
    static constexpr u8_field opts{10};
    static constexpr u16_field when{11};
    static constexpr u16_field credit{13};
    static constexpr u32_field big{15};
    static constexpr u8_field spare{19};
};

// The tests name fields by their place in this table, with the empty slot counted as 2: adding or
// moving an entry shifts the indexes they expect. The clicks and screen checks rely on the rows
// and columns in the same way.
const form_field demo_fields[] = {
    {.kind = FORM_TEXT, .pos = make_pos(2, 10), .width = 8, .value = demo_rec::name, .text = {.picture = "FPU8"}},
    {.kind = FORM_NUMBER,
     .pos = make_pos(3, 10),
     .width = 3,
     .value = demo_rec::level,
     .range = {.min = 1, .max = 200}},
    {},  // 2: an empty slot
    {.kind = FORM_CHOICE,
     .pos = make_pos(4, 10),
     .width = 1,
     .value = demo_rec::opts,
     .options = FORM_BOOL | FORM_SAME_IS_NEXT,
     .popup = form_yes_no_popup(make_pos(5, 20), "Opt?", 0x02),
     .shown = {.names = form_names_yn, .count = 2}},
    {.kind = FORM_TIME, .pos = make_pos(6, 10), .width = 5, .value = demo_rec::when},
    {.kind = FORM_DIGITS, .pos = make_pos(7, 10), .width = 4, .value = demo_rec::credit, .text = {.picture = "F04"}},
    {.kind = FORM_NUMBER,
     .pos = make_pos(8, 10),
     .width = 5,
     .value = demo_rec::big,
     .range = {.min = 0, .max = 65535, .error = "Too big!"}},
};
// Seven entries, so 6: the field Shift-Tab from the first one must reach.
constexpr int last = static_cast<int>(std::size(demo_fields)) - 1;

struct Form : screen_fixture {
    demo_rec rec;
    form f;
    void SetUp() override {
        screen_fixture::SetUp();
        form_style s;
        // Differs from value_attr so that a test can tell the unused cells of a field from those
        // holding its text.
        s.empty_attr = 0x70;
        s.value_attr = 0x71;
        s.edit_attr = 0x1E;
        s.done_attr = 0x17;
        s.clock_attr = 0x17;
        s.popup_title_attr = 0x1E;
        s.popup_normal_attr = 0x17;
        // The form works on the bytes of rec itself: what a test sets there later is what the form
        // shows, and accepted values are read back from it.
        f = form_make(demo_fields, std::size(demo_fields), rec.data(), s);
    }
};

TEST_F(Form, MovesWrapsAndLeaves) {
    struct {
        const char* what;
        std::vector<std::uint16_t> keys;
        int index;
        bool changed;
        std::uint16_t result;
    } cases[] = {
        {"Esc leaves at once", {KEY_ESC}, 0, false, EDIT_ABORT},
        {"Ctrl-End leaves too", {KEY_CTRL_END}, 0, false, EDIT_SAVE_EXIT},
        {"Shift-Tab from the first field wraps to the last", {KEY_SHIFT_TAB, KEY_ESC}, last, false, EDIT_ABORT},
        {"Tab from the last field wraps to the first", {KEY_SHIFT_TAB, KEY_TAB, KEY_ESC}, 0, false, EDIT_ABORT},
        {"Enter keeps the value, marks the change, moves on", {KEY_ENTER, KEY_ESC}, 1, true, EDIT_ABORT},
        {"an empty slot passes Tab on", {KEY_TAB, KEY_TAB, KEY_ESC}, 3, false, EDIT_ABORT},
        {"an empty slot passes Shift-Tab back", {KEY_TAB, KEY_TAB, KEY_SHIFT_TAB, KEY_ESC}, 1, false, EDIT_ABORT},
        {"PgDn keeps the field", {KEY_TAB, KEY_PGDN, KEY_ESC}, 1, false, EDIT_ABORT},
    };
    // All cases share one form and record, so the state the previous case left is set back first.
    // Tab, Tab from field 0 goes to 1 and then over slot 2 to 3; Shift-Tab from there returns to
    // 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.index = 0;
        f.changed = false;
        rec.set(demo_rec::level, 5);
        push_keys(mc, c.keys);
        EXPECT_EQ(form_run(f), c.result);
        EXPECT_EQ(f.index, c.index);
        EXPECT_EQ(f.changed, c.changed);
        // Keys left over would mean the form returned too early, and they would run into the next
        // case.
        expect_script_used();
    }
}

TEST_F(Form, CallerCanLeaveOnMoreResults) {
    // leave_on is a set of bits, one for each result that ends the form. By default PgDn stays in
    // the field, as the table above shows; with its bit added, form_run hands EDIT_PGDN to the
    // caller and the index stays at 1.
    f.leave_on = FORM_LEAVE_DEFAULT | form_result_bit(EDIT_PGDN);
    script({KEY_TAB, KEY_PGDN});
    EXPECT_EQ(form_run(f), EDIT_PGDN);
    EXPECT_EQ(f.index, 1);
}

TEST_F(Form, DrawsEmptyPlacesAndValues) {
    rec.set(demo_rec::name, "ABC");
    rec.set(demo_rec::level, 42);
    rec.set(demo_rec::when, make_packed_time(7, 5));
    rec.set(demo_rec::opts, 0x02);
    form_draw_values(f);
    EXPECT_EQ(mc.text_at(2, 10, 8), "ABC_____");
    EXPECT_EQ(mc.attr_at(2, 10), 0x71);
    // ABC fills columns 10 to 12, so column 13 is the first unused cell.
    EXPECT_EQ(mc.attr_at(2, 13), 0x70);
    EXPECT_EQ(mc.text_at(3, 10, 3), "42_");
    EXPECT_EQ(mc.text_at(4, 10, 1), "Y");
    EXPECT_EQ(mc.text_at(6, 10, 5), "07:05");
    // The credit was not set: zero is drawn as a digit, not as an empty field.
    EXPECT_EQ(mc.text_at(7, 10, 4), "0___");
}

TEST_F(Form, TextAndNumbersAreStoredInTheRecord) {
    rec.set(demo_rec::spare, 0xA5);
    // The second Enter leads over the empty slot to the yes/no field, whose popup takes the Esc
    // and ends the form.
    script({"bob", KEY_ENTER, "150", KEY_ENTER, KEY_ESC});
    form_run(f);
    EXPECT_EQ(std::string(rec.text(demo_rec::name)), "BOB");
    EXPECT_EQ(rec.get(demo_rec::level), 150);
    EXPECT_EQ(rec.get(demo_rec::spare), 0xA5);  // neighbours untouched
}

TEST_F(Form, OutOfRangeValueFromTheFileIsKeptSilently) {
    rec.set(demo_rec::level, 250);  // above the field's 200
    f.index = 1;
    // The level field has a range but no error text, so Enter accepts the 250 as it stands, counts
    // as a change and moves on.
    script({KEY_ENTER, KEY_ESC});
    form_run(f);
    EXPECT_EQ(rec.get(demo_rec::level), 250);
    EXPECT_TRUE(f.changed);
    EXPECT_EQ(mc.text_at(3, 10, 3), "250");
    EXPECT_EQ(mc.error_beeps(), 0u);
}

TEST_F(Form, OutOfRangeWithAMessageAsksAgain) {
    rec.set(demo_rec::big, 70000);
    f.index = 6;
    // This field does have an error text. Enter brings up the notice, the snapshot catches it, the
    // space closes it, and the Esc goes to the field opened again.
    script({KEY_ENTER, KEY_SNAPSHOT, ' ', KEY_ESC});
    form_run(f);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(shot_has(0, " NOTICE! "));
    EXPECT_TRUE(shot_has(0, "Too big!"));
    EXPECT_EQ(rec.get(demo_rec::big), 70000u);
    EXPECT_EQ(f.index, 6);  // the same field again, then Esc
    expect_script_used();
}

TEST_F(Form, YesNoTogglesOnlyItsBitsAndSameChoiceMovesOn) {
    rec.set(demo_rec::opts, 0xB1);
    f.index = 3;
    script({'y', KEY_ESC});
    form_run(f);
    // Only bit 0x02 belongs to the field: 0xB1 | 0x02 = 0xB3, and the other bits stay.
    EXPECT_EQ(rec.get(demo_rec::opts), 0xB3);
    EXPECT_TRUE(f.changed);
    EXPECT_EQ(f.index, 4);

    // The run before ended on field 4 with the change marked; without both resets the checks below
    // would prove nothing.
    f.index = 3;
    f.changed = false;
    script({'Y', KEY_ESC});
    form_run(f);
    EXPECT_EQ(rec.get(demo_rec::opts), 0xB3);
    EXPECT_FALSE(f.changed);  // already yes: next field, no change
    EXPECT_EQ(f.index, 4);

    f.index = 3;
    script({'N', KEY_ESC});
    form_run(f);
    // No clears the same bit again: 0xB3 without 0x02 is 0xB1.
    EXPECT_EQ(rec.get(demo_rec::opts), 0xB1);
    EXPECT_EQ(mc.text_at(4, 10, 1), "N");
}

TEST_F(Form, TimeOutOfRangeIsRefusedWithANotice) {
    rec.set(demo_rec::when, make_packed_time(8, 30));
    f.index = 4;
    script({KEY_ALT_C, "2400", KEY_ENTER, KEY_SNAPSHOT, ' ', KEY_SNAPSHOT, KEY_ALT_C, "2359", KEY_ENTER, KEY_ESC});
    form_run(f);
    // The first shot shows the notice for 24:00, the second the field after it was closed. A shot
    // has 81 characters a row, so 6 * 81 + 10 is row 6, column 10, where the time field starts.
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shot_has(0, "Invalid time!  Times must be between 00:00 and 23:59!"));
    // Asked again with the stored time.
    EXPECT_EQ(shots[1].substr(6 * 81 + 10, 5), "08:30");
    // Hours are shifted left by 11 and minutes by 5: 23 gives 0xB800, 59 gives 0x0760, together
    // 0xBF60.
    EXPECT_EQ(rec.get(demo_rec::when), 0xBF60);
    EXPECT_EQ(mc.text_at(6, 10, 5), "23:59");
}

// Times and dates as the BBS or another tool may have stored them: Enter on
// the field without typing keeps every bit, and gives no notice.
TEST_F(Form, TimesAndDatesAcceptedAsShownKeepTheirBits) {
    // The record has no date of its own, so the credit's two bytes stand in for one.
    static const form_field date_fields[] = {
        {.kind = FORM_CUSTOM,
         .pos = make_pos(7, 10),
         .width = 8,
         .value = demo_rec::credit,
         .custom = {.edit = date_field_edit, .show = date_field_show}},
    };
    // Each value would change if the editor packed again what it shows. 12:30 with 5 in the
    // seconds bits is 0x63C5; packed from hours and minutes alone it would be 0x63C0.
    const struct {
        const char* what;
        bool date;
        std::uint16_t value;
    } cases[] = {
        {"a time with seconds", false, static_cast<std::uint16_t>(make_packed_time(12, 30) | 5)},
        {"a time no clock shows", false, 0xFFFF},
        {"a date of 2085", true, pack_date(2085, 6, 1)},
        {"a date of month 15", true, 0xFFFF},
        {"a date of day 0", true, pack_date(1992, 3, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec.clear();
        form run = f;
        if (c.date) {
            run = form_make(date_fields, std::size(date_fields), rec.data(), f.style);
            rec.set(demo_rec::credit, c.value);
        } else {
            run.index = 4;
            rec.set(demo_rec::when, c.value);
        }
        const demo_rec as_read = rec;
        shots.clear();
        // The snapshot comes right after Enter, when a notice would be on the screen.
        script({KEY_ENTER, KEY_SNAPSHOT, KEY_ESC});
        form_run(run);
        EXPECT_TRUE(run.changed);
        // Compares the whole record, so a stray write to another field fails too.
        EXPECT_EQ(std::memcmp(rec.data(), as_read.data(), demo_rec::record_size), 0);
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_FALSE(shot_has(0, "NOTICE"));
        expect_script_used();
    }
}

TEST_F(Form, EmptiedDigitsStoreZero) {
    rec.set(demo_rec::credit, 125);
    f.index = 5;
    script({KEY_ALT_C, KEY_ENTER, KEY_ESC});
    form_run(f);
    EXPECT_EQ(rec.get(demo_rec::credit), 0);
    // Enter moved on to field 6. The stored 0 has to give way to the typing, as 9876 needs all
    // four cells.
    f.index = 5;
    script({"9876", KEY_ENTER, KEY_ESC});
    form_run(f);
    EXPECT_EQ(rec.get(demo_rec::credit), 9876);
}

TEST_F(Form, AClickOnAnotherFieldMovesThereAndDropsTheUnfinishedEdit) {
    rec.set(demo_rec::name, "OLD");
    rec.set(demo_rec::level, 5);
    form_draw_values(f);
    script({"bob"});
    mc.push_click(7, 13);  // the last cell of the digits field
    script({KEY_TAB});
    // This click and the next are one column outside: the name covers columns 10 to 17, the level
    // 10 to 12.
    mc.push_click(2, 9);                            // left of the name: nothing
    mc.push_click(3, 13);                           // right of the level: nothing
    mc.push_click(6, 12);                           // the time field
    script({KEY_SHIFT_TAB});                        // to the yes/no field: its popup comes up
    mc.push_click(2, 10);                           // under the popup's window the form takes no click
    script({KEY_SHIFT_TAB});                        // back over the empty slot to the level
    mc.push_click(3, 11);                           // the field being edited: nothing
    script({KEY_ALT_C, "42", KEY_ENTER, KEY_ESC});  // on over the slot to the popup, and out
    EXPECT_EQ(form_run(f), EDIT_ABORT);
    EXPECT_EQ(f.index, 3);
    // The typed "bob" was never accepted, so the click away leaves the record alone and the old
    // name is drawn again.
    EXPECT_STREQ(rec.text(demo_rec::name), "OLD");
    EXPECT_EQ(mc.text_at(2, 10, 8), "OLD_____");
    EXPECT_EQ(rec.get(demo_rec::level), 42);
    EXPECT_EQ(form_field_at(f, 5, 20), -1);  // the empty slot is never a place to go
    // Column 14 is the last of the five cells from column 10.
    EXPECT_EQ(form_field_at(f, 8, 14), 6);
    EXPECT_EQ(mc.error_beeps(), 0u);
    expect_script_used();
}

// A click in a text field puts the cursor on the character clicked, whether it
// moves the editing there or lands in the field being edited.
TEST_F(Form, AClickInATextFieldPutsTheCursorOnTheClickedCharacter) {
    rec.set(demo_rec::name, "ABCDE");
    rec.set(demo_rec::level, 5);
    form_draw_values(f);
    script({KEY_TAB});     // to the level
    mc.push_click(2, 12);  // on the C of the name
    script({"x"});         // typed in front of it
    mc.push_click(2, 16);  // past the text's end, in the same field
    script({"y"});
    mc.push_click(2, 10);  // on its first character
    script({"z", KEY_ENTER, KEY_ESC});
    EXPECT_EQ(form_run(f), EDIT_ABORT);
    // ABCDE becomes ABXCDE, then ABXCDEY, then ZABXCDEY, which fills all eight places.
    EXPECT_STREQ(rec.text(demo_rec::name), "ZABXCDEY");
    EXPECT_EQ(mc.error_beeps(), 0u);
    expect_script_used();

    // A number field likewise: on the digit clicked, behind the digits past them.
    rec.set(demo_rec::level, 15);
    form_draw_values(f);
    // Starts on the name again, so that the first click has to move the editing to the level.
    f.index = 0;
    mc.push_click(3, 12);  // past the digits of the level
    script({"0"});         // 150
    mc.push_click(3, 11);  // on its 5
    script({KEY_DEL, KEY_ENTER, KEY_ESC});
    EXPECT_EQ(form_run(f), EDIT_ABORT);
    // 15 becomes 150 with the 0 typed behind it; Del on the 5 leaves 10.
    EXPECT_EQ(rec.get(demo_rec::level), 10);
    expect_script_used();
}

TEST_F(Form, CustomFieldRunsTheScreensOwnEditor) {
    static int calls = 0;
    // A static is initialised only once, so a repeated run of the test in the same process needs
    // this reset. It is static so that the lambda can count without a capture.
    calls = 0;
    const form_field fields[] = {
        {.kind = FORM_CUSTOM,
         .pos = make_pos(1, 1),
         .width = 3,
         .value = demo_rec::spare,
         .custom = {.edit = [](form& fm, const form_field& fld) -> std::uint16_t {
             ++calls;
             form_put(fm, fld, form_get(fm, fld) + 1);
             // After an accept the form moves to the next field, which with a single field is this
             // one again. Two accepts and an abort make three calls.
             return calls < 3 ? std::uint16_t{EDIT_ACCEPT} : std::uint16_t{EDIT_ABORT};
         }}},
    };
    form g = form_make(fields, 1, rec.data(), f.style);
    EXPECT_EQ(form_run(g), EDIT_ABORT);
    EXPECT_EQ(calls, 3);
    // Each call stores its own value, 1, 2 and 3; the abort that ends the third does not take back
    // what it put.
    EXPECT_EQ(rec.get(demo_rec::spare), 3);
    EXPECT_TRUE(g.changed);
}

}  // namespace
