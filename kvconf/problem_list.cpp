#include "kvconf/problem_list.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bbsdata/record_file.h"
#include "kvconf/editor_session.h"
#include "kvconf/record_list_screen.h"
#include "kvconf/screens.h"
#include "tui/colors.h"
#include "tui/window.h"

namespace {

template <typename T>
std::string bytes_of(const record_list<T>& list) {
    std::string s;
    s.reserve(list.count() * T::record_size);
    for (const T* r : list) s.append(reinterpret_cast<const char*>(r->data()), T::record_size);
    return s;
}

template <typename T>
std::string bytes_of_record(const T& r) {
    return std::string(reinterpret_cast<const char*>(r.data()), T::record_size);
}

// Goes to the screen and record where the problem is mended.
void mend(editor_session& s, const board_problem& p) {
    const int at = static_cast<int>(p.index);
    switch (p.place) {
    case mend_place::config_paths: general_paths_edit(s); break;
    case mend_place::msg_area: msg_area_list_screen_at(s, at); break;
    case mend_place::file_area: file_area_list_screen_at(s, at); break;
    case mend_place::event: events_edit(s); break;
    case mend_place::user: user_list_screen_at(s, at); break;
    case mend_place::none: break;
    }
}

}  // namespace

void check_the_board(editor_session& s) {
    board_check c;
    // What was loaded: the lists in the editor's order, so that a problem's
    // record is the one the screens show at that place.
    const std::string cfg = bytes_of_record(s.config), files = bytes_of(s.file_area_list);
    c.records(board_file::config_bbs, "config.bbs", cfg);
    c.records(board_file::msgarea, "msgarea.bbs", bytes_of(s.msg_area_list));
    c.records(board_file::filearea, "filearea.bbs", files);
    c.records(board_file::events, "events.bbs", bytes_of(s.event_list));
    // The user list is indexed, not held: its records are read once more.
    std::string users;
    if (s.userlist_file.fd && read_whole_file(s.userlist_file.fd.get(), users))
        c.records(board_file::userlist, "userlist.bbs", users);
    else
        c.unreadable("userlist.bbs", "read again for its checks");
    c.records(board_file::kvconf, "kvconf.cfg", bytes_of_record(s.color_config));
    c.menus(cfg);
    c.file_areas(files);
    c.ads(s.bbs_path);
    s.board_problems = std::move(c.problems);
}

void draw_problem_count(const editor_session& s) {
    const std::vector<board_problem>& found = s.board_problems;
    if (found.empty()) return;
    char text[64];
    std::snprintf(text, sizeof text, "[ %zu problem%s found: P shows %s ]", found.size(), found.size() == 1 ? "" : "s",
                  found.size() == 1 ? "it" : "them");
    scr_put_text(make_pos(23, 77 - static_cast<int>(std::strlen(text))), 40, color_box1_hilite, text);
}

void problem_list_screen(editor_session& s) {
    const std::vector<board_problem>& found = s.board_problems;
    for (;;) {
        check_the_board(s);  // as the board is now, after any mending
        char top[80];
        if (found.empty())
            std::snprintf(top, sizeof top, "The checks found no problems.");
        else
            std::snprintf(top, sizeof top, "%zu problem%s found. Enter goes to where one is mended.", found.size(),
                          found.size() == 1 ? "" : "s");
        const list_span blanks[] = {{2, 77}};
        const list_text headings[] = {{2, "File: record: field: problem"}};
        int chosen = -1;  // the problem Enter chose, or -1
        const record_list_def def{
            .title = " Problems Found on the Board ",
            .headings = headings,
            .bar_cols = {},
            .blank = blanks,
            .count = [&] { return static_cast<int>(found.size()); },
            .draw_line =
                [&](int index, int row) {
                    const board_problem& p = found[static_cast<std::size_t>(index)];
                    scr_put_text(make_pos(row, 2), 76, color_box1_normal, p.text().c_str());
                },
            .enter =
                [&](int index) {
                    if (found[static_cast<std::size_t>(index)].place == mend_place::none) {
                        beep_error();  // mended outside the editor
                        return LIST_KEEP;
                    }
                    chosen = index;
                    return LIST_LEAVE;
                },
            .help_context = "problem list",
            .numbered = false,
            .top_text = top,
            .bottom_text = "Enter: go to where it is mended   Esc: back to the main menu",
        };
        record_list_run(def);
        if (chosen < 0) return;
        const board_problem p = found[static_cast<std::size_t>(chosen)];
        mend(s, p);
    }
}
