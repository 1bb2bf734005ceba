// Every form against the field tables: each number a form lets the sysop
// type is bounded by its record's table (the one kvcfg checks, imports and
// describes in its schemas), never by a range of the form's own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bbsdata/field_table.h"
#include "kvconf/color_config_edit.h"
#include "kvconf/form.h"
#include "kvconf/menu_editor.h"
#include "kvconf/screens.h"
#include "record_fixture.h"

namespace {

struct made_form {
    std::string screen;
    std::vector<form_field> fields;  // copied: some forms build their table per call
    const record_layout* table;
};
std::vector<made_form> made;
std::string running;

void note_form(const form& f) { made.push_back({running, {f.fields, f.fields + f.count}, f.table}); }

struct FormRanges : record_fixture {
    void SetUp() override {
        record_fixture::SetUp();
        made.clear();
        form_made_observer = note_form;
    }
    void TearDown() override {
        form_made_observer = nullptr;
        record_fixture::TearDown();
    }
    // Opens the screen and leaves it at once.
    template <typename F>
    void open(const char* name, F screen) {
        running = name;
        for (int i = 0; i < 6; ++i) mc.push_key(KEY_ESC);
        screen();
    }
};

TEST_F(FormRanges, EveryNumberOfEveryFormHasTheRangeOfItsTable) {
    msg_area a = make_msg_area(1, "General");
    file_area fa = make_file_area(1, "Uploads");
    user_rec u = make_user("Ann Caller", "Springfield");
    file_entry e = make_entry("PMCLOCK.ZIP");
    session.event_list.append(make_event("Mail"));
    menu_line_list lines(MENU_LINES_GROW);
    lines.append(make_menu_line(1, "one"));
    open("general info", [&] { general_info_edit(session); });
    open("general paths", [&] { general_paths_edit(session); });
    open("network paths", [&] { network_paths_edit(session); });
    open("archivers", [&] { archivers_edit(session); });
    open("unarchivers", [&] { unarchivers_edit(session); });
    open("misc info", [&] { misc_info_edit(session); });
    open("modem info", [&] { modem_info_edit(session); });
    open("message area", [&] { msg_area_form(session, a, 0); });
    open("file area", [&] { file_area_form(session, fa, 0); });
    open("user", [&] { user_form(u, 0, session.user_index.count()); });
    open("listing entry", [&] { file_entry_form(session.file_area_list, e, 0); });
    open("event", [&] { events_edit(session); });
    open("menu line", [&] { menu_lines_edit(lines, "MAIN.MNU"); });
    std::set<std::string> screens;
    std::size_t numbers = 0;
    for (const made_form& m : made) {
        screens.insert(m.screen);
        for (const form_field& fld : m.fields) {
            if (fld.kind != FORM_NUMBER) continue;
            ++numbers;
            SCOPED_TRACE(m.screen + ", field at offset " + std::to_string(fld.value.off));
            ASSERT_NE(m.table, nullptr) << "a form with numbers reads its record's table";
            const field_desc* d = table_field_at(*m.table, fld.value.off, fld.value.size);
            ASSERT_NE(d, nullptr) << "the table has the field";
            // The table's range; a field it leaves open holds what its bytes hold.
            const bool open = d->lo > d->hi;
            const std::int64_t lo = open ? field_layout_min(*d) : d->lo, hi = open ? field_layout_max(*d) : d->hi;
            form f;
            f.fields = m.fields.data();
            f.count = static_cast<int>(m.fields.size());
            f.table = m.table;
            const form_range r = form_number_range(f, fld);
            EXPECT_EQ(r.min, lo);
            EXPECT_EQ(r.max, hi);
            if (fld.range.max != 0) {  // a range the form still names agrees
                EXPECT_EQ(fld.range.min, lo);
                EXPECT_EQ(fld.range.max, hi);
            }
        }
    }
    EXPECT_EQ(screens.size(), 13u) << ::testing::PrintToString(screens);
    EXPECT_GT(numbers, 20u);
}

}  // namespace
