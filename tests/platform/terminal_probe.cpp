// A small full-screen program for the pseudo-terminal tests: draws a screen on
// the terminal console, shows every key (and mouse event) it reads, and leaves in the way a key
// asks for (normal exit, exit(-1) from deep inside, a crash, an uncaught
// exception), so a test can check the terminal is given back each time.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/terminal_console.h"

namespace {

void put(int row, int col, const std::string& s, std::uint8_t attr) {
    con().write_char_str_att(row, col, s.data(), static_cast<int>(s.size()), attr);
}

[[noreturn]] void fail_deep(int depth) {
    if (depth > 0) fail_deep(depth - 1);
    std::fputs("A Fatal Error Occurred --\n probe failure\n\n", stderr);
    std::exit(-1);
}

void ignore_signal(int) {}

}  // namespace

int main() {
    // As the editor does: interrupt and quit are ignored for the whole run.
    if (std::getenv("PROBE_IGNORES_INTERRUPTS")) {
        std::signal(SIGINT, ignore_signal);
        std::signal(SIGQUIT, ignore_signal);
    }
    std::string reason;
    auto term = terminal_console::open(reason);
    if (!term) {
        std::fprintf(stderr, "Fatal Error: %s\n", reason.c_str());
        return 1;
    }
    set_console(term.get());
    con().write_n_cell(0, 0, ' ', 0x1F, 80);
    put(0, 1, "PROBE READY", 0x1F);
    const std::uint8_t frame[] = {0xC9, 0xCD, 0xBB, 0x18, 0xB0, 0xDB};
    put(2, 0, std::string(reinterpret_cast<const char*>(frame), sizeof frame), 0x4E);
    put(24, 70, "LAST CELL", 0x70);
    con().write_n_cell(24, 79, '#', 0x70, 1);
    con().set_cursor_pos(10, 5);
    con().set_cursor_type({13, 15, false});
    for (int n = 1;; ++n) {
        std::uint16_t k = con().read_key();
        char line[40];
        std::snprintf(line, sizeof line, "key %d 0x%04X ", n, k);
        put(5, 0, line, 0x07);
        if (k == mouse_key_code) {
            const mouse_event& m = con().last_mouse();
            std::snprintf(line, sizeof line, "mouse %d %d %d,%d%s ", static_cast<int>(m.kind), m.button, m.row, m.col,
                          m.double_click ? " double" : "");
            put(6, 0, line, 0x07);
        }
        con().flush();
        switch (k) {
        case 'q': return 0;
        case 'f': fail_deep(5);
        case 'c': std::raise(SIGSEGV); break;
        case 't': throw std::runtime_error("probe exception");
        case 'e': std::fputs("held message\n", stderr); break;
        case 'b':  // an error beep: two quick tones
            con().tone(1047, 25);
            con().tone(784, 25);
            break;
        case 's':
            con().suspend();
            if (std::system("printf 'CHILD RAN\\r\\n' > /dev/tty") != 0) std::fputs("child failed\n", stderr);
            con().resume();
            break;
        default: break;
        }
    }
}
