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

// Names the help context for a scope and clears it at the end, on every way out.
// With `only_if_none`, a context already named (by the caller's screen) is kept
// and left alone.
class help_context_scope {
public:
    explicit help_context_scope(const char* name, bool only_if_none = false) {
        const char* c = help_context_get();
        owns_ = !only_if_none || c == nullptr || c[0] == '\0';
        if (owns_) help_context_set(name);
    }
    ~help_context_scope() {
        if (owns_) help_context_clear();
    }
    help_context_scope(const help_context_scope&) = delete;
    help_context_scope& operator=(const help_context_scope&) = delete;

private:
    bool owns_ = false;
};

// One key wait (key_wait) with F1 showing the topic `context`.
inline std::uint16_t key_wait_with_help(const char* context, std::uint16_t show_clock, pos_t clockline_pos,
                                        std::uint16_t clockline_attr) {
    help_context_scope help(context);
    return key_wait(show_clock, clockline_pos, clockline_attr);
}
void help_key_install(std::uint16_t key);
std::uint16_t help_show(std::uint16_t key, std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr);
// Closes the file and forgets the topics (shutdown, tests).
void help_close();
