// The colour configuration screen: seven colours picked on a grid of samples
// and the snow-checking switch. A save rewrites kvconf.cfg at once, changes the
// colour globals and has the main menu drawn anew.
#include "kvconf/color_config_edit.h"
#include "bbsdata/change_journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "kvconf/editor_session.h"
#include "kvconf/form.h"
#include "kvconf/screens.h"
#include "platform/file_io.h"
#include "tui/color_date.h"
#include "tui/colors.h"
#include "tui/field_edit.h"
#include "tui/help.h"
#include "tui/window.h"

namespace {

// Row 23 lies below the window, which ends at row 18, so the clock stays clear of the form. The
// picker and the error boxes get the same position.
constexpr pos_t clock_at = make_pos(23, 50);

// Draws a colour twice on its row: by name in the form's own colour, in columns 25 to 54, and as a
// sample painted in the colour itself from column 56.
void show_color(form& f, const form_field& fld) {
    auto word = static_cast<std::uint16_t>(form_get(f, fld));
    scr_put_text(fld.pos, 30, color_box1_normal, color_name(word));
    scr_put_text(make_pos(pos_row(fld.pos), 56), 6, word, "(XXXX)");
}

// The picker works on a local copy of the value, so the record changes only when the choice is
// accepted. Every other result goes back to the form loop as it is, except 0, which becomes an
// abort.
std::uint16_t edit_color(form& f, const form_field& fld) {
    auto word = static_cast<std::uint16_t>(form_get(f, fld));
    std::uint16_t r = color_cfg_pick(static_cast<const char*>(fld.custom.data), &word);
    // A chooser that cannot open its window would fail again at once: leave.
    if (r == 0) return EDIT_ABORT;
    if (r == EDIT_ACCEPT) {
        form_put(f, fld, word);
        // The form redraws by index, found here by pointer difference: the third entry gives 2.
        // This holds only while fld is an element of f.fields and not a copy.
        form_show_field(f, static_cast<int>(&fld - f.fields));
    }
    return r;
}

// The title travels in custom.data, where edit_color casts it back to text. Only the pointer is
// kept, so the text must outlive the table, as the string literals below do.
constexpr form_field color_field(int row, u16_field word, const char* title) {
    return {.kind = FORM_CUSTOM,
            .pos = make_pos(row, 25),
            .width = 30,
            .value = word,
            .custom = {.edit = edit_color, .show = show_color, .data = title}};
}

const form_field fields[] = {
    color_field(8, color_cfg::color_box1_normal, "Box 1 Normal Color"),
    color_field(9, color_cfg::color_box1_hilite, "Box 1 Hilite Color"),
    color_field(10, color_cfg::color_error_box, "Error Box Color"),
    color_field(11, color_cfg::color_box2_normal, "Box 2 Normal Color"),
    color_field(12, color_cfg::color_box2_hilite, "Box 2 Hilite Color"),
    color_field(13, color_cfg::color_help_normal, "Help Normal Color"),
    color_field(14, color_cfg::color_help_hilite, "Help Hilite Color"),
    {.kind = FORM_CHOICE,
     .pos = make_pos(16, 25),
     .width = 3,
     .value = color_cfg::snow_check,
     .options = FORM_BOOL,
     .popup = form_yes_no_popup(make_pos(13, 30), "Snow Checking?"),
     .shown = {.names = form_names_yes_no_, .count = 2}},
};

// Each label left of a value is placed to end at column 23: "Error Box Color:" has 16 characters
// and starts at 8, "Box 1 Normal Color:" has 19 and starts at 5. The values follow at 25.
const form_label labels[] = {
    {make_pos(8, 5), "Box 1 Normal Color:"},
    {make_pos(9, 5), "Box 1 Hilite Color:"},
    {make_pos(10, 8), "Error Box Color:"},
    {make_pos(11, 5), "Box 2 Normal Color:"},
    {make_pos(12, 5), "Box 2 Hilite Color:"},
    {make_pos(13, 6), "Help Normal Color:"},
    {make_pos(14, 6), "Help Hilite Color:"},
    {make_pos(16, 3), "Enable Snow Checking?"},
    {make_pos(16, 30), "<--- Needed for old CGA monitors"},
};

// The new colours take effect for this run even when the file could not be
// written; the sysop is told that they were not kept.
void save(editor_session& s, const color_cfg& rec) {
    editor_file& color_file = s.color_file;
    s.color_config = rec;
    // The old bytes have to be read before the write below replaces them, because the journal
    // entry records both. If there is no open file or the read fails, the old contents are passed
    // as empty.
    std::string before(color_cfg::record_size, '\0');
    if (!color_file.fd || host_io().pread_full(color_file.fd.get(), before.data(), before.size(), 0) < 0)
        before.clear();
    // The entry is begun before the write and finished with its outcome. Without an open file it
    // stays default-made, and finish is still called on it.
    journal_write entry;
    if (color_file.fd)
        entry = journal_write::record(color_file.host, 0, before,
                                      {reinterpret_cast<const char*>(rec.data()), color_cfg::record_size});
    const bool written = color_file_write(color_file.fd.get(), rec);
    entry.finish(written);
    if (!written) {
        // No file: the data directory would not take one at start-up.
        const char* reason = color_file.fd ? std::strerror(errno) : "it could not be created";
        char message[300];
        std::snprintf(message, sizeof message, "Unable to save the colors to %s: %s", color_file.name.c_str(), reason);
        // The fixed words take 31 characters, so with the 23-character reason "it could not be
        // created" a name of up to 20 fits in 74. A longer one is cut to what follows its last
        // slash or backslash; a name with neither is used whole.
        if (std::strlen(message) > 74) {  // the box's width: keep the reason, shorten the name
            const std::string& n = color_file.name;
            std::size_t cut = n.find_last_of("/\\");
            std::snprintf(message, sizeof message, "Unable to save the colors to %s: %s",
                          cut == std::string::npos ? n.c_str() : n.c_str() + cut + 1, reason);
        }
        error_box(ERROR_BOX_ERROR, 1, message, clock_at, color_box1_normal);
    }
    // The globals must change before the help colours are set, since those are passed from the
    // globals. Until this point the error box above still uses the old colours.
    color_cfg_to_globals(rec);
    help_set_colors(color_help_hilite, color_help_normal);
    s.redraw_main_menu = 1;
}

}  // namespace

std::uint16_t color_cfg_pick(const char* title, std::uint16_t* word) {
    // The colour screen's chooser offers the eight backgrounds without blink.
    return color_grid_pick(title, word, 8, clock_at);
}

void color_config_edit(editor_session& s) {
    WINDOW* w = win_open_shadow(make_pos(6, 1), make_pos(18, 78), color_box2_normal, 1);
    if (!w) {
        error_box(ERROR_BOX_ERROR, 1, "Unable to open window", clock_at, color_box1_normal);
        return;
    }
    scr_put_text(make_pos(6, 2), 40, color_box2_hilite, " Edit Color Configuration ");
    scr_put_text(make_pos(18, 2), 19, color_box2_normal, " Press F1 for Help ");
    form_draw_labels(labels, std::size(labels), color_box2_normal);

    // The form edits this copy, so leaving without saving drops the changes and the session's
    // record stays as it was. The form is given a pointer to the copy's bytes, so the copy must
    // outlive it.
    color_cfg working = s.color_config;
    form_style style;
    style.empty_attr = color_box1_normal;
    style.value_attr = color_box1_normal;
    style.edit_attr = color_box1_hilite;
    style.done_attr = color_box1_normal;
    style.show_clock = 1;
    style.clock_pos = clock_at;
    style.clock_attr = color_box1_normal;
    style.popup_title_attr = color_box1_hilite;
    style.popup_normal_attr = color_box1_normal;
    form f = form_make(fields, std::size(fields), working.data(), style, &color_layout);
    form_draw_values(f);
    // Both conditions matter: a save exit with nothing changed writes no file and asks for no
    // redraw, and changes left by another exit are discarded.
    if (form_run(f) == EDIT_SAVE_EXIT && f.changed) save(s, working);
    win_close_shadow(w);
}
