// The choice of a file area whose listing is to be edited.
#include "kvconf/editor_session.h"
#include "kvconf/file_area_lines.h"
#include "kvconf/record_editors.h"
#include "kvconf/screens.h"
#include "tui/colors.h"
#include "tui/window.h"

void listing_area_choice(editor_session& s) {
    if (s.file_area_list.count() == 0) {
        error_box(ERROR_BOX_NOTICE, REC_CLOCK, "There are no file areas currently set up!", REC_CLOCK_POS,
                  color_box1_normal);
        return;
    }
    const record_list_def def = {
        .title = " Select File Area List for Editing ",
        .headings = file_area_headings,
        .bar_cols = file_area_bars,
        .blank = file_area_blanks,
        .count = [&s] { return static_cast<int>(s.file_area_list.count()); },
        .draw_line = [&s](int i, int row) { file_area_line(s.file_area_list, i, row); },
        .search = [&s] { return file_area_search(s); },
        .search_next = [&s](int from) { return file_area_search_next(s, from); },
        .enter =
            [&s](int index) {
                // The listing editor keeps its own copy: the area stays as it is in the list.
                const file_area area = *s.file_area_list[static_cast<std::size_t>(index)];
                listing_editor(s, area);
                return LIST_KEEP;
            },
        .on_open = [&s] { s.file_area_pattern[0] = 0; },
    };
    record_list_run(def);
}
