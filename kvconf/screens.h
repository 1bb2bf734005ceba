// The editor's screens, as the menus call them: no arguments, no result.
#pragma once

void general_info_edit();      // BBS names and network addresses
void general_paths_edit();     // the basic BBS paths
void network_paths_edit();     // the network paths
void archivers_edit();         // archiver command lines
void unarchivers_edit();       // unarchiver command lines
void misc_info_edit();         // new-user defaults, limits, BBS colours, time frames
void modem_info_edit();        // port, speeds, modem strings
void color_config_edit();      // the editor's own colours and snow checking
void events_edit();            // timed events
void msg_area_list_screen();   // message boards
void file_area_list_screen();  // file boards
void listing_area_choice();    // file listings, through the choice of an area
void user_list_screen();       // the user list
void menu_select();            // menu files
void problem_list_screen();    // what the board checks found at start-up

// The lists with the bar on one record (by its place in the list).
void msg_area_list_screen_at(int index);
void file_area_list_screen_at(int index);
void user_list_screen_at(int index);
// The event editor on one event (by its place in the list; the count: a new one).
void events_edit_at(int index);
