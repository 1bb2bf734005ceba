// The message board list: every area of msg_area_list, the add line, and the
// search by name.
#include <cstdio>
#include <iterator>
#include <string>

#include "kvconf/editor_session.h"
#include "kvconf/exit_save.h"
#include "kvconf/record_editors.h"
#include "kvconf/screens.h"
#include "tui/colors.h"
#include "tui/window.h"

namespace {

int count(const editor_session& s) { return static_cast<int>(s.msg_area_list.count()); }

void draw_line(const editor_session& s, int index, int row) {
    const msg_area& a = *s.msg_area_list[static_cast<std::size_t>(index)];
    const std::uint16_t attr = color_box1_normal;
    // Five columns: a number past 9999 from a damaged file is shown whole, not cut to another.
    scr_printf(make_pos(row, 8), 5, attr, "%4u", static_cast<unsigned>(a.get(msg_area::area_number)));
    scr_put_text(make_pos(row, 15), 40, attr, std::string(a.text(msg_area::name)).c_str());
    scr_printf(make_pos(row, 57), 3, attr, "%3u", static_cast<unsigned>(a.get(msg_area::read_priv)));
    scr_printf(make_pos(row, 64), 3, attr, "%3u", static_cast<unsigned>(a.get(msg_area::write_priv)));
    scr_printf(make_pos(row, 72), 3, attr, "%3u", static_cast<unsigned>(a.get(msg_area::sysop_priv)));
}

bool name_matches(const editor_session& s, int index, const char* pattern) {
    // Read through a const record: the other text() would end the name in the record itself.
    const msg_area& a = *s.msg_area_list[static_cast<std::size_t>(index)];
    return upper_contains(a.text(msg_area::name), pattern);
}

int enter(editor_session& s, int index) {
    msg_area work;
    const bool adding = index == count(s);
    if (adding)
        msg_area_init_new(work, s.config.get(bbs_config::new_user_priv), s.config.get(bbs_config::new_user_flags));
    else
        work = *s.msg_area_list[static_cast<std::size_t>(index)];
    if (msg_area_form(s, work, index) != 1) return LIST_KEEP;
    if (adding) {
        const msg_area* added = s.msg_area_list.append(work);
        if (!added)
            error_box(ERROR_BOX_FATAL, REC_CLOCK, "Error: Out of memory to allocate structures!", REC_CLOCK_POS,
                      color_box1_normal);
        exit_save_note_added(s.msgarea_file, added);
    } else {
        exit_save_note_store(s.msgarea_file, s.msg_area_list[static_cast<std::size_t>(index)]);
        *s.msg_area_list[static_cast<std::size_t>(index)] = work;
    }
    sort_by_area_number(s.msg_area_list);
    return LIST_REDRAW_PAGE;
}

// These columns are the ones draw_line writes to, so a moved column has to be changed in both.
const list_text headings[] = {{8, "Area"}, {15, "Area Name"}, {57, "Read"}, {64, "Write"}, {72, "Sysop"}};
const int bars[] = {6, 13, 55, 62, 70};
const list_span blanks[] = {{2, 5}, {7, 12}, {14, 54}, {56, 61}, {64, 69}, {72, 77}};

}  // namespace

int msg_area_search(editor_session& s) {
    return search_first(" Search for a Message Area ", "Please wait.  Searching for pattern in message areas.",
                        s.area_pattern, count(s),
                        [&s](int index, const char* pattern) { return name_matches(s, index, pattern); });
}

int msg_area_search_next(editor_session& s, int from) {
    return search_again("Please wait.  Searching for pattern among message areas.", s.area_pattern, from, count(s),
                        [&s](int index, const char* pattern) { return name_matches(s, index, pattern); });
}

void msg_area_list_screen(editor_session& s) { msg_area_list_screen_at(s, 0); }

void msg_area_list_screen_at(editor_session& s, int index) {
    const record_list_def def = {
        .title = " Select Message Area for Editing ",
        .headings = headings,
        .bar_cols = bars,
        .blank = blanks,
        .add_text = "< Add a new message area >",
        .add_col = 15,
        .count = [&s] { return count(s); },
        .draw_line = [&s](int i, int row) { draw_line(s, i, row); },
        .search = [&s] { return msg_area_search(s); },
        .search_next = [&s](int from) { return msg_area_search_next(s, from); },
        .enter = [&s](int i) { return enter(s, i); },
        .on_open =
            [&s] {
                s.area_pattern[0] = 0;
                address_labels_build(s);
            },
    };
    record_list_run(def, index);
}
