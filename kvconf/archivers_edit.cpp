// Archiver command lines, shown ARC, ZIP, LZH, ZOO, ARJ (the record keeps
// ZOO before LZH).
#include <iterator>

#include "kvconf/config_screen.h"
#include "kvconf/screens.h"
#include "tui/colors.h"
#include "tui/window.h"

namespace {

using c = bbs_config;

// Each field reaches its command through a slot constant, not its place in this table, so the
// table can follow the screen's order while the record keeps its own. The rows (7, 8, 10, 11, 12)
// must match those in labels. A value starts at column 16 and, 60 wide, ends at column 75, inside
// the window's right edge at 79.
const form_field fields[] = {
    {.kind = FORM_TEXT,
     .pos = make_pos(7, 16),
     .width = 60,
     .value = c::arc_command(ARC_SLOT_ARC),
     .text = {.picture = "F060", .hook = text_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(8, 16),
     .width = 60,
     .value = c::arc_command(ARC_SLOT_ZIP),
     .text = {.picture = "F060", .hook = text_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(10, 16),
     .width = 60,
     .value = c::arc_command(ARC_SLOT_LZH),
     .text = {.picture = "F060", .hook = text_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(11, 16),
     .width = 60,
     .value = c::arc_command(ARC_SLOT_ZOO),
     .text = {.picture = "F060", .hook = text_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(12, 16),
     .width = 60,
     .value = c::arc_command(ARC_SLOT_ARJ),
     .text = {.picture = "F060", .hook = text_char_filter}},
};

// The texts are 12 characters from column 3, so they end at column 14 and leave one blank before
// the values at 16.
const form_label labels[] = {
    {make_pos(7, 3), "ARC Command:"},  {make_pos(8, 3), "ZIP Command:"},  {make_pos(10, 3), "LZH Command:"},
    {make_pos(11, 3), "ZOO Command:"}, {make_pos(12, 3), "ARJ Command:"},
};

void draw_help() {
    draw_frame(make_pos(15, 2), make_pos(22, 77), color_box1_normal, 0);
    const char* const lines[] = {
        "The ARC, ZIP, LZH, ZOO, ARJ commands are used by KVTOSS to prepare",
        "outgoing archived Net/Echo mail and also to prepare QWK mail archives.",
        "Notice that unless you have use for these options, they do not have to",
        "be configured.  In the strings, substitute %A as the file to archive,",
        "and %F as the file to insert into the archive.  Notice that while",
        "many Fidonet systems handle ARC and ZIP, others are more dubious.",
    };
    // The six lines fill rows 16 to 21, just inside the frame's rows 15 and 22. The count is
    // written by hand, so another line needs a higher bound and a taller frame.
    for (int i = 0; i < 6; ++i) scr_put_centered(make_pos(16 + i, 0), 80, color_box1_normal, lines[i]);
}

}  // namespace

// The form edits s.config in place, so nothing is copied back here. The last argument turns the
// clock off while a field is edited.
void archivers_edit(editor_session& s) {
    config_screen_run(
        s, {" BBS Archiver Information ", labels, std::size(labels), fields, std::size(fields), draw_help, true});
}
