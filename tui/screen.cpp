/*
 * Turns packed positions and 16-bit attributes into row, column and byte arguments for the console
 * behind con(), which does the drawing, input and sound. Texts go through put_text, so
 * scr_put_text, scr_printf and scr_put_centered share its length rule. Apart from the adapter
 * flags, nothing is kept here between calls.
 */
#include "tui/screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/console.h"

std::uint16_t adapter_mono = 0, adapter_cga = 0, adapter_ega = 0, adapter_vga = 0;

namespace {

constexpr int screen_cols = 80;

std::uint8_t low(std::uint16_t attr) { return static_cast<std::uint8_t>(attr & 0xFF); }

}  // namespace

// ---------------------------------------------------------------- cells

void scr_clear(std::uint16_t attr) {
    // Scrolling by the full height leaves nothing of the old contents, which is how this and
    // scr_fill_region clear.
    con().scroll_up(0, 0, console::rows - 1, console::cols - 1, console::rows, ' ', low(attr));
}

void scr_fill_region(pos_t top_left, pos_t bottom_right, std::uint16_t attr) {
    int top = pos_row(top_left), bottom = pos_row(bottom_right);
    con().scroll_up(top, pos_col(top_left), bottom, pos_col(bottom_right), bottom - top + 1, ' ', low(attr));
}

std::uint16_t scr_scroll_up(pos_t top_left, pos_t bottom_right, std::uint16_t attr, std::uint16_t lines) {
    int top = pos_row(top_left), left = pos_col(top_left);
    int bottom = pos_row(bottom_right), right = pos_col(bottom_right);
    // A region of one row or one column is refused as well as an inverted one: nothing moves and 0
    // comes back.
    if (bottom <= top || right <= left) return 0;
    int height = bottom - top + 1;
    // Clamped to the height, so the caller learns how many lines really moved: 9 asked of a 5-row
    // region gives 5.
    int n = lines > height ? height : lines;
    con().scroll_up(top, left, bottom, right, n, ' ', low(attr));
    return static_cast<std::uint16_t>(n);
}

std::uint16_t scr_put_cells(std::uint8_t ch, std::uint16_t attr, pos_t pos, std::uint16_t count) {
    con().write_n_cell(pos_row(pos), pos_col(pos), ch, low(attr), count);
    return count;
}

std::uint16_t scr_put_attrs(pos_t pos, std::uint16_t count, std::uint16_t attr) {
    con().write_n_attr(pos_row(pos), pos_col(pos), low(attr), count);
    return count;
}

namespace {
std::uint16_t put_text(pos_t pos, std::uint16_t maxlen, std::uint16_t attr, const char* s) {
    std::size_t n = std::strlen(s);
    // A maxlen of 0 means no limit, not an empty text.
    if (maxlen != 0 && n > maxlen) n = maxlen;
    con().write_char_str_att(pos_row(pos), pos_col(pos), s, static_cast<int>(n), low(attr));
    return static_cast<std::uint16_t>(n);
}
}  // namespace

void scr_put_text(pos_t pos, std::uint16_t maxlen, std::uint16_t attr, const char* s) {
    put_text(pos, maxlen, attr, s);
}

std::uint16_t scr_put_text_cursor(pos_t pos, std::uint16_t maxlen, std::uint16_t attr, const char* s) {
    std::uint16_t n = put_text(pos, maxlen, attr, s);
    cursor_set_offset(pos, n);
    return n;
}

std::uint16_t scr_printf(pos_t pos, std::uint16_t maxlen, std::uint16_t attr, const char* fmt, ...) {
    char buf[200];
    va_list ap;
    va_start(ap, fmt);
    // Text past 199 characters is cut by the buffer before maxlen applies.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return put_text(pos, maxlen, attr, buf);
}

int scr_put_centered(pos_t pos, std::uint16_t width, std::uint16_t attr, const char* s) {
    if (width > screen_cols) return -1;
    std::size_t n = std::strlen(s);
    if (n > width) n = width;
    // Both halves round down: width 80 and a 5-character text give 40 - 2, so the text starts 38
    // columns after pos.
    auto start = static_cast<pos_t>(pos + width / 2 - n / 2);
    put_text(start, static_cast<std::uint16_t>(n), attr, s);
    return start;
}

std::uint16_t scr_read_cells(std::uint8_t* cells, pos_t pos, std::uint16_t count) {
    return static_cast<std::uint16_t>(con().read_cell_str(pos_row(pos), pos_col(pos), cells, count));
}

std::uint16_t scr_write_cells(const std::uint8_t* cells, pos_t pos, std::uint16_t count) {
    con().write_cell_str(pos_row(pos), pos_col(pos), cells, count);
    return count;
}

// ---------------------------------------------------------------- cursor

void cursor_set(pos_t pos) { con().set_cursor_pos(pos_row(pos), pos_col(pos)); }

void cursor_set_offset(pos_t pos, std::uint16_t offset) {
    int row = pos_row(pos) + offset / screen_cols;
    int col = pos_col(pos) + offset % screen_cols;
    // With a start column below 80 the sum stays under 160, so one carry is enough: column 70 with
    // offset 95 gives 85, which becomes column 5 two rows down.
    if (col >= screen_cols) {
        col -= screen_cols;
        ++row;
    }
    con().set_cursor_pos(row, col);
}

pos_t cursor_get() { return make_pos(con().cursor_row(), con().cursor_col()); }

std::uint16_t cursor_get_type(std::uint16_t* attr) {
    cursor_type_info t = con().cursor_type();
    // 0xFFFF is the one value cursor_set_type reads as hidden, so a saved pair can be handed back
    // to it unchanged.
    if (attr) *attr = t.hidden ? 0xFFFF : 0;
    return static_cast<std::uint16_t>((t.first_line << 8) | t.last_line);
}

void cursor_set_type(std::uint16_t lines, std::uint16_t attr) {
    cursor_type_info t;
    t.first_line = static_cast<std::uint8_t>(lines >> 8);
    t.last_line = static_cast<std::uint8_t>(lines & 0xFF);
    t.hidden = attr == 0xFFFF;
    con().set_cursor_type(t);
}

void cursor_shape(std::uint16_t kind) {
    const int h = console::cell_height;
    // Starts from the current type so that kind 0 hides the cursor but keeps its scan lines, and
    // an unknown kind just makes it visible.
    cursor_type_info t = con().cursor_type();
    t.hidden = false;
    switch (kind) {
    case 0: t.hidden = true; break;
    case 1:
        t.first_line = h - 3;
        t.last_line = h - 1;
        break;
    case 2:
        t.first_line = 0;
        t.last_line = (h - 1) >> 1;
        break;
    case 3:
        t.first_line = (h - 1) >> 1;
        t.last_line = h - 1;
        break;
    case 4:
        t.first_line = 0;
        t.last_line = h - 1;
        break;
    default: break;
    }
    con().set_cursor_type(t);
}

// ---------------------------------------------------------------- adapter, tones, time

void adapter_detect() {
    // Sets the matching flag and never clears one; an unknown kind leaves all four as they were.
    switch (con().adapter_kind()) {
    case 0: adapter_mono = 1; break;
    case 1: adapter_cga = 1; break;
    case 2: adapter_ega = 1; break;
    case 3: adapter_vga = 1; break;
    default: break;
    }
}

// The console gets a quarter of the length: 100 becomes 25.
void beep(std::uint16_t frequency, std::uint16_t length) { con().tone(frequency, length >> 2); }

void beep_error() {
    beep(1047, 100);
    beep(784, 100);
}

void sleep_ms(std::uint32_t ms) { con().sleep_ms(ms); }

// ---------------------------------------------------------------- keys

// The console delivers extended keys (prefix 0 or 0xE0) as 0x100 + scan code
// already, and 0 when the keyboard fails.
std::uint16_t key_get() {
    // Flushed before the read, which can block, so that what has been drawn is showing while the
    // user is awaited.
    con().flush();
    return con().read_key();
}

std::uint16_t key_peek() { return con().key_available() ? 1 : 0; }

std::uint8_t key_shift_state() { return con().shift_state(); }
