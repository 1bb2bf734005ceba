// The full-screen configuration forms over the session's `config`: one window, a title, the
// key hint, the screen's own help texts, its labels and its field table, run by
// the form loop. Leaving after any accepted field sets session_changed.
#pragma once

#include <cstddef>

#include "bbsdata/bbs_config.h"
#include "kvconf/form.h"

struct editor_session;

struct config_screen {
    const char* title;
    const form_label* labels;
    std::size_t label_count;
    const form_field* fields;
    std::size_t field_count;
    void (*draw_help)();      // the screen's help frame and lines; may be null
    bool edit_without_clock;  // the field edits run without the clock line
};

void config_screen_run(editor_session& s, const config_screen& screen);
