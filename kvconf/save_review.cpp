#include "kvconf/save_review.h"

#include <string>

#include "kvconf/record_list_screen.h"
#include "tui/colors.h"

namespace {

// The review running now (the list's callbacks are plain functions).
struct running_review {
    const std::vector<review_line>* lines = nullptr;
    review_answer answer = review_answer::back;
};
running_review* running = nullptr;

constexpr int question_row = 1;
// The keys, on the bottom row; a click on a key's name is the key.
constexpr const char* keys_text = "Enter: save   D: drop the changes   Esc: back to editing";

int count() { return static_cast<int>(running->lines->size()); }

void draw_line(int index, int row) {
    const review_line& l = (*running->lines)[static_cast<std::size_t>(index)];
    scr_put_text(make_pos(row, 2), 76, l.kept ? color_box1_hilite : color_box1_normal, l.text().c_str());
}

int leave_with(review_answer a) {
    running->answer = a;
    return LIST_LEAVE;
}

int enter(int) { return leave_with(review_answer::save); }

int on_key(std::uint16_t key, int) {
    switch (key) {
    case 'Y':
    case 'y': return leave_with(review_answer::save);
    case 'D':
    case 'd':
    case 'N':
    case 'n': return leave_with(review_answer::drop);
    default: return LIST_KEEP;
    }
}

// Where scr_put_centered starts a text across columns 1 to 78.
int centred_start(std::size_t n) { return 1 + 39 - static_cast<int>(n / 2); }

// The question's (Y/N) and the bottom row's key names answer as their keys.
int question_col = 0;
std::uint16_t click(const mouse_event& e) {
    if (e.row == question_row && question_col > 0) {
        if (e.col == question_col) return 'Y';
        if (e.col == question_col + 2) return 'N';
        return 0;
    }
    if (e.row != 23) return 0;
    const std::string keys = keys_text;
    const int at = e.col - centred_start(keys.size());
    if (at < 0 || at >= static_cast<int>(keys.size())) return 0;
    const std::size_t drop = keys.find("D:"), back = keys.find("Esc:");
    if (static_cast<std::size_t>(at) >= back) return KEY_ESC;
    if (static_cast<std::size_t>(at) >= drop) return at < static_cast<int>(back) - 3 ? 'D' : 0;
    return at < static_cast<int>(drop) - 3 ? KEY_ENTER : 0;
}

}  // namespace

review_answer save_review(const char* title, const char* question, const std::vector<review_line>& lines) {
    running_review r{&lines};
    running_review* outer = running;
    running = &r;
    const std::string q = question;
    const std::size_t yn = q.find("(Y/N)");
    question_col = yn == std::string::npos ? 0 : centred_start(q.size()) + static_cast<int>(yn) + 1;
    std::string heading = " ";
    heading += title;
    heading += " ";
    const list_span blanks[] = {{2, 77}};
    const list_text headings[] = {{2, "File, record, field: as read -> as it will be saved"}};
    const record_list_def def{
        .title = heading.c_str(),
        .headings = headings,
        .bar_cols = {},
        .blank = blanks,
        .count = count,
        .draw_line = draw_line,
        .enter = enter,
        .on_key = on_key,
        .click = click,
        .help_context = "save review",
        .numbered = false,
        .top_text = question,
        .bottom_text = keys_text,
    };
    record_list_run(def);
    running = outer;
    return r.answer;
}
