// The program's connections to the real world: standard error for the console
// phase, the terminal for the start-up questions and the full screen, all
// through the terminal console of the platform layer.
#include "kvconf/kvconf_main.h"

#include <cstdio>
#include <memory>

#include "platform/terminal_console.h"

namespace {

std::unique_ptr<terminal_console> terminal;

void write_stderr(const char* text) { std::fputs(text, stderr); }

bool screen_begin(std::string& reason) {
    terminal = terminal_console::open(reason);
    if (!terminal) return false;
    set_console(terminal.get());
    return true;
}

void screen_end() {
    if (!terminal) return;
    terminal->restore();
}

}  // namespace

startup_io terminal_startup_io() {
    startup_io io;
    io.write = write_stderr;
    io.answer_key = terminal_console::read_answer_key;
    io.terminal_check = terminal_console::terminal_present;
    io.screen_begin = screen_begin;
    io.screen_end = screen_end;
    io.process_wide = true;
    return io;
}

int kvconf_main(int argc, char** argv) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    static const startup_io io = terminal_startup_io();
    return editor_run(argc, argv, io);
}
