// What the terminal costs: bytes sent for typical screen changes (goal: a
// one-line change under 100 bytes, no unchanged cell re-sent), and the CPU an
// idle key wait uses on a real pseudo-terminal over ten seconds (goal: under
// 0.5 %). Usage: terminal_bench [idle seconds, default 10]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/screen_encoder.h"
#include "platform/terminal_console.h"
#include "tui/screen.h"

namespace {

// A picture of the terminal: characters, attributes and cursor. The benchmark copies one and edits
// the copy, so each before/after pair differs only by the edit. Coordinates count from 0, are not
// range-checked here and must lie inside the console.
struct screen {
    screen_cells cells;
    int row = 0, col = 0;
    cursor_type_info cursor{13, 15, true};
    // Both corners are inclusive and the inside is filled with blanks, wiping what lay beneath.
    // For example, rows 4 to 16 and columns 20 to 51 leave an interior of 11 rows by 30 columns.
    void box(int top, int left, int bottom, int right, std::uint8_t attr) {
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) {
                std::uint8_t ch = ' ';
                bool edge_r = r == top || r == bottom, edge_c = c == left || c == right;
                // Corners must be tested first, since a corner cell also satisfies both edge tests
                // below.
                if (edge_r && edge_c)
                    ch = r == top ? (c == left ? 0xC9 : 0xBB) : (c == left ? 0xC8 : 0xBC);
                else if (edge_r)
                    ch = 0xCD;
                else if (edge_c)
                    ch = 0xBA;
                set(r, c, ch, attr);
            }
    }
    void set(int r, int c, std::uint8_t ch, std::uint8_t attr) {
        cells[r][c][0] = ch;
        cells[r][c][1] = attr;
    }
    void text(int r, int c, const char* s, std::uint8_t attr) {
        for (; *s; ++s, ++c) set(r, c, static_cast<std::uint8_t>(*s), attr);
    }
    void recolour(int r, int c, int n, std::uint8_t attr) {
        for (int i = 0; i < n; ++i) cells[r][c + i][1] = attr;
    }
};

// A cell counts once whether its character, its attribute or both differ, so a pure recolouring
// counts as change too.
int changed_cells(const screen_cells& a, const screen_cells& b) {
    int n = 0;
    for (int r = 0; r < console::rows; ++r)
        for (int c = 0; c < console::cols; ++c)
            if (std::memcmp(a[r][c], b[r][c], 2) != 0) ++n;
    return n;
}

// Glyphs in the output: characters outside escape sequences (UTF-8 lead bytes and ASCII).
int glyphs_sent(const std::string& s) {
    int n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // An escape sequence paints nothing and is skipped whole. After ESC [ the scan runs to the
        // final byte: in ESC[5;22H the digits and semicolon are below 0x40, and H ends it. ESC (
        // and ESC ) take one more byte.
        if (b == 0x1b) {
            ++i;
            if (i < s.size() && s[i] == '[')
                while (++i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) {}
            else if (i < s.size() && (s[i] == '(' || s[i] == ')'))
                ++i;
            continue;
        }
        // UTF-8 continuation bytes (10xxxxxx) are left out, so a three-byte line-drawing character
        // counts as one cell.
        if ((b & 0xC0) != 0x80) ++n;
    }
    return n;
}

// Once false it stays false, and main turns it into the exit status.
bool all_ok = true;

// The view must already hold the `before` picture, because the encoder works from the view;
// `before` itself serves only to count changes. Afterwards the view stands at `after`, which the
// next case may build on.
void measure(const char* what, terminal_view& view, const screen& before, const screen& after, int budget) {
    std::string out;
    encode_options o;
    encode_update(view, after.cells, after.row, after.col, after.cursor, o, out);
    int changed = changed_cells(before.cells, after.cells);
    int sent = glyphs_sent(out);
    // Sending more glyphs than cells changed means an unchanged cell was re-sent. A budget of 0
    // sets no byte limit; otherwise the size must stay below it, so a budget of 1 demands no
    // output at all.
    bool ok = sent <= changed && (budget == 0 || static_cast<int>(out.size()) < budget);
    all_ok = all_ok && ok;
    std::printf("%-36s %6zu bytes  %4d cells changed  %4d cells sent%s\n", what, out.size(), changed, sent,
                ok ? "" : "  <-- over goal");
}

void encoder_figures() {
    screen desk;
    for (auto& r : desk.cells)
        for (auto& c : r) {
            c[0] = 0xB1;
            c[1] = 0x17;
        }
    for (int c = 0; c < 80; ++c) desk.set(0, c, ' ', 0x70);
    desk.text(0, 2, "Korvane Configuration", 0x70);
    desk.box(4, 20, 16, 51, 0x1F);
    const char* items[] = {"General Information", "Paths",   "Archivers", "Miscellaneous",
                           "Modem Information",   "Colours", "Events",    "Message Areas",
                           "File Areas",          "Users",   "Menus"};
    for (int i = 0; i < 11; ++i) desk.text(5 + i, 22, items[i], 0x1E);
    desk.recolour(5, 21, 30, 0x70);  // the bar

    terminal_view view;
    encode_options o;
    std::string first;
    encode_update(view, desk.cells, 0, 0, desk.cursor, o, first);
    std::printf("%-36s %6zu bytes\n", "first paint (whole screen)", first.size());

    screen window = desk;
    window.box(1, 0, 23, 79, 0x1F);
    const char* labels[] = {"System Name", "Sysop Name", "Location", "Phone", "Network Address"};
    for (int i = 0; i < 5; ++i) window.text(3 + i * 2, 3, labels[i], 0x1E);
    measure("open a full-screen window", view, desk, window, 0);

    // The previous case left the view showing the window, so a fresh one is painted with the desk
    // again. That paint goes to `ignore` and is not charged to the menu move.
    view = terminal_view{};
    std::string ignore;
    encode_update(view, desk.cells, 0, 0, desk.cursor, o, ignore);
    screen menu_bar = desk;
    // Two bars of 30 cells change colour, 60 cells in all, so fewer than 40 bytes remain for
    // positioning and colours if each is re-sent.
    menu_bar.recolour(5, 21, 30, 0x1F);
    menu_bar.recolour(6, 21, 30, 0x70);
    measure("move a menu bar by one line", view, desk, menu_bar, 100);

    screen field = window;
    for (int c = 20; c < 60; ++c) field.set(3, c, ' ', 0x70);
    field.text(3, 20, "Korv", 0x70);
    // The cursor shape is set before the unmeasured paint, so the typing case pays only for one
    // new cell and the cursor's step from column 24 to 25.
    field.cursor = {0, 15, false};
    field.row = 3;
    field.col = 24;
    view = terminal_view{};
    encode_update(view, field.cells, field.row, field.col, field.cursor, o, ignore);
    screen typed = field;
    typed.text(3, 24, "a", 0x70);
    typed.col = 25;
    measure("type one character in a field", view, field, typed, 100);

    screen line = typed;
    // Row 12 was blank in another colour, so even the spaces in the text count as changed cells.
    line.text(12, 3, "A whole line of new text in a window, seventy-four characters long, like so", 0x1E);
    measure("replace one line of text (74 cells)", view, typed, line, 100);

    measure("nothing changed", view, line, line, 1);
}

// A child on a fresh pseudo-terminal runs the toolkit's key wait (clock on)
// until a key comes; the CPU it used is reported through a pipe.
void idle_figures(int seconds) {
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        std::perror("openpty");
        all_ok = false;
        return;
    }
    int report[2];
    if (pipe(report) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        // The child needs a new session first: only a session leader without a controlling
        // terminal can take the slave as its own.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(report[0]);
        std::string reason;
        auto term = terminal_console::open(reason);
        if (!term) _exit(2);
        set_console(term.get());
        // Usage is sampled after the terminal is open, keeping process start and terminal set-up
        // out of the idle figure.
        rusage start{};
        getrusage(RUSAGE_SELF, &start);
        auto t0 = std::chrono::steady_clock::now();
        key_wait(1, 0x0032, 0x1F);
        auto t1 = std::chrono::steady_clock::now();
        rusage end{};
        getrusage(RUSAGE_SELF, &end);
        auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
        double cpu = (us(end.ru_utime) - us(start.ru_utime)) + (us(end.ru_stime) - us(start.ru_stime));
        double wall = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count());
        double figures[2] = {cpu, wall};
        if (write(report[1], figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) _exit(3);
        // _exit runs no destructors, so the console has to be destroyed explicitly.
        term.reset();
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early gives end of file on the pipe
    // instead of blocking the read below forever.
    close(report[1]);
    // Drain the terminal meanwhile, and count what the idle screen costs.
    std::size_t bytes = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Waits up to `ms` for the first output, then takes whatever else is ready without waiting.
    // Unread output could fill the terminal's buffer and stall the child.
    auto drain = [&](int ms) {
        pollfd pf{master, POLLIN, 0};
        while (poll(&pf, 1, ms) > 0) {
            char buf[8192];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            bytes += static_cast<std::size_t>(n);
            ms = 0;
        }
    };
    // Output of the first half second counts as the first paint. It lies within the requested
    // time, so later bytes cover about 9.5 of 10 seconds.
    for (auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
         std::chrono::steady_clock::now() < settle;)
        drain(50);
    std::size_t startup_bytes = bytes;
    while (std::chrono::steady_clock::now() < until) drain(100);
    // A key press ends the child's wait and makes it report.
    if (write(master, "q", 1) != 1) all_ok = false;
    double figures[2] = {0, 0};
    ssize_t got = read(report[0], figures, sizeof figures);
    for (int i = 0; i < 10; ++i) drain(20);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != static_cast<ssize_t>(sizeof figures)) {
        std::printf("idle key wait: the child failed (status %d)\n", status);
        all_ok = false;
        return;
    }
    // Both figures are microseconds: 50,000 of CPU over 10,000,000 elapsed is exactly 0.5 %, which
    // already misses the goal.
    double pct = figures[1] > 0 ? 100.0 * figures[0] / figures[1] : 0;
    bool ok = pct < 0.5;
    all_ok = all_ok && ok;
    std::printf("idle key wait with the clock, %.1f s: CPU %.3f ms = %.3f %%, %zu bytes sent after the first paint%s\n",
                figures[1] / 1e6, figures[0] / 1e3, pct, bytes - startup_bytes, ok ? "" : "  <-- over goal");
    close(master);
    close(slave);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    // Text that is not a number converts to 0 and so becomes one second.
    if (seconds < 1) seconds = 1;
    std::printf("Screen encoder (UTF-8):\n");
    encoder_figures();
    std::printf("\nTerminal console:\n");
    idle_figures(seconds);
    std::printf("\n%s\n", all_ok ? "all goals met" : "GOALS MISSED");
    return all_ok ? 0 : 1;
}
