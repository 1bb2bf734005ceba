// Every form against the field tables: each number a form lets the sysop
// type is bounded by its record's table (the one kvcfg checks, imports and
// describes in its schemas), never by a range of the form's own; and each
// field's label in the table (the one the save's review and the merge's
// questions tell) is the label its screen writes before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/field_table.h"
#include "kvconf/color_config_edit.h"
#include "kvconf/form.h"
#include "kvconf/menu_editor.h"
#include "kvconf/record_fields.h"
#include "kvconf/screens.h"
#include "record_fixture.h"

namespace {

struct made_form {
    std::string screen;
    std::vector<form_field> fields;  // copied: some forms build their table per call
    const record_layout* table;
    std::vector<std::string> made_rows;  // the screen as the form is made
    std::vector<std::string> rows;       // the screen when the form first reads a key (its labels drawn late)
};
std::vector<made_form> made;
std::string running;

std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    for (int r = 0; r < 25; ++r) rows.push_back(screen_fixture::live->row_text(r));
    return rows;
}

void note_form(const form& f) { made.push_back({running, {f.fields, f.fields + f.count}, f.table, screen_rows(), {}}); }

// Not a key of any keyboard: takes the screen as the form waits for its first key.
constexpr std::uint16_t KEY_SCREEN_PROBE = 0x1F3;
std::uint16_t take_screen(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
    if (!made.empty() && made.back().rows.empty()) made.back().rows = screen_rows();
    return 0;
}

bool word_char(char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x7F; }

// The words (single blanks between them) of a row that end before `end`,
// after the frame, a wider gap or column `from`; `start` is where they begin.
std::string words_before(const std::string& row, int from, int end, int& start) {
    std::string s = row.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(end - from));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::size_t at = s.size();
    while (at > 0 && (word_char(s[at - 1]) || (s[at - 1] == ' ' && at > 1 && word_char(s[at - 2])))) --at;
    start = from + static_cast<int>(at);
    return s.substr(at);
}

// The words of a row from column `col` on, where a word starts there.
std::string words_at(const std::string& row, int col) {
    const auto c = static_cast<std::size_t>(col);
    if (c >= row.size() || !std::isalnum(static_cast<unsigned char>(row[c])) || (c > 0 && word_char(row[c - 1])))
        return {};
    std::size_t end = c;
    while (end < row.size() &&
           (word_char(row[end]) || (row[end] == ' ' && end + 1 < row.size() && word_char(row[end + 1]))))
        ++end;
    return row.substr(c, end - c);
}

// A label as the table keeps it: without its closing ':' or '?', a note in
// brackets behind it ("Menu data (Menu name)") or the words a bracketed one
// follows ("Net Address: [Zone]" names the zone).
std::string bare_label(std::string s) {
    if (!s.empty() && (s.back() == ':' || s.back() == '?')) s.pop_back();
    if (!s.empty() && s.back() == ']') {
        const std::size_t open = s.rfind('[');
        return s.substr(open + 1, s.size() - open - 2);
    }
    const std::size_t note = s.find(" (");
    return note == std::string::npos ? s : s.substr(0, note);
}

// The label a screen writes for a place, "" where it has none of its own:
// the word right behind a one-cell place (an event's days), else the words
// before it on its row (continued by those above them where they start in
// lower case, "File-Attach" over "and QWK Dir"), else the words on the row
// above, from the place's column on. Lower-case words that join a place to
// the one before it ("through") are none.
std::string screen_label(const made_form& m, const std::vector<std::string>& rows, const form_field& fld) {
    const int row = pos_row(fld.pos), col = pos_col(fld.pos);
    const std::string& text = rows[static_cast<std::size_t>(row)];
    const auto behind = static_cast<std::size_t>(col + 2);
    if (fld.width == 1 && behind < text.size() && text[behind - 1] == ' ' &&
        std::isupper(static_cast<unsigned char>(text[behind]))) {
        std::size_t end = behind;
        while (end < text.size() && word_char(text[end])) ++end;
        return text.substr(behind, end - behind);
    }
    int from = 0, start = 0;
    for (const form_field& o : m.fields)
        if (pos_row(o.pos) == row && pos_col(o.pos) < col) from = std::max(from, pos_col(o.pos) + o.width);
    std::string label = words_before(text, from, col, start);
    if (!label.empty() && std::islower(static_cast<unsigned char>(label[0]))) {
        const std::string above = row > 0 ? words_at(rows[static_cast<std::size_t>(row - 1)], start) : "";
        return above.empty() || std::islower(static_cast<unsigned char>(above[0])) ? ""
                                                                                   : bare_label(above + " " + label);
    }
    bool place_above = false;  // a value there is no label
    for (const form_field& o : m.fields)
        place_above |= pos_row(o.pos) == row - 1 && pos_col(o.pos) <= col && col < pos_col(o.pos) + o.width;
    if (label.empty() && row > 0 && !place_above) label = words_at(rows[static_cast<std::size_t>(row - 1)], col);
    return bare_label(label);
}

// The bits of its byte a place edits, where the form says.
std::uint32_t place_mask(const form_field& fld) {
    if (fld.kind == FORM_CHOICE && (fld.options & FORM_BOOL)) return fld.popup.mask;
    if (fld.kind == FORM_CUSTOM && fld.custom.edit == bits_choice_edit)
        return static_cast<const bits_choice*>(fld.custom.data)->mask;
    return 0;
}

// The table's field a place edits: the one at its bytes; of the parts of one
// byte the one under the place's mask, else the parts in the table's order as
// the places come (an event's seven days).
const field_desc* table_field_of(const made_form& m, std::size_t place) {
    const form_field& fld = m.fields[place];
    std::vector<const field_desc*> at;
    for (const field_desc& d : m.table->fields)
        if (d.off == fld.value.off && d.size == fld.value.size && !d.hidden) at.push_back(&d);
    if (at.size() <= 1) return at.empty() ? nullptr : at[0];
    if (const std::uint32_t mask = place_mask(fld)) {
        for (const field_desc* d : at)
            if (d->mask == mask) return d;
        return nullptr;
    }
    std::size_t k = 0;
    for (std::size_t i = 0; i < place; ++i)
        if (m.fields[i].value.off == fld.value.off && m.fields[i].kind != FORM_SKIP && !place_mask(m.fields[i])) ++k;
    return k < at.size() ? at[k] : nullptr;
}

struct FormRanges : record_fixture {
    void SetUp() override {
        record_fixture::SetUp();
        made.clear();
        form_made_observer = note_form;
        hotkey_set(KEY_SCREEN_PROBE, take_screen);
    }
    void TearDown() override {
        form_made_observer = nullptr;
        record_fixture::TearDown();
    }
    void open_every_form();
    // Opens the screen and leaves it at once.
    template <typename F>
    void open(const char* name, F screen) {
        running = name;
        while (mc.keys_left()) mc.read_key();  // what the screen before left
        mc.push_key(KEY_SCREEN_PROBE);
        for (int i = 0; i < 6; ++i) mc.push_key(KEY_ESC);
        screen();
    }
};

void FormRanges::open_every_form() {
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
    open("colors", [&] { color_config_edit(session); });
    const std::string menu = dir.file("MAIN.MNU");
    write_file(menu, bytes_of_record(make_menu_header("Go: ")) + bytes_of_record(make_menu_line(1, "one")));
    open("menu", [&] {
        menu_file f;
        file_error error;
        ASSERT_TRUE(menu_file_open(f, menu, error)) << error.message();
        menu_edit(session.preview, f, "MAIN.MNU");
        menu_file_close(f);
    });
}

TEST_F(FormRanges, EveryNumberOfEveryFormHasTheRangeOfItsTable) {
    open_every_form();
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
    EXPECT_EQ(screens.size(), 15u) << ::testing::PrintToString(screens);
    EXPECT_GT(numbers, 20u);
}

// A place without a label of its own (a second connect string, a time
// frame's end, an alias address) is named after the place before it on its
// row, else the one above it: "300 Connect (second)", "Zone (alias 1)".
TEST_F(FormRanges, EveryFieldOfEveryFormHasTheLabelOfItsScreen) {
    open_every_form();
    std::size_t labels = 0;
    for (const made_form& m : made) {
        ASSERT_NE(m.table, nullptr) << m.screen;
        ASSERT_FALSE(m.rows.empty()) << m.screen << ": the form read no key";
        std::vector<std::string> shown(m.fields.size());  // each place's label on the screen
        for (std::size_t i = 0; i < m.fields.size(); ++i) {
            shown[i] = screen_label(m, m.made_rows, m.fields[i]);
            if (shown[i].empty()) shown[i] = screen_label(m, m.rows, m.fields[i]);
        }
        std::vector<std::string> named = shown;  // each place's label, or the one it is named after
        for (std::size_t i = 0; i < m.fields.size(); ++i) {
            const form_field& fld = m.fields[i];
            if (fld.kind == FORM_SKIP) continue;
            SCOPED_TRACE(m.screen + ", field at offset " + std::to_string(fld.value.off));
            const field_desc* d = table_field_of(m, i);
            ASSERT_NE(d, nullptr) << "the table has the field";
            const std::string key = field_key(*d);
            if (!d->label) {
                ADD_FAILURE() << key << " has no label";
                continue;
            }
            const std::string label = shown[i];
            if (!label.empty()) {
                ++labels;
                if (d->label == label) continue;
                // The same label on several places (the alias addresses' "[Zone]"): a note tells them apart.
                const bool shared = std::count(shown.begin(), shown.end(), label) > 1 &&
                                    std::string(d->label).rfind(label + " (", 0) == 0;
                EXPECT_TRUE(shared) << key << ": " << d->label << " where the screen says " << label;
                continue;
            }
            const int row = pos_row(fld.pos), col = pos_col(fld.pos);
            int after = -1, above = -1;
            for (std::size_t j = 0; j < i; ++j) {
                const form_field& o = m.fields[j];
                if (pos_row(o.pos) == row && pos_col(o.pos) < col) after = static_cast<int>(j);
                if (pos_col(o.pos) == col && pos_row(o.pos) < row) above = static_cast<int>(j);
            }
            const int from = after >= 0 ? after : above;
            ASSERT_GE(from, 0) << key << ": no label and no place to be named after";
            named[i] = named[static_cast<std::size_t>(from)];
            EXPECT_EQ(std::string(d->label).rfind(named[i] + " (", 0), 0u) << d->label << " after " << named[i];
        }
    }
    EXPECT_GT(labels, 100u);
}

}  // namespace
