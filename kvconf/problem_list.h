// The board checks over what the editor loaded (the checks of kvcfg check),
// their count on the main screen and their list, from which Enter goes to
// the screen and record where a problem is mended.
#pragma once

#include <vector>

#include "bbsdata/board_check.h"

struct editor_session;

// Runs the checks over the session's configuration, lists and files (at
// start-up once the main menu is shown); the problems are kept in its
// board_problems until the next run.
void check_the_board(editor_session& s);

// "[ 3 problems found: P shows them ]" on the main screen's bottom frame line
// (nothing when there is none).
void draw_problem_count(const editor_session& s);
