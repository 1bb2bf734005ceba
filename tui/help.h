// Context help from the compiled help file: F1 shows the topic named by the
// current help context, with hot links and paging.
#pragma once

#include <cstdint>

#include "tui/screen.h"

extern std::uint16_t help_active;

std::uint16_t help_open(const char* path, std::uint16_t hilite_attr, std::uint16_t normal_attr);
void help_set_colors(std::uint16_t hilite_attr, std::uint16_t normal_attr);
void help_context_set(const char* name);
void help_context_clear();
char* help_context_get();
void help_key_install(std::uint16_t key);
std::uint16_t help_show(std::uint16_t key, std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr);
// Closes the file and forgets the topics (shutdown, tests).
void help_close();
