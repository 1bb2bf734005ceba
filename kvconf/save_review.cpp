/*
 * Shows the pending changes as a list and turns the user's key or click into save, drop or back.
 * save_review wraps the lines into rows, fills a record_list_def whose callbacks refer to its
 * local variables, and runs the list, which ends when a callback returns LIST_LEAVE or on Esc.
 * Clicks are first translated to keys, so both take the same way to an answer.
 */
#include "kvconf/save_review.h"

#include <optional>
#include <string>

#include "kvconf/record_list_screen.h"
#include "tui/colors.h"

namespace {

// The row on which the list shows its top_text; click depends on the two being the same.
constexpr int question_row = 1;
// The keys, on the bottom row; a click on a key's name is the key.
constexpr const char* keys_text = "Enter: save   D: drop the changes   Esc: back to editing";

// Y saves, D or N drops; any other key is none of the review's.
std::optional<review_answer> answer_of_key(std::uint16_t key) {
    // Without a value the list goes on, so a mistyped key neither saves nor drops anything.
    switch (key) {
    case 'Y':
    case 'y': return review_answer::save;
    case 'D':
    case 'd':
    case 'N':
    case 'n': return review_answer::drop;
    default: return std::nullopt;
    }
}

// Where scr_put_centered starts a text across columns 1 to 78.
int centred_start(std::size_t n) { return 1 + 39 - static_cast<int>(n / 2); }

// The question's (Y/N) (its Y at `question_col`, 0 when there is none) and
// the bottom row's key names answer as their keys.
std::uint16_t click(const mouse_event& e, int question_col) {
    // In "(Y/N)" the N stands two columns after the Y; the slash and the rest of the question give
    // 0.
    if (e.row == question_row && question_col > 0) {
        if (e.col == question_col) return 'Y';
        if (e.col == question_col + 2) return 'N';
        return 0;
    }
    if (e.row != 23) return 0;
    const std::string keys = keys_text;
    // The text is 56 characters long and starts in column 12, so a click in column 26 is offset
    // 14, the D of "D:".
    const int at = e.col - centred_start(keys.size());
    if (at < 0 || at >= static_cast<int>(keys.size())) return 0;
    const std::size_t drop = keys.find("D:"), back = keys.find("Esc:");
    if (static_cast<std::size_t>(at) >= back) return KEY_ESC;
    // Three blanks separate the key names, and a click on them counts for neither side: offsets 14
    // to 32 are D, 33 to 35 are nothing, and Esc starts at 36.
    if (static_cast<std::size_t>(at) >= drop) return at < static_cast<int>(back) - 3 ? 'D' : 0;
    return at < static_cast<int>(drop) - 3 ? KEY_ENTER : 0;
}

}  // namespace

review_answer save_review(const char* title, const char* question, const std::vector<review_line>& lines) {
    // Esc ends the list without calling `enter` or `on_key`, so this starting value is the answer
    // for it.
    review_answer answer = review_answer::back;
    const std::string q = question;
    const std::size_t yn = q.find("(Y/N)");
    // The + 1 steps over the bracket. A question of 30 characters with "(Y/N)" at offset 24 starts
    // in column 25, which puts the Y in column 50.
    const int question_col = yn == std::string::npos ? 0 : centred_start(q.size()) + static_cast<int>(yn) + 1;
    std::string heading = " ";
    heading += title;
    heading += " ";
    // A long change takes several rows, so the list counts rows, and each row finds its change
    // again through r.line.
    const std::vector<list_row> rows = list_rows(lines.size(), [&lines](std::size_t i) { return lines[i].text(); });
    const list_span blanks[] = {{2, 77}};
    const list_text headings[] = {{2, "File, record, field: as read -> as it will be saved"}};
    const record_list_def def{
        .title = heading.c_str(),
        .headings = headings,
        .bar_cols = {},
        .blank = blanks,
        .count = [&rows] { return static_cast<int>(rows.size()); },
        .draw_line =
            [&rows, &lines](int index, int row) {
                const list_row& r = rows[static_cast<std::size_t>(index)];
                scr_put_text(make_pos(row, 2), list_row_width,
                             lines[r.line].kept ? color_box1_hilite : color_box1_normal, r.text.c_str());
            },
        .enter =
            [&answer](int) {
                // The row does not matter: Enter on any of them saves the whole set of changes.
                answer = review_answer::save;
                return LIST_LEAVE;
            },
        .on_key =
            [&answer](std::uint16_t key, int) {
                const std::optional<review_answer> a = answer_of_key(key);
                if (!a) return LIST_KEEP;
                answer = *a;
                return LIST_LEAVE;
            },
        .click = [question_col](const mouse_event& e) { return click(e, question_col); },
        .help_context = "save review",
        .numbered = false,
        .top_text = question,
        .bottom_text = keys_text,
    };
    record_list_run(def);
    return answer;
}
