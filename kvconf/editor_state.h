// The editor's state: one instance of each, established at start-up and
// shared by every screen until the program exits. Screens own nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "bbsdata/color_cfg.h"
#include "bbsdata/data_path.h"
#include "bbsdata/file_area.h"
#include "bbsdata/record_list.h"
#include "bbsdata/records.h"
#include "platform/file_io.h"
#include "platform/file_stamp.h"

// The data directory: empty or ending in a separator; names are formed by
// plain concatenation ("%sconfig.bbs").
constexpr std::size_t BBS_PATH_SIZE = BBS_PATH_SIZE_EDITOR;
extern char bbs_path[BBS_PATH_SIZE];

// The one configuration record.
extern bbs_config config;

// A file the editor keeps open from start-up to exit.
struct editor_file {
    std::string name;  // as formed from bbs_path ("<bbs_path>config.bbs"), shown in messages
    std::string host;  // where it was opened on this host
    io_fd fd;          // open for update; closed by editor_state_release
    file_stamp stamp;  // what the whole-file loads read, to tell another program's writes at the save
    // Files written whole at exit: what the merge there needs to know of the
    // records as read. config.bbs keeps its bytes; the lists keep the record
    // as read of each one a screen overwrote, and which ones were added.
    std::string base;
    std::unordered_map<const void*, std::string> originals;
    std::unordered_set<const void*> added;
};
extern editor_file config_file, events_file, userlist_file, msgarea_file, filearea_file;
extern editor_file color_file;  // kvconf.cfg

// The whole-file lists: events in file order, areas ascending by area number.
extern record_list<event_rec> event_list;
extern record_list<msg_area> msg_area_list;
extern record_list<file_area> file_area_list;
// One entry per record of userlist.bbs, in file order.
extern record_list<user_index_entry> user_index;

// Set to 1 by a screen that changed `config` or one of the three whole-file
// lists, when the user leaves it; asks the save question at exit.
extern std::uint16_t session_changed;
// Set by the colour screen after new colours were saved: every open menu
// closes and the main screen is drawn anew.
extern std::uint16_t redraw_main_menu;

// The record of kvconf.cfg as read or last written.
extern color_cfg color_config;

// The colour globals as a record (with the given snow-checking switch), and back.
color_cfg color_cfg_from_globals(std::uint16_t snow_check = 0);
void color_cfg_to_globals(const color_cfg& rec);

// Puts every item of the state back as it is before start-up: files closed,
// lists freed, flags cleared (the exit routine, and tests between runs).
void editor_state_release();
