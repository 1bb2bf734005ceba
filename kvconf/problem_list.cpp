/*
 * Checks the loaded records, the user list and the board's other files for problems, shows their
 * number on the main screen and lists them, with Enter leading to the screen where one is mended.
 * The work is split into parts whose results sit in the session's findings. board_checks_begin may
 * start a part as a task; check_the_board joins those tasks and runs the other parts itself, and
 * problems_recount later repeats what may have changed. After a part is replaced, make_lines must
 * run, because the list lines point into the parts.
 */
#include "kvconf/problem_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bbsdata/record_file.h"
#include "kvconf/editor_session.h"
#include "kvconf/record_list_screen.h"
#include "kvconf/screens.h"
#include "platform/file_io.h"
#include "tui/colors.h"
#include "tui/window.h"

namespace {

using part_index = board_findings::part_index;
using file_signature = board_findings::file_signature;

// A negative descriptor or a failed fstat gives the default signature.
file_signature signature_of(int fd) {
    struct stat st {};
    file_signature s;
    if (fd < 0 || host_io().fstat(fd, &st) != 0) return s;
    // Size alone would miss a record rewritten in place, so the times count too, down to
    // nanoseconds.
    s = {true,
         st.st_dev,
         st.st_ino,
         st.st_size,
         st.st_mtim.tv_sec,
         st.st_mtim.tv_nsec,
         st.st_ctim.tv_sec,
         st.st_ctim.tv_nsec};
    return s;
}

template <typename T>
std::string_view bytes_of_record(const T& r) {
    return {reinterpret_cast<const char*>(r.data()), T::record_size};
}

// A list's records in the editor's order, so that a problem's record is the
// one the screens show at that place.
template <typename T>
void walk_list(board_check& c, board_file kind, const char* file, const record_list<T>& list) {
    record_walk walk(c, kind, file);
    for (const T* r : list) walk.next(r->data());
    walk.end(nullptr, 0);
}

// One part's checks. The user list is indexed, not held: its records are
// read again through the editor's descriptor, in parts on threads of their own.
void check_part(const editor_session& s, part_index which, board_check& c) {
    switch (which) {
    case board_findings::loaded_part:
        c.records(board_file::config_bbs, "config.bbs", bytes_of_record(s.config));
        walk_list(c, board_file::msgarea, "msgarea.bbs", s.msg_area_list);
        walk_list(c, board_file::filearea, "filearea.bbs", s.file_area_list);
        walk_list(c, board_file::events, "events.bbs", s.event_list);
        c.records(board_file::kvconf, "kvconf.cfg", bytes_of_record(s.color_config));
        break;
    case board_findings::users_part: {
        const int fd = s.userlist_file.fd.get();
        if (fd < 0) {
            c.unreadable("userlist.bbs", "not open");
            break;
        }
        // The size comes from the signature taken just before this part runs, so the callers must
        // set users_checked first. A negative size becomes 0 before the cast could turn it into a
        // huge number.
        const auto size = static_cast<std::size_t>(std::max<off_t>(0, s.findings.users_checked.size));
        // A few parts keep up with the load they go on beside, each holding its first problems.
        c.record_file(board_file::userlist, "userlist.bbs", fd, record_parts_for(size / user_rec::record_size, 4));
        break;
    }
    case board_findings::files_part: {
        // This part also reads the configuration and the file areas, so it can begin only once
        // those are loaded.
        c.menus(bytes_of_record(s.config));
        std::size_t index = 0;
        for (const file_area* a : s.file_area_list) c.file_area_record(a->data(), index++);
        c.ads(s.bbs_path);
        break;
    }
    case board_findings::part_count: break;
    }
}

board_check part_check() {
    board_check c;
    c.keep = problems_kept_per_part;
    return c;
}

// Replaces the part's earlier problems, so list lines still pointing at them are dangling until
// make_lines runs.
void keep_part(board_findings& f, part_index which, board_check&& c) {
    f.parts[which] = {std::move(c.problems), c.more};
}

void check_part_now(editor_session& s, part_index which) {
    // Taken before the records are read: a write during the check then shows as a changed
    // signature at the next recount.
    if (which == board_findings::users_part) s.findings.users_checked = signature_of(s.userlist_file.fd.get());
    board_check c = part_check();
    check_part(s, which, c);
    keep_part(s.findings, which, std::move(c));
}

void make_lines(board_findings& f) {
    f.lines.clear();
    for (const board_findings::part& p : f.parts) {
        for (const board_problem& b : p.problems) f.lines.push_back({&b, 0});
        // A null problem marks the closing line of a part that found more than it kept: 2 kept and
        // 5 more give three lines.
        if (p.more) f.lines.push_back({nullptr, p.more});
    }
}

std::string line_text(const board_findings::list_line& l) {
    if (l.problem) return l.problem->text();
    return "... and " + std::to_string(l.more) + " more like these (kvcfg check lists them all)";
}

// Goes to the screen and record where the problem is mended.
void mend(editor_session& s, const board_problem& p) {
    const int at = static_cast<int>(p.index);
    switch (p.place) {
    case mend_place::config_paths: general_paths_edit(s); break;
    case mend_place::msg_area: msg_area_list_screen_at(s, at); break;
    case mend_place::file_area: file_area_list_screen_at(s, at); break;
    case mend_place::event: events_edit_at(s, at); break;
    case mend_place::user: user_list_screen_at(s, at); break;
    case mend_place::none: break;
    }
}

}  // namespace

void board_checks_begin(editor_session& s, part_index which) {
    // Set here on the calling thread, since the task sees the session as const and reads the size
    // from it.
    if (which == board_findings::users_part) s.findings.users_checked = signature_of(s.userlist_file.fd.get());
    // The task holds a reference to the session, which must outlive it, and fills a board_check of
    // its own; its results reach the findings only when check_the_board joins it.
    s.findings.pending[which] = std::make_unique<check_task>(
        part_check(), [&s = std::as_const(s), which](board_check& c) { check_part(s, which, c); });
}

void check_the_board(editor_session& s) {
    board_findings& f = s.findings;
    for (std::size_t i = 0; i < board_findings::part_count; ++i) {
        const auto which = static_cast<part_index>(i);
        if (!f.pending[which]) {
            check_part_now(s, which);
            continue;
        }
        // Taken out first: a check that threw is not taken again.
        const std::unique_ptr<check_task> task = std::move(f.pending[which]);
        keep_part(f, which, task->join());
    }
    make_lines(s.findings);
    // Set last: if a join throws, the checks still count as not run and the next call goes through
    // all the parts again.
    s.findings.checked = true;
}

void problems_recount(editor_session& s, bool files) {
    board_findings& f = s.findings;
    if (!f.checked) return;
    check_part_now(s, board_findings::loaded_part);
    // An unknown signature proves nothing, so the user list is read again then as well.
    if (!f.users_checked.known || !(signature_of(s.userlist_file.fd.get()) == f.users_checked))
        check_part_now(s, board_findings::users_part);
    if (files) check_part_now(s, board_findings::files_part);
    make_lines(f);
}

// The count's place on the bottom frame line: between the version box
// (columns 0-27) and the clock, which starts at column 50.
constexpr int count_from = 28;
constexpr int count_end = 49;  // the last column it may take, against the clock

std::string problem_count_text(std::size_t n) {
    // Six digits make 22 characters, which from column 28 end exactly at column 49; a seventh
    // would run into the clock.
    if (n > 999999) return "[ P: many problems ]";
    return "[ P: " + std::to_string(n) + (n == 1 ? " problem ]" : " problems ]");
}

// One frame cell is kept before the clock where the text leaves room.
int count_start(int width) { return std::max(count_from, count_end - width); }

void draw_problem_count(editor_session& s) {
    int& count_width = s.findings.count_width;
    if (count_width > 0) {
        // The frame line where a longer count was.
        std::uint8_t cell[2];
        // The cell at column 1 of the same row serves as the sample, so the old count is replaced
        // by the frame's own character and colour.
        scr_read_cells(cell, make_pos(23, 1), 1);
        scr_put_cells(cell[0], cell[1], make_pos(23, count_start(count_width)),
                      static_cast<std::uint16_t>(count_width));
        count_width = 0;
    }
    const std::size_t n = s.findings.count();
    if (n == 0) return;
    const std::string text = problem_count_text(n);
    // Remembered so that the next call can find and erase exactly these cells: "[ P: 3 problems ]"
    // is 17 wide and takes columns 32 to 48.
    count_width = static_cast<int>(text.size());
    scr_put_text(make_pos(23, count_start(count_width)), static_cast<std::uint16_t>(count_width), color_box1_hilite,
                 text.c_str());
}

void problem_list_screen(editor_session& s) {
    board_findings& f = s.findings;
    for (;;) {
        // As the board is now, after any mending.
        if (f.checked)
            problems_recount(s, true);
        else
            check_the_board(s);
        const std::size_t n = f.count();
        char top[80];
        if (n == 0)
            std::snprintf(top, sizeof top, "The checks found no problems.");
        else
            std::snprintf(top, sizeof top, "%zu problem%s found. Enter goes to where one is mended.", n,
                          n == 1 ? "" : "s");
        const list_span blanks[] = {{2, 77}};
        const list_text headings[] = {{2, "File: record: field: problem"}};
        // A long line wraps into several rows, so the list counts rows, and each row carries the
        // line it came from.
        const std::vector<list_row> rows =
            list_rows(f.lines.size(), [&f](std::size_t i) { return line_text(f.lines[i]); });
        int chosen = -1;  // the line Enter chose, or -1
        const record_list_def def{
            .title = " Problems Found on the Board ",
            .headings = headings,
            .bar_cols = {},
            .blank = blanks,
            .count = [&rows] { return static_cast<int>(rows.size()); },
            .draw_line =
                [&rows](int index, int row) {
                    scr_put_text(make_pos(row, 2), list_row_width, color_box1_normal,
                                 rows[static_cast<std::size_t>(index)].text.c_str());
                },
            .enter =
                [&](int index) {
                    const std::size_t line = rows[static_cast<std::size_t>(index)].line;
                    const board_findings::list_line& l = f.lines[line];
                    if (!l.problem || l.problem->place == mend_place::none) {
                        beep_error();  // mended outside the editor
                        return LIST_KEEP;
                    }
                    chosen = static_cast<int>(line);
                    return LIST_LEAVE;
                },
            .help_context = "problem list",
            .numbered = false,
            .top_text = top,
            .bottom_text = "Enter: go to where it is mended   Esc: back to the main menu",
        };
        record_list_run(def);
        // Esc leaves chosen at -1, and so does a list window that could not open, which ends the
        // loop instead of trying again forever.
        if (chosen < 0) return;
        // Copied, so that it stays valid if the findings are rebuilt while the mending screen
        // runs.
        const board_problem p = *f.lines[static_cast<std::size_t>(chosen)].problem;
        mend(s, p);
    }
}
