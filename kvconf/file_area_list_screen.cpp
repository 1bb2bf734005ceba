// The file board list: every area of file_area_list, the add line, and the
// search by name (also used by the listing area choice).
#include <cstdio>
#include <iterator>
#include <string>

#include "kvconf/editor_state.h"
#include "kvconf/exit_save.h"
#include "kvconf/file_area_lines.h"
#include "kvconf/record_editors.h"
#include "kvconf/screens.h"
#include "tui/colors.h"
#include "tui/field_edit.h"
#include "tui/window.h"

char file_area_pattern[SEARCH_PATTERN_SIZE];

namespace {

int count() { return static_cast<int>(file_area_list.count()); }

bool name_matches(int index, const char* pattern) {
    // Read through a const record: the other text() would end the name in the record itself.
    const file_area& a = *file_area_list[static_cast<std::size_t>(index)];
    return upper_contains(a.text(file_area::name), pattern);
}

int enter(int index) {
    file_area work;
    const bool adding = index == count();
    if (adding) {
        work.set(file_area::access_priv, config.get(bbs_config::new_user_priv));
        work.set(file_area::access_flags, config.get(bbs_config::new_user_flags));
    } else {
        work = *file_area_list[static_cast<std::size_t>(index)];
    }
    if (file_area_form(work, index) != 1) return LIST_KEEP;
    if (adding) {
        const file_area* added = file_area_list.append(work);
        if (!added)
            error_box(ERROR_BOX_FATAL, REC_CLOCK, "Error: Out of memory to allocate structures!", REC_CLOCK_POS,
                      color_box1_normal);
        exit_save_note_added(filearea_file, added);
    } else {
        exit_save_note_store(filearea_file, file_area_list[static_cast<std::size_t>(index)]);
        *file_area_list[static_cast<std::size_t>(index)] = work;
    }
    sort_by_area_number(file_area_list);
    return LIST_REDRAW_PAGE;
}

void on_open() { file_area_pattern[0] = 0; }

}  // namespace

void file_area_line(int index, int row) {
    const file_area& a = *file_area_list[static_cast<std::size_t>(index)];
    const std::uint16_t attr = color_box1_normal;
    // Five columns: a number past 9999 from a damaged file is shown whole, not cut to another.
    scr_printf(make_pos(row, 8), 5, attr, "%4u", static_cast<unsigned>(a.get(file_area::area_number)));
    scr_put_text(make_pos(row, 15), 40, attr, std::string(a.text(file_area::name)).c_str());
    scr_printf(make_pos(row, 57), 3, attr, "%3u", static_cast<unsigned>(a.get(file_area::access_priv)));
    flags_show(make_pos(row, 62), a.get(file_area::access_flags), attr);
}

const list_text file_area_headings[3] = {{8, "Area"}, {15, "Area Name"}, {57, "Access Priv & Flags"}};
const int file_area_bars[3] = {6, 13, 55};
const list_span file_area_blanks[4] = {{2, 5}, {7, 12}, {14, 54}, {56, 77}};

int file_area_search() {
    return search_first(" Search for a File Area ", "Please wait.  Searching for pattern in file areas.",
                        file_area_pattern, count(), name_matches);
}

int file_area_search_next(int from) {
    return search_again("Please wait.  Searching for pattern among file areas.", file_area_pattern, from, count(),
                        name_matches);
}

void file_area_list_screen() { file_area_list_screen_at(0); }

void file_area_list_screen_at(int index) {
    static const record_list_def def = {
        .title = " Select File Area for Editing ",
        .headings = file_area_headings,
        .bar_cols = file_area_bars,
        .blank = file_area_blanks,
        .add_text = "< Add a new file area >",
        .add_col = 15,
        .count = count,
        .draw_line = file_area_line,
        .search = file_area_search,
        .search_next = file_area_search_next,
        .enter = enter,
        .on_open = on_open,
    };
    record_list_run(def, index);
}
