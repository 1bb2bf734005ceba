// The board checks over what the editor loaded (the checks of kvcfg check),
// their count on the main screen and their list, from which Enter goes to
// the screen and record where a problem is mended.
#pragma once

#include "kvconf/board_findings.h"

struct editor_session;

// Begins the checks of one part on a thread of its own, at start-up: the user
// list's as soon as it is open, the rest once the records are loaded. Nothing
// they read may change until check_the_board takes what they found.
void board_checks_begin(editor_session& s, board_findings::part_index which);
// Runs every check over the session's configuration, lists and files (at
// start-up once the main menu is shown), taking what the parts begun found.
void check_the_board(editor_session& s);
// Brings the problems up to date after a screen may have mended something:
// the loaded records are checked again (they are in memory), the user list
// only when userlist.bbs is no longer as the last check read it, the other
// files only when `files` says the screen may have reached them. Nothing
// when the checks have not run in this session.
void problems_recount(editor_session& s, bool files);

// "[ P: 3 problems ]" on the main screen's bottom frame line, between the
// version and the clock (nothing when there is none).
void draw_problem_count(editor_session& s);
