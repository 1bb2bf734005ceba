/*
 * Closes the session's files with what was remembered about them, and copies the colours between
 * the globals and their record.
 */
#include "kvconf/editor_session.h"

#include "tui/colors.h"

namespace {

// The order must match color_cfg::colors, because both conversions pair the two by index.
std::uint16_t* const color_globals[7] = {&color_box1_normal, &color_box1_hilite, &color_error_box,  &color_box2_normal,
                                         &color_box2_hilite, &color_help_normal, &color_help_hilite};

}  // namespace

void editor_file::close() {
    fd.reset();
    stamp = {};
    base.clear();
    originals.clear();
    added.clear();
}

// This may run twice, once by call and again from the destructor; the second pass finds everything
// already empty.
void editor_session::close_files() {
    // No check reads a file as it closes.
    findings.settle();
    // The exit routine's order.
    for (editor_file* f : {&filearea_file, &msgarea_file, &events_file, &config_file, &userlist_file, &color_file})
        f->close();
}

color_cfg color_cfg_from_globals(std::uint16_t snow_check) {
    color_cfg rec;
    for (int i = 0; i < 7; ++i) rec.set(color_cfg::colors[i], *color_globals[i]);
    rec.set(color_cfg::snow_check, snow_check);
    return rec;
}

void color_cfg_to_globals(const color_cfg& rec) {
    for (int i = 0; i < 7; ++i) *color_globals[i] = rec.get(color_cfg::colors[i]);
}
