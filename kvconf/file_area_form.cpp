// The form for one file board.
#include <iterator>

#include "kvconf/editor_session.h"
#include "kvconf/record_editors.h"
#include "kvconf/record_fields.h"
#include "tui/colors.h"

namespace {

// Indexed by the value of the deleted switch, so "No" must stay first.
const char* const no_yes[2] = {"No", "Yes"};

// The two path labels stand on the row above their fields: a 60-column path starting at column 9
// runs to column 68, which leaves no room beside it inside the frame.
const form_label labels[] = {
    {make_pos(7, 9), "File board number:"},
    {make_pos(8, 9), "File board name:"},
    {make_pos(9, 9), "Access priv level:"},
    {make_pos(9, 39), "Access flags:"},
    {make_pos(11, 9), "File board path:"},
    {make_pos(13, 9), "Location of \"filelist.bbs\" ONLY if different from above:"},
    {make_pos(16, 9), "File board deleted?"},
};
// These rows lie below the frame, which ends at row 18.
const form_label notes[] = {
    {make_pos(20, 2), "For systems that run CD-ROM units that do not have a correctly formatted"},
    {make_pos(21, 2), "filelist.bbs description file, you can build one and store it in a different"},
    {make_pos(22, 2), "directory. In this case, you can give an alternate path to the filelist.bbs."},
};

}  // namespace

// Edits `rec` in place and returns 0 when the window cannot be opened, otherwise the result of
// area_form_run. Putting the record into the list is left to the caller, which should therefore
// pass a copy.
int file_area_form(editor_session& s, file_area& rec, int index) {
    // The number field points at this rule and the rule's lambda refers to the session, so it must
    // live until the form has finished.
    const area_number_rule number_rule = {
        "File area 0 is not a valid file area choice!",
        "There is already another file area with number %u!  Choose another.",
        [&s](unsigned number, int except) { return find_area_number(s.file_area_list, number, except); }};
    // Built on each call, unlike the static labels, because the first field holds the address of
    // the local number_rule.
    const form_field fields[] = {
        // A number from the file may take 5 cells: the row is free behind the place.
        {.kind = FORM_CUSTOM,
         .pos = make_pos(7, 29),
         .width = 4,
         .room = 5,
         .value = file_area::area_number,
         .custom = {.edit = area_number_edit, .show = area_number_show, .data = &number_rule}},
        {.kind = FORM_TEXT,
         .pos = make_pos(8, 29),
         .width = 40,
         .value = file_area::name,
         .text = {.picture = "FPC40"}},
        {.kind = FORM_NUMBER, .pos = make_pos(9, 29), .width = 3, .value = file_area::access_priv},
        {.kind = FORM_FLAGS, .pos = make_pos(9, 53), .width = 16, .value = file_area::access_flags},
        {.kind = FORM_TEXT,
         .pos = make_pos(12, 9),
         .width = 60,
         .value = file_area::path,
         .text = {.picture = "F060", .hook = path_char_filter}},
        {.kind = FORM_TEXT,
         .pos = make_pos(14, 9),
         .width = 60,
         .value = file_area::list_path,
         .text = {.picture = "F060", .hook = path_char_filter}},
        {.kind = FORM_CHOICE,
         .pos = make_pos(16, 29),
         .width = 3,
         .value = file_area::deleted,
         .options = FORM_BOOL | FORM_SAME_IS_NEXT,
         .popup = form_yes_no_popup(make_pos(14, 32), "Delete Area"),
         .shown = {.names = no_yes, .count = 2}},
    };
    // For an area being added, the caller passes an index equal to the count.
    WINDOW* w = record_form_window_open("File Board", index, s.file_area_list.count());
    if (!w) return 0;
    draw_frame(make_pos(5, 7), make_pos(18, 71), color_box1_normal, 0);
    form_draw_labels(labels, std::size(labels), color_box1_normal);
    form_draw_labels(notes, std::size(notes), color_box1_normal);
    form f = form_make(fields, std::size(fields), rec.data(), form_style_box2(), &file_area_layout);
    // `rec` is a copy outside the list, so the form has to be told which position it belongs to.
    f.record_index = index;
    form_draw_values(f);
    const int store = area_form_run(f, 0);
    // The flag is raised here, before the caller has put the record into the list.
    if (store) s.session_changed = 1;
    win_close(w);
    return store;
}
