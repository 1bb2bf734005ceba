/*
 * Runs a form described by the caller's tables directly on the session's configuration record: the
 * fixed parts of the screen are drawn first, then the values, and the form loop edits the record
 * in place.
 */
#include "kvconf/config_screen.h"

#include <cstring>

#include "kvconf/editor_session.h"
#include "kvconf/notice.h"
#include "tui/colors.h"
#include "tui/window.h"

void config_screen_run(editor_session& s, const config_screen& screen) {
    WINDOW* w = win_open(make_pos(0, 0), make_pos(24, 79), color_box1_normal, 1);
    if (!w) {
        window_failed_notice(make_pos(23, 50));
        return;
    }
    scr_put_text(make_pos(0, 1), static_cast<std::uint16_t>(std::strlen(screen.title)), color_box1_hilite,
                 screen.title);
    scr_put_text(make_pos(24, 1), 19, color_box1_normal, " Press F1 for Help ");
    if (screen.draw_help) screen.draw_help();
    form_draw_labels(screen.labels, screen.label_count, color_box1_normal);

    form_style style = form_style_box2();
    if (screen.edit_without_clock) {
        style.show_clock = 0;
        style.clock_pos = 0;
        style.clock_attr = 0;
    }
    form f = form_make(screen.fields, screen.field_count, s.config.data(), style, &config_layout);
    form_draw_values(f);
    form_run(f);
    win_close(w);
    // The exit code is not looked at, because accepted edits are already in the record. The flag
    // is only raised, so an unchanged visit keeps an earlier screen's mark.
    if (f.changed) s.session_changed = 1;
}
