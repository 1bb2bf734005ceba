// The file board list: every area of file_area_list, the add line, and the
// search by name (also used by the listing area choice).
#include <cstdio>
#include <iterator>
#include <string>

#include "kvconf/editor_session.h"
#include "kvconf/exit_save.h"
#include "kvconf/file_area_lines.h"
#include "kvconf/record_editors.h"
#include "kvconf/screens.h"
#include "tui/colors.h"
#include "tui/field_edit.h"
#include "tui/window.h"

namespace {

int count(const editor_session& s) { return static_cast<int>(s.file_area_list.count()); }

bool name_matches(const editor_session& s, int index, const char* pattern) {
    // Read through a const record: the other text() would end the name in the record itself.
    const file_area& a = *s.file_area_list[static_cast<std::size_t>(index)];
    return upper_contains(a.text(file_area::name), pattern);
}

// Opens the form on a working copy and puts it into the list only when the form returns 1; any
// other result leaves the list as it was.
int enter(editor_session& s, int index) {
    file_area work;
    // The add line follows the last area, so its index is the count: with 12 areas, 0 to 11 edit
    // and 12 adds.
    const bool adding = index == count(s);
    if (adding) {
        // A new area starts with the level and flags that the configuration gives to new users.
        work.set(file_area::access_priv, s.config.get(bbs_config::new_user_priv));
        work.set(file_area::access_flags, s.config.get(bbs_config::new_user_flags));
    } else {
        work = *s.file_area_list[static_cast<std::size_t>(index)];
    }
    if (file_area_form(s, work, index) != 1) return LIST_KEEP;
    if (adding) {
        const file_area* added = s.file_area_list.append(work);
        if (!added)
            error_box(ERROR_BOX_FATAL, REC_CLOCK, "Error: Out of memory to allocate structures!", REC_CLOCK_POS,
                      color_box1_normal);
        // Noted before the sort, using the address that append returned; the index may no longer
        // lead to this record afterwards.
        exit_save_note_added(s.filearea_file, added);
    } else {
        // Must precede the assignment, because it keeps the bytes that are about to be
        // overwritten.
        exit_save_note_store(s.filearea_file, s.file_area_list[static_cast<std::size_t>(index)]);
        *s.file_area_list[static_cast<std::size_t>(index)] = work;
    }
    // A changed number can move the area: 5 renumbered to 12 goes behind 7, hence the redraw of
    // the page. The save's notes are keyed by record address, so the sort must reorder pointers
    // and leave the records where they are.
    sort_by_area_number(s.file_area_list);
    return LIST_REDRAW_PAGE;
}

}  // namespace

// The index must be below the count, as the add line has no record to read.
void file_area_line(const record_list<file_area>& areas, int index, int row) {
    const file_area& a = *areas[static_cast<std::size_t>(index)];
    const std::uint16_t attr = color_box1_normal;
    // Five columns: a number past 9999 from a damaged file is shown whole, not cut to another.
    scr_printf(make_pos(row, 8), 5, attr, "%4u", static_cast<unsigned>(a.get(file_area::area_number)));
    // The copy into a string supplies the terminator that a name filling its whole field lacks.
    scr_put_text(make_pos(row, 15), 40, attr, std::string(a.text(file_area::name)).c_str());
    scr_printf(make_pos(row, 57), 3, attr, "%3u", static_cast<unsigned>(a.get(file_area::access_priv)));
    flags_show(make_pos(row, 62), a.get(file_area::access_flags), attr);
}

const list_text file_area_headings[3] = {{8, "Area"}, {15, "Area Name"}, {57, "Access Priv & Flags"}};
// The bars stand in the gaps between the blank spans below: 2 to 5, bar 6, 7 to 12, bar 13, 14 to
// 54, bar 55, 56 to 77. Moving a column means changing both arrays, the headings and
// file_area_line together.
const int file_area_bars[3] = {6, 13, 55};
const list_span file_area_blanks[4] = {{2, 5}, {7, 12}, {14, 54}, {56, 77}};

int file_area_search(editor_session& s) {
    return search_first(" Search for a File Area ", "Please wait.  Searching for pattern in file areas.",
                        s.file_area_pattern, count(s),
                        [&s](int index, const char* pattern) { return name_matches(s, index, pattern); });
}

// Uses the pattern that file_area_search left in the session, which is why opening the list
// empties it.
int file_area_search_next(editor_session& s, int from) {
    return search_again("Please wait.  Searching for pattern among file areas.", s.file_area_pattern, from, count(s),
                        [&s](int index, const char* pattern) { return name_matches(s, index, pattern); });
}

void file_area_list_screen(editor_session& s) { file_area_list_screen_at(s, 0); }

void file_area_list_screen_at(editor_session& s, int index) {
    // The callbacks hold the session by reference and ask for the count afresh on each call, so an
    // area added by enter() is seen at once.
    const record_list_def def = {
        .title = " Select File Area for Editing ",
        .headings = file_area_headings,
        .bar_cols = file_area_bars,
        .blank = file_area_blanks,
        .add_text = "< Add a new file area >",
        .add_col = 15,
        .count = [&s] { return count(s); },
        .draw_line = [&s](int i, int row) { file_area_line(s.file_area_list, i, row); },
        .search = [&s] { return file_area_search(s); },
        .search_next = [&s](int from) { return file_area_search_next(s, from); },
        .enter = [&s](int i) { return enter(s, i); },
        .on_open = [&s] { s.file_area_pattern[0] = 0; },
    };
    record_list_run(def, index);
}
