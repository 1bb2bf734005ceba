#include "tui/help.h"

std::uint16_t help_active = 0;

std::uint16_t help_open(const char*, std::uint16_t, std::uint16_t) { return 1; }
void help_set_colors(std::uint16_t, std::uint16_t) {}
void help_context_set(const char*) {}
void help_context_clear() {}
char* help_context_get() {
    static char none[42];
    return none;
}
void help_key_install(std::uint16_t) {}
std::uint16_t help_show(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) { return 0; }
void help_close() {}
