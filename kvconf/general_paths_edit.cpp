// General paths: menu, screen and file-attach directories, the welcome
// program and the virus checker.
#include <iterator>

#include "kvconf/config_screen.h"
#include "kvconf/screens.h"
#include "tui/colors.h"
#include "tui/window.h"

namespace {

using c = bbs_config;

// The three directories take path_char_filter, while the two command lines take text_char_filter.
// Each field covers columns 16 to 75. Rows 9 to 13 and 18 to 22 belong to the help frames, so a
// new field must stay off them.
const form_field fields[] = {
    {.kind = FORM_TEXT,
     .pos = make_pos(4, 16),
     .width = 60,
     .value = c::menu_path,
     .text = {.picture = "F060", .hook = path_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(5, 16),
     .width = 60,
     .value = c::screen_path,
     .text = {.picture = "F060", .hook = path_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(7, 16),
     .width = 60,
     .value = c::attach_path,
     .text = {.picture = "F060", .hook = path_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(15, 16),
     .width = 60,
     .value = c::welcome_program,
     .text = {.picture = "F060", .hook = text_char_filter}},
    {.kind = FORM_TEXT,
     .pos = make_pos(16, 16),
     .width = 60,
     .value = c::virus_checker,
     .text = {.picture = "F060", .hook = text_char_filter}},
};

// Each label that stands beside a field ends at column 14, one blank before the value.
// "File-Attach" on row 6 is the upper half of a two-row label whose field is on row 7.
const form_label labels[] = {
    {make_pos(4, 6), "Menu Dir:"},    {make_pos(5, 4), "Screen Dir:"},    {make_pos(6, 3), "File-Attach"},
    {make_pos(7, 3), "and QWK Dir:"}, {make_pos(15, 2), "Welcome Prog:"}, {make_pos(16, 2), "Virus Checkr:"},
};

// Draws two boxes: one between the directories and the command lines, the other below both.
void draw_help() {
    draw_frame(make_pos(9, 2), make_pos(13, 77), color_box1_normal, 0);
    // 74 cells from column 3 are exactly the inside of the frame, whose borders stand at columns 2
    // and 77.
    scr_put_centered(make_pos(10, 3), 74, color_box1_normal,
                     "Menu path is where KORVANE looks for its menu files.  Screen path is");
    scr_put_centered(make_pos(11, 3), 74, color_box1_normal,
                     "where the ANS and ASC files are.  File-Attach and QWK directory is");
    scr_put_centered(make_pos(12, 3), 74, color_box1_normal,
                     "where file-attaches and QWK up- and downloads are shuttled through.");

    // The escape codes the BBS expands in the two command lines.
    draw_frame(make_pos(18, 2), make_pos(22, 77), color_box1_normal, 0);
    // These rows are padded to 72 characters, so from column 4 they end at column 75, inside the
    // border. Keep that length when changing a code.
    scr_put_text(make_pos(19, 4), 80, color_box1_normal,
                 "$$: $ sign    $c: continue  $r: time left  $##: area path  $*: baud     ");
    scr_put_text(make_pos(20, 4), 80, color_box1_normal,
                 "$d: cur date  $t: cur time  $f: first name  $l: last name  $a: ansi flag");
    scr_put_text(make_pos(21, 4), 80, color_box1_normal,
                 "$p: commport  $u: user #    $*: hot fossil  $e: pause      $k: keep time");
}

}  // namespace

// std::size counts both tables, so an added row is passed on without a change here.
void general_paths_edit(editor_session& s) {
    config_screen_run(
        s, {" General Path Information ", labels, std::size(labels), fields, std::size(fields), draw_help, false});
}
