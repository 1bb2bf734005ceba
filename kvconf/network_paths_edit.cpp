// Network paths: nodelist, message and mail directories of a mail node.
#include <iterator>

#include "kvconf/config_screen.h"
#include "kvconf/screens.h"
#include "tui/colors.h"
#include "tui/window.h"

namespace {

using c = bbs_config;

// Each entry ties a 60-column field to one directory path of bbs_config, with path_char_filter as
// its hook. The width and the number in the picture agree, and from column 16 a field ends at
// column 75. Row 8 stays empty, which sets the nodelist path apart from the mail paths.
const form_field fields[] = {
    {.kind = FORM_TEXT,
     .pos = make_pos(7, 16),
     .width = 60,
     .value = c::nodelist_path,
     .text = {.picture = "F060", .hook = path_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(9, 16),
     .width = 60,
     .value = c::matrix_path,
     .text = {.picture = "F060", .hook = path_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(10, 16),
     .width = 60,
     .value = c::inbound_path,
     .text = {.picture = "F060", .hook = path_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(11, 16),
     .width = 60,
     .value = c::outbound_path,
     .text = {.picture = "F060", .hook = path_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(12, 16),
     .width = 60,
     .value = c::packet_path,
     .text = {.picture = "F060", .hook = path_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(13, 16),
     .width = 60,
     .value = c::badmsg_path,
     .text = {.picture = "F060", .hook = path_char_filter}},
};

// The start columns differ so that every label ends at column 14, one blank before the fields:
// "Nodelist Dir:" has 13 characters from column 2, "Matrix Dir:" 11 from column 4.
const form_label labels[] = {
    {make_pos(7, 2), "Nodelist Dir:"},  {make_pos(9, 4), "Matrix Dir:"},  {make_pos(10, 3), "Inbound Dir:"},
    {make_pos(11, 2), "Outbound Dir:"}, {make_pos(12, 4), "Packet Dir:"}, {make_pos(13, 4), "BadMsg Dir:"},
};

void draw_help() {
    draw_frame(make_pos(16, 2), make_pos(21, 77), color_box1_normal, 0);
    const char* const lines[] = {
        "Nodelist path is where the compiled nodelist is located.  The Matrix",
        "path is where KVTOSS looks for *.msg files.  Inbound path is where the",
        "mailer places incoming mail.  Outbound path is where the mailer looks",
        "for outgoing mail.  Packet path is a temporary directory used by KVPOST.",
    };
    // The bound 4 must match the lines above and the frame: the last line lands on row 20, just
    // above the bottom edge on row 21.
    for (int i = 0; i < 4; ++i) scr_put_centered(make_pos(17 + i, 0), 80, color_box1_normal, lines[i]);
}

}  // namespace

void network_paths_edit(editor_session& s) {
    config_screen_run(
        s, {" Network Path Information ", labels, std::size(labels), fields, std::size(fields), draw_help, false});
}
