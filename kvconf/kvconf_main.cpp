// The program's connections to the real world: standard error for the console
// phase, /dev/tty for the start-up questions, the terminal console for the
// full screen.
#include "kvconf/kvconf_main.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/terminal_console.h"

namespace {

std::unique_ptr<terminal_console> terminal;

void write_stderr(const char* text) { std::fputs(text, stderr); }

bool tty_present(std::string& reason) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("No terminal to run on (/dev/tty: ") + std::strerror(errno) + ").";
        return false;
    }
    bool ok = isatty(fd) == 1;
    close(fd);
    if (!ok) reason = "No terminal to run on (/dev/tty is not a terminal).";
    return ok;
}

// One key from the terminal without echo; the terminal's modes are put back at once.
int tty_answer_key() {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    termios saved{};
    bool have_modes = tcgetattr(fd, &saved) == 0;
    if (have_modes) {
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &raw);
    }
    unsigned char c = 0;
    ssize_t n;
    do n = read(fd, &c, 1);
    while (n < 0 && errno == EINTR);
    if (have_modes) tcsetattr(fd, TCSANOW, &saved);
    close(fd);
    return n == 1 ? c : -1;
}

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
    io.answer_key = tty_answer_key;
    io.terminal_check = tty_present;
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
