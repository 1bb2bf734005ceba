/*
 * Draws the clock line and runs a saver that blocks until a key or a shift change. Both work from
 * the packed time, in which 13:05:09 is 13 << 12 | 5 << 6 | 9 = 53577, and the saver redraws when
 * that number changes. The saver covers the whole screen with a window, so closing it puts back
 * what was there.
 */
#include "tui/saver_clock.h"

#include <cstring>

#include "platform/console.h"
#include "tui/window.h"

namespace {

struct shift_chars {
    char c[5];
};

shift_chars shift_letters(std::uint8_t s) {
    return {{(s & 0x40) ? 'C' : ' ', (s & 0x20) ? 'N' : ' ', (s & 0x03) ? '\x18' : ' ', (s & 0x04) ? '^' : ' ',
             (s & 0x08) ? 'A' : ' '}};
}

const char saver_message[] = "Screen Saver Mode.  Press any key to return to program....";
const std::uint16_t saver_colors[] = {7, 15, 3, 11, 2, 10, 5, 13, 6, 14};

}  // namespace

std::uint32_t clock_packed_now() {
    console_date_time t = con().now();
    return (t.hours << 12) | (t.minutes << 6) | t.seconds;
}

void draw_clock(pos_t pos, std::uint16_t attr, std::uint32_t packed_time, std::uint8_t shift_state) {
    console_date_time d = con().now();
    shift_chars s = shift_letters(shift_state);
    scr_printf(pos, 30, attr, "[ %02u/%02u/%4u %c%c%c%c%c %2u:%02u:%02u ]", d.month, d.day, d.year, s.c[0], s.c[1],
               s.c[2], s.c[3], s.c[4], static_cast<unsigned>(packed_time >> 12),
               static_cast<unsigned>((packed_time >> 6) & 0x3F), static_cast<unsigned>(packed_time & 0x3F));
}

void draw_clock_shift(pos_t clock_pos, std::uint16_t attr, std::uint8_t shift_state) {
    shift_chars s = shift_letters(shift_state);
    // The letters follow "[ " (2), the date (10) and a space (1), hence 13; a change to the format
    // in draw_clock must change this too.
    scr_printf(static_cast<pos_t>(clock_pos + 13), 0, attr, "%c%c%c%c%c", s.c[0], s.c[1], s.c[2], s.c[3], s.c[4]);
}

void screen_saver() {
    WINDOW* w = win_open(make_pos(0, 0), make_pos(24, 79), 0, 4);
    if (!w) return;
    std::uint8_t shift = key_shift_state();
    cursor_shape(0);
    int start = 13;
    std::size_t color = 0;
    // No time of day packs to this value, so the first pass draws at once.
    std::uint32_t remembered = 0xFFFFFFFF;
    const int len = static_cast<int>(std::strlen(saver_message));
    bool key_ended = false;
    for (;;) {
        std::uint32_t now = clock_packed_now();
        if (now != remembered) {
            remembered = now;
            scr_put_cells(' ', 0, make_pos(12, 0), 80);
            int room = 80 - start;
            std::uint16_t c = saver_colors[color];
            scr_put_text(make_pos(12, start), static_cast<std::uint16_t>(room), c, saver_message);
            // The tail that does not fit wraps to column 0: with the 58-character message at
            // column 30, room is 50 and the last 8 go there.
            if (len > room) scr_put_text(make_pos(12, 0), 0, c, saver_message + room);
            start = start == 0 ? 79 : start - 1;
            color = (color + 1) % (sizeof saver_colors / sizeof saver_colors[0]);
        }
        if (key_peek()) {
            key_ended = true;
            break;
        }
        if (key_shift_state() != shift) break;
        con().flush();
        con().wait_input(50);
    }
    win_close(w);
    // Taken off so that the key that ended the saver does not reach the caller as input.
    if (key_ended) (void)key_get();
}
