// The choice of a file area whose listing is to be edited.
#include "kvconf/editor_state.h"
#include "kvconf/file_area_lines.h"
#include "kvconf/record_editors.h"
#include "kvconf/screens.h"
#include "tui/colors.h"
#include "tui/window.h"

namespace {

int count() { return static_cast<int>(file_area_list.count()); }

int enter(int index) {
    // The listing editor keeps its own copy: the area stays as it is in the list.
    const file_area area = *file_area_list[static_cast<std::size_t>(index)];
    listing_editor(area);
    return LIST_KEEP;
}

void on_open() { file_area_pattern[0] = 0; }

}  // namespace

void listing_area_choice() {
    if (file_area_list.count() == 0) {
        error_box(ERROR_BOX_NOTICE, REC_CLOCK, "There are no file areas currently set up!", REC_CLOCK_POS,
                  color_box1_normal);
        return;
    }
    static const record_list_def def = {
        .title = " Select File Area List for Editing ",
        .headings = file_area_headings,
        .bar_cols = file_area_bars,
        .blank = file_area_blanks,
        .count = count,
        .draw_line = file_area_line,
        .search = file_area_search,
        .search_next = file_area_search_next,
        .enter = enter,
        .on_open = on_open,
    };
    record_list_run(def);
}
