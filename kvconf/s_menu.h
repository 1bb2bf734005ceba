// The menu runner and the editor's menus: every menu is a static table of
// items run by s_menu; the main menu asks before the program ends.
#pragma once

#include <cstdint>

#include "tui/screen.h"

struct editor_session;

// A menu item's action runs over the session whose menus these are.
using menu_action = void (*)(editor_session& s);

struct menu_item {
    const char* text;         // the character behind '^' is the hot key, drawn highlighted
    char hot_key;             // compared case-insensitively
    const char* description;  // shown on the bottom row while the item is highlighted
    menu_action action;       // nullptr: nothing; MENU_LEAVE: leave the menu; else called
};

// The action value that leaves the menu (all bits set).
#define MENU_LEAVE (reinterpret_cast<menu_action>(~static_cast<std::uintptr_t>(0)))

// Runs one menu of session `s` with its upper left corner at `pos` until it is
// left (or the session's redraw_main_menu is set).
// `hidden`, when given, is one more item that is not drawn: its hot key runs it.
// `after`, when given, runs after each action, once the screen is restored.
void s_menu(editor_session& s, pos_t pos, std::uint16_t hilite_attr, std::uint16_t normal_attr, const char* title,
            const menu_item* items, std::uint16_t count, const menu_item* hidden = nullptr,
            void (*after)(editor_session& s, const menu_item& item) = nullptr);

// A saved rectangle of the screen with the cursor position and shape.
struct saved_screen {
    pos_t top_left, bottom_right;
    std::uint8_t* cells;  // character and attribute per cell, row by row
    pos_t cursor_pos;
    std::uint16_t cursor_lines;
    std::uint16_t cursor_attr;
};
// nullptr when memory is short.
saved_screen* screen_save(pos_t top_left, pos_t bottom_right);
// Writes the cells back, restores the cursor and releases the record.
void screen_restore(saved_screen* s);

// The top level: returns once the user has confirmed the exit.
void main_menu(editor_session& s);
void bbs_info_menu(editor_session& s);
void path_info_menu(editor_session& s);
void file_info_menu(editor_session& s);
// The shell escape: a temporary command processor.
void os2_shell();

// Where the shell escape tells the user how to come back while the command
// processor owns the terminal (the terminal itself by default; tests clear it).
extern void (*shell_notice)(const char* text);
