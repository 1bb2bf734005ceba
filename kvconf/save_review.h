// The review before a save question: every change the save will write, one
// line a change, in the record editors' list; the sysop saves, drops the
// changes, or goes back to editing with everything kept.
#pragma once

#include <vector>

#include "bbsdata/change_review.h"

enum class review_answer { save, drop, back };

// Runs the review under `title` with the save question on its top row.
// Enter or Y saves, D or N drops the changes, Esc goes back to editing.
review_answer save_review(const char* title, const char* question, const std::vector<review_line>& lines);
