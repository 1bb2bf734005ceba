// Unarchiver command lines, shown UnARC, UnZIP, UnLZH, UnZOO, UnARJ (the
// record keeps ZOO before LZH).
#include <iterator>

#include "kvconf/config_screen.h"
#include "kvconf/screens.h"
#include "tui/colors.h"
#include "tui/window.h"

namespace {

using c = bbs_config;

// Table order follows the screen, while the slot passed to unarc_command picks the place in the
// record, so rows can move without touching what is stored. Each field takes columns 17 to 76, and
// its picture F060 repeats the width of 60: change both together.
const form_field fields[] = {
    {.kind = FORM_TEXT,
     .pos = make_pos(7, 17),
     .width = 60,
     .value = c::unarc_command(ARC_SLOT_ARC),
     .text = {.picture = "F060", .hook = text_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(8, 17),
     .width = 60,
     .value = c::unarc_command(ARC_SLOT_ZIP),
     .text = {.picture = "F060", .hook = text_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(10, 17),
     .width = 60,
     .value = c::unarc_command(ARC_SLOT_LZH),
     .text = {.picture = "F060", .hook = text_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(11, 17),
     .width = 60,
     .value = c::unarc_command(ARC_SLOT_ZOO),
     .text = {.picture = "F060", .hook = text_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(12, 17),
     .width = 60,
     .value = c::unarc_command(ARC_SLOT_ARJ),
     .text = {.picture = "F060", .hook = text_char_filter}},
};

// Only the row number ties a label to its field, so a field that moves needs its label moved too.
// Each text is 14 characters from column 2, which leaves column 16 blank before the value.
const form_label labels[] = {
    {make_pos(7, 2), "UnARC Command:"},  {make_pos(8, 2), "UnZIP Command:"},  {make_pos(10, 2), "UnLZH Command:"},
    {make_pos(11, 2), "UnZOO Command:"}, {make_pos(12, 2), "UnARJ Command:"},
};

void draw_help() {
    draw_frame(make_pos(15, 2), make_pos(22, 77), color_box1_normal, 0);
    const char* const lines[] = {
        "The unARC, unZIP, unLZH, unZOO, unARJ commands are used by KVPOST to",
        "unarchive incoming archived Net/Echo mail and also to unarchive",
        "inbound QWK mail archives.  Notice that unless you have use for these",
        "options, they do not have to be configured.  In the strings, substitute",
        "%S as the name of the file to unarchive, %D as the destination path for",
        "the files which come out of the archive.",
    };
    // The frame's borders are on rows 15 and 22, so the six lines fill rows 16 to 21 exactly. A
    // seventh would need a taller frame and a higher loop limit.
    for (int i = 0; i < 6; ++i) scr_put_centered(make_pos(16 + i, 0), 80, color_box1_normal, lines[i]);
}

}  // namespace

void unarchivers_edit(editor_session& s) {
    config_screen_run(
        s, {" BBS Unarchiver Information ", labels, std::size(labels), fields, std::size(fields), draw_help, true});
}
