// The board checks over what the editor loaded (the checks of kvcfg check),
// their count on the main screen and their list, from which Enter goes to
// the screen and record where a problem is mended.
#pragma once

#include <cstddef>

#include "bbsdata/board_check.h"

// The checks are kept in parts, each checked again on its own: the loaded
// records (configuration, areas, events, colours), the user list, and what
// lies in other files (menus, file areas' paths and listings, advertisements).
// Each part keeps its first problems in full and counts the rest.
constexpr std::size_t problems_kept_per_part = 1000;

// Runs every check over the loaded configuration, lists and files (at
// start-up once the main menu is shown).
void check_the_board();
// Brings the problems up to date after a screen may have mended something:
// the loaded records are checked again (they are in memory), the user list
// only when userlist.bbs is no longer as the last check read it, the other
// files only when `files` says the screen may have reached them. Nothing
// when the checks have not run in this run.
void problems_recount(bool files);
// Every problem found, kept or only counted.
std::size_t board_problem_count();
// Forgets the problems (before the checks of a new run).
void board_problems_clear();

// "[ 3 problems found: P shows them ]" on the main screen's bottom frame line
// (nothing when there is none).
void draw_problem_count();
