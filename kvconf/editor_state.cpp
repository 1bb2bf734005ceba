/*
 * Defines the globals that the screens share and the way they are emptied. The seven colour
 * globals pass to and from a colour record through one table of pointers. Release closes the files
 * first, then frees the lists and clears the flags.
 */
#include "kvconf/editor_state.h"

#include "platform/file_io.h"
#include "tui/colors.h"

char bbs_path[BBS_PATH_SIZE];
bbs_config config;
editor_file config_file, events_file, userlist_file, msgarea_file, filearea_file;
editor_file color_file;
std::uint16_t session_changed = 0;
std::uint16_t redraw_main_menu = 0;
color_cfg color_config;

record_list<event_rec> event_list{10};
record_list<msg_area> msg_area_list{10};
record_list<file_area> file_area_list{10};
record_list<user_index_entry> user_index{100};

namespace {

// Entry i pairs with color_cfg::colors[i] in both conversions, so a reordering here must be
// matched there.
std::uint16_t* const color_globals[7] = {&color_box1_normal, &color_box1_hilite, &color_error_box,  &color_box2_normal,
                                         &color_box2_hilite, &color_help_normal, &color_help_hilite};

// The notes in originals and added are keyed by record address, so they must go when the lists
// free their records.
void close_file(editor_file& f) {
    f.fd.reset();
    f.stamp = {};
    f.base.clear();
    f.originals.clear();
    f.added.clear();
}

}  // namespace

color_cfg color_cfg_from_globals(std::uint16_t snow_check) {
    color_cfg rec;
    for (int i = 0; i < 7; ++i) rec.set(color_cfg::colors[i], *color_globals[i]);
    rec.set(color_cfg::snow_check, snow_check);
    return rec;
}

void color_cfg_to_globals(const color_cfg& rec) {
    for (int i = 0; i < 7; ++i) *color_globals[i] = rec.get(color_cfg::colors[i]);
}

void editor_state_release() {
    // The exit routine's order.
    close_file(filearea_file);
    close_file(msgarea_file);
    close_file(events_file);
    close_file(config_file);
    close_file(userlist_file);
    close_file(color_file);
    event_list.clear();
    msg_area_list.clear();
    file_area_list.clear();
    user_index.clear();
    session_changed = 0;
    redraw_main_menu = 0;
}
