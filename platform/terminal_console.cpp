#include "platform/terminal_console.h"

std::unique_ptr<terminal_console> terminal_console::open(std::string& reason) {
    reason = "the terminal console is not available";
    return nullptr;
}
terminal_console::~terminal_console() = default;
void terminal_console::flush() {}
bool terminal_console::key_available() { return false; }
std::uint16_t terminal_console::read_key() { return 0; }
std::uint8_t terminal_console::shift_state() { return 0; }
void terminal_console::tone(unsigned, unsigned) {}
void terminal_console::sleep_ms(unsigned) {}
void terminal_console::wait_input(unsigned) {}
console_date_time terminal_console::now() { return {}; }
void terminal_console::suspend() {}
void terminal_console::resume() {}
void terminal_console::restore() {}
bool terminal_console::quit_requested() { return false; }
void terminal_console::set_quit_hook(void (*)(int)) {}
