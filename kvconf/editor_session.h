// The editor's state for one run: what start-up opened and read, what the
// screens changed, and what they keep from one visit to the next. The run
// makes one and hands it to the screens that need it; its files close with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bbsdata/color_cfg.h"
#include "bbsdata/data_path.h"
#include "bbsdata/file_area.h"
#include "bbsdata/record_list.h"
#include "bbsdata/records.h"
#include "kvconf/board_findings.h"
#include "kvconf/record_list_screen.h"
#include "platform/file_io.h"
#include "platform/file_stamp.h"

// The data directory: empty or ending in a separator; names are formed by
// plain concatenation ("%sconfig.bbs").
constexpr std::size_t BBS_PATH_SIZE = BBS_PATH_SIZE_EDITOR;

// A file the editor keeps open from start-up to exit.
struct editor_file {
    std::string name;  // as formed from bbs_path ("<bbs_path>config.bbs"), shown in messages
    std::string host;  // where it was opened on this host
    io_fd fd;          // open for update; closed with the session
    file_stamp stamp;  // what the whole-file loads read, to tell another program's writes at the save
    // Files written whole at exit: what the merge there needs to know of the
    // records as read. config.bbs keeps its bytes; the lists keep the record
    // as read of each one a screen overwrote, and which ones were added.
    std::string base;
    std::unordered_map<const void*, std::string> originals;
    std::unordered_set<const void*> added;

    void close();
};

// The menu editor's viewing settings of the preview: they outlive one menu.
struct menu_view {
    std::uint16_t view_priv = 0;
    std::uint16_t view_flags = 0;
};

struct editor_session {
    char bbs_path[BBS_PATH_SIZE] = {};

    // The one configuration record.
    bbs_config config;

    editor_file config_file, events_file, userlist_file, msgarea_file, filearea_file;
    editor_file color_file;  // kvconf.cfg
    // The record of kvconf.cfg as read or last written.
    color_cfg color_config;

    // The whole-file lists: events in file order, areas ascending by area number.
    record_list<event_rec> event_list{10};
    record_list<msg_area> msg_area_list{10};
    record_list<file_area> file_area_list{10};
    // One entry per record of userlist.bbs, in file order.
    record_list<user_index_entry> user_index{100};

    // Set to 1 by a screen that changed `config` or one of the three whole-file
    // lists, when the user leaves it; asks the save question at exit.
    std::uint16_t session_changed = 0;
    // Set by the colour screen after new colours were saved: every open menu
    // closes and the main screen is drawn anew.
    std::uint16_t redraw_main_menu = 0;

    // The record editors' search patterns: each list empties its own when it
    // opens (file_area_pattern is shared with the listing area choice); the
    // listing editor's is kept for the whole run.
    char area_pattern[SEARCH_PATTERN_SIZE] = {};
    char file_area_pattern[SEARCH_PATTERN_SIZE] = {};
    char entry_pattern[SEARCH_PATTERN_SIZE] = {};
    char user_pattern[SEARCH_PATTERN_SIZE] = {};
    // The system's six addresses as "%u:%u/%u", or "Unknown" when not set,
    // built when the message board list opens.
    char address_labels[6][24] = {};

    menu_view preview;

    // What the board checks found.
    board_findings findings;

    editor_session() = default;
    editor_session(const editor_session&) = delete;
    editor_session& operator=(const editor_session&) = delete;
    ~editor_session() { close_files(); }

    // Closes the files in the exit routine's order (the lists stay until the session goes).
    void close_files();
};

// The colour globals as a record (with the given snow-checking switch), and back.
color_cfg color_cfg_from_globals(std::uint16_t snow_check = 0);
void color_cfg_to_globals(const color_cfg& rec);
