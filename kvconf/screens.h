// The editor's screens, as the menus call them: each over the session's state.
#pragma once

struct editor_session;

void general_info_edit(editor_session& s);      // BBS names and network addresses
void general_paths_edit(editor_session& s);     // the basic BBS paths
void network_paths_edit(editor_session& s);     // the network paths
void archivers_edit(editor_session& s);         // archiver command lines
void unarchivers_edit(editor_session& s);       // unarchiver command lines
void misc_info_edit(editor_session& s);         // new-user defaults, limits, BBS colours, time frames
void modem_info_edit(editor_session& s);        // port, speeds, modem strings
void color_config_edit(editor_session& s);      // the editor's own colours and snow checking
void events_edit(editor_session& s);            // timed events
void msg_area_list_screen(editor_session& s);   // message boards
void file_area_list_screen(editor_session& s);  // file boards
void listing_area_choice(editor_session& s);    // file listings, through the choice of an area
void user_list_screen(editor_session& s);       // the user list
void menu_select(editor_session& s);            // menu files
void problem_list_screen(editor_session& s);    // what the board checks found at start-up

// The lists with the bar on one record (by its place in the list).
void msg_area_list_screen_at(editor_session& s, int index);
void file_area_list_screen_at(editor_session& s, int index);
void user_list_screen_at(editor_session& s, int index);
// The event editor on one event (by its place in the list; the count: a new one).
void events_edit_at(editor_session& s, int index);
