// Editing one menu file: the menu-level screen with its preview, and the line
// editing screen it calls.
#pragma once

#include <cstdint>

#include "bbsdata/menu_file.h"

struct menu_view;

// Edits the open menu file `f` listed as `name` (e.g. MAIN.MNU); asks before
// saving. `view` holds the preview's viewing settings, which outlive one menu.
void menu_edit(menu_view& view, menu_file& f, const char* name);
// The preview of a menu as a caller at the given level and flags would see it.
void menu_preview(const menu_header& header, const menu_line_list& lines, const char* name, std::uint16_t priv,
                  std::uint16_t flags);
// The line editing screen over `lines`; true when the menu was changed.
bool menu_lines_edit(menu_line_list& lines, const char* name);
// The 84 type descriptions in the order of menu_types: the items of the line
// screen's type menu (built on first use).
const char* const* menu_type_descriptions();
