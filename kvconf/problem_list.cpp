#include "kvconf/problem_list.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kvconf/editor_state.h"
#include "kvconf/record_list_screen.h"
#include "kvconf/screens.h"
#include "platform/file_io.h"
#include "tui/colors.h"
#include "tui/window.h"

namespace {

enum part_index : std::size_t { loaded_part, users_part, files_part, part_count };

struct check_part {
    std::vector<board_problem> problems;
    std::size_t more = 0;  // found beyond those kept
};
check_part parts[part_count];

// What userlist.bbs was when its part was last checked: a user stored by the
// editor or written by the BBS since changes it.
struct file_signature {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime_sec = 0, mtime_nsec = 0, ctime_sec = 0, ctime_nsec = 0;
    bool operator==(const file_signature&) const = default;
};
file_signature users_checked;

file_signature signature_of(int fd) {
    struct stat st {};
    file_signature s;
    if (fd < 0 || host_io().fstat(fd, &st) != 0) return s;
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

// The user list is indexed, not held: its records are read again through
// the editor's descriptor, a bounded piece at a time.
void check_users(board_check& c) {
    const int fd = userlist_file.fd.get();
    record_walk walk(c, board_file::userlist, "userlist.bbs");
    std::vector<std::uint8_t> piece(256 * user_rec::record_size);
    for (off_t off = 0;;) {
        const ssize_t n = fd < 0 ? -1 : host_io().pread_full(fd, piece.data(), piece.size(), off);
        if (n < 0) {
            c.unreadable("userlist.bbs", fd < 0 ? "not open" : std::strerror(errno));
            return;
        }
        const auto got = static_cast<std::size_t>(n);
        const std::size_t whole = got / user_rec::record_size * user_rec::record_size;
        for (std::size_t at = 0; at < whole; at += user_rec::record_size) walk.next(piece.data() + at);
        if (got < piece.size()) {
            walk.end(piece.data() + whole, got - whole);
            return;
        }
        off += n;
    }
}

void check_part_now(part_index which) {
    board_check c;
    c.keep = problems_kept_per_part;
    switch (which) {
    case loaded_part:
        c.records(board_file::config_bbs, "config.bbs", bytes_of_record(config));
        walk_list(c, board_file::msgarea, "msgarea.bbs", msg_area_list);
        walk_list(c, board_file::filearea, "filearea.bbs", file_area_list);
        walk_list(c, board_file::events, "events.bbs", event_list);
        c.records(board_file::kvconf, "kvconf.cfg", bytes_of_record(color_config));
        break;
    case users_part:
        users_checked = signature_of(userlist_file.fd.get());
        check_users(c);
        break;
    case files_part: {
        c.menus(bytes_of_record(config));
        std::size_t index = 0;
        for (const file_area* a : file_area_list) c.file_area_record(a->data(), index++);
        c.ads(bbs_path);
        break;
    }
    case part_count: break;
    }
    parts[which] = {std::move(c.problems), c.more};
}

// The list's lines: the kept problems of each part, and after a part that
// found more than it keeps, one line that counts the rest.
struct list_line {
    const board_problem* problem;  // nullptr: the line counting the rest
    std::size_t more;
};
std::vector<list_line> lines;

void make_lines() {
    lines.clear();
    for (const check_part& p : parts) {
        for (const board_problem& b : p.problems) lines.push_back({&b, 0});
        if (p.more) lines.push_back({nullptr, p.more});
    }
}

// Whether the checks ran in this run: the count is shown, and kept up to date, only then.
bool board_checked = false;

// The problem Enter chose in the list, or -1.
int chosen = -1;
// How many columns of the frame line the count covers.
int count_width = 0;

int count() { return static_cast<int>(lines.size()); }

void draw_line(int index, int row) {
    const list_line& l = lines[static_cast<std::size_t>(index)];
    if (l.problem) {
        scr_put_text(make_pos(row, 2), 76, color_box1_normal, l.problem->text().c_str());
        return;
    }
    scr_printf(make_pos(row, 2), 76, color_box1_normal, "... and %zu more like these (kvcfg check lists them all)",
               l.more);
}

int enter(int index) {
    const list_line& l = lines[static_cast<std::size_t>(index)];
    if (!l.problem || l.problem->place == mend_place::none) {
        beep_error();  // mended outside the editor
        return LIST_KEEP;
    }
    chosen = index;
    return LIST_LEAVE;
}

// Goes to the screen and record where the problem is mended.
void mend(const board_problem& p) {
    const int at = static_cast<int>(p.index);
    switch (p.place) {
    case mend_place::config_paths: general_paths_edit(); break;
    case mend_place::msg_area: msg_area_list_screen_at(at); break;
    case mend_place::file_area: file_area_list_screen_at(at); break;
    case mend_place::event: events_edit_at(at); break;
    case mend_place::user: user_list_screen_at(at); break;
    case mend_place::none: break;
    }
}

}  // namespace

void check_the_board() {
    for (std::size_t i = 0; i < part_count; ++i) check_part_now(static_cast<part_index>(i));
    make_lines();
    board_checked = true;
}

void problems_recount(bool files) {
    if (!board_checked) return;
    check_part_now(loaded_part);
    if (!users_checked.known || !(signature_of(userlist_file.fd.get()) == users_checked)) check_part_now(users_part);
    if (files) check_part_now(files_part);
    make_lines();
}

std::size_t board_problem_count() {
    std::size_t n = 0;
    for (const check_part& p : parts) n += p.problems.size() + p.more;
    return n;
}

void board_problems_clear() {
    for (check_part& p : parts) p = {};
    lines.clear();
    users_checked = {};
    count_width = 0;
    board_checked = false;
}

void draw_problem_count() {
    if (count_width > 0) {
        // The frame line where a longer count was.
        std::uint8_t cell[2];
        scr_read_cells(cell, make_pos(23, 1), 1);
        scr_put_cells(cell[0], cell[1], make_pos(23, 77 - count_width), static_cast<std::uint16_t>(count_width));
        count_width = 0;
    }
    const std::size_t n = board_problem_count();
    if (n == 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "[ %zu problem%s found: P shows %s ]", n, n == 1 ? "" : "s",
                  n == 1 ? "it" : "them");
    count_width = static_cast<int>(std::strlen(text));
    scr_put_text(make_pos(23, 77 - count_width), 40, color_box1_hilite, text);
}

void problem_list_screen() {
    for (;;) {
        // As the board is now, after any mending.
        if (board_checked)
            problems_recount(true);
        else
            check_the_board();
        const std::size_t n = board_problem_count();
        char top[80];
        if (n == 0)
            std::snprintf(top, sizeof top, "The checks found no problems.");
        else
            std::snprintf(top, sizeof top, "%zu problem%s found. Enter goes to where one is mended.", n,
                          n == 1 ? "" : "s");
        const list_span blanks[] = {{2, 77}};
        const list_text headings[] = {{2, "File: record: field: problem"}};
        const record_list_def def{
            .title = " Problems Found on the Board ",
            .headings = headings,
            .bar_cols = {},
            .blank = blanks,
            .count = count,
            .draw_line = draw_line,
            .enter = enter,
            .help_context = "problem list",
            .numbered = false,
            .top_text = top,
            .bottom_text = "Enter: go to where it is mended   Esc: back to the main menu",
        };
        chosen = -1;
        record_list_run(def);
        if (chosen < 0) return;
        const board_problem p = *lines[static_cast<std::size_t>(chosen)].problem;
        mend(p);
    }
}
