// kvpictures DIR: runs the editor on the in-memory console over the data
// directory in KORVANE (the demo BBS) and writes the README's pictures of its
// screens into DIR, one SVG file per picture. The clock stands still, so the
// same screens give the same files.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvconf/startup.h"
#include "pictures/screen_svg.h"
#include "platform/file_replace.h"
#include "platform/memory_console.h"
#include "tui/help.h"
#include "tui/screen.h"

namespace {

// Not a key of any keyboard: the script's "take the picture now".
constexpr std::uint16_t KEY_PICTURE = 0x1F0;

struct picture {
    const char* file;
    const char* title;
};

// In the order the script below reaches them.
const picture pictures[] = {
    {"main-menu.svg", "kvconf2: the main menu"},
    {"message-boards.svg", "kvconf2: the list of message boards"},
    {"message-board-form.svg", "kvconf2: the form of a message board"},
};

memory_console screen;
std::string out_dir;
std::size_t taken = 0;
bool write_failed = false;

std::uint16_t take_picture(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
    if (taken < std::size(pictures)) {
        const picture& p = pictures[taken];
        const replace_result r = replace_file(out_dir + "/" + p.file, screen_svg(screen, p.title));
        if (!r.ok()) {
            std::fprintf(stderr, "kvpictures: cannot write %s\n", r.error.message().c_str());
            write_failed = true;
        }
    }
    ++taken;
    return 0;  // consumed: the key wait goes on
}

void script() {
    const std::vector<std::uint16_t> keys = {
        KEY_PICTURE,               // the main menu
        '4',         KEY_PICTURE,  // Edit message boards: the list
        KEY_ENTER,   KEY_PICTURE,  // the first board's form
        KEY_ESC,     KEY_ESC,      // back to the main menu, nothing changed
        'X',         'Y',          // exit, confirmed
    };
    for (std::uint16_t k : keys) screen.push_key(k);
}

void quiet(const char*) {}
int answer_from_console() { return con().read_key(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: kvpictures DIR   (KORVANE names the data directory to show)\n", stderr);
        return 2;
    }
    out_dir = argv[1];
    console_date_time when;
    when.year = 2026;
    when.month = 3;
    when.day = 14;
    when.hours = 21;
    when.minutes = 30;
    screen.set_time(when);
    set_console(&screen);
    hotkey_set(KEY_PICTURE, take_picture);
    script();

    startup_io io;
    io.write = quiet;
    io.answer_key = answer_from_console;
    char name[] = "kvconf2";
    char* args[] = {name, nullptr};
    int status;
    try {
        status = editor_run(1, args, io);
    } catch (const script_exhausted&) {
        std::fputs("kvpictures: the editor wanted more keys than the script has: its screens changed\n", stderr);
        editor_shutdown();
        return 1;
    }
    help_close();
    if (status != 0 || taken != std::size(pictures) || screen.keys_left() != 0) {
        std::fprintf(stderr, "kvpictures: the editor ended with status %d after %zu of %zu pictures\n", status, taken,
                     std::size(pictures));
        return 1;
    }
    return write_failed ? 1 : 0;
}
