#include "platform/screen_encoder.h"

#include <cstring>

#include "platform/cp437.h"

namespace {

// PC colour numbers have red and blue the other way round from ANSI.
int ansi_colour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void append_number(std::string& out, int n) {
    char buf[12];
    int len = 0;
    do {
        buf[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0) out += buf[--len];
}

// Characters that show no foreground: only the background of their cell is seen.
bool is_blank(std::uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; }

void move_to(std::string& out, terminal_view& v, int row, int col) {
    if (v.row == row && v.col == col) return;
    if (v.row == row && v.col >= 0 && v.col < col) {
        int gap = col - v.col;
        out += "\x1b[";
        if (gap > 1) append_number(out, gap);
        out += 'C';
    } else {
        out += "\x1b[";
        if (row > 0 || col > 0) append_number(out, row + 1);
        if (col > 0) {
            out += ';';
            append_number(out, col + 1);
        }
        out += 'H';
    }
    v.row = row;
    v.col = col;
}

void put_glyph(std::string& out, terminal_view& v, std::uint8_t ch, const encode_options& o) {
    if (o.utf8) {
        char buf[4];
        int n = 0;
        append_utf8(cp437_to_unicode(ch), buf, n);
        out.append(buf, static_cast<std::size_t>(n));
        return;
    }
    bool dec = false;
    char c = cp437_fallback(ch, dec);
    if (dec != v.dec_graphics) {
        out += dec ? "\x1b(0" : "\x1b(B";
        v.dec_graphics = dec;
    }
    out += c;
}

}  // namespace

void terminal_view::invalidate() {
    valid = false;
    pen = -1;
    row = col = -1;
    cursor_visible = -1;
    cursor_style = -1;
}

std::string sgr_for_attr(std::uint8_t attr) {
    std::string s = "\x1b[0;";
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    append_number(s, fg < 8 ? 30 + ansi_colour(fg) : 90 + ansi_colour(fg - 8));
    s += ';';
    append_number(s, 40 + ansi_colour(bg));
    if (attr & 0x80) s += ";5";
    s += 'm';
    return s;
}

void encode_update(terminal_view& view, const screen_cells& wanted, int cursor_row, int cursor_col,
                   const cursor_type_info& cursor, const encode_options& options, std::string& out) {
    std::string body;
    const bool all = !view.valid;
    if (all) {
        // Unknown contents: clear in the terminal's own colours (the area beyond
        // 80x25 stays that way), then send every cell.
        body += "\x1b[0m\x1b(B\x1b[H\x1b[2J";
        view.pen = -1;
        view.dec_graphics = false;
        view.row = view.col = 0;
    }
    for (int r = 0; r < console::rows; ++r) {
        if (!all && std::memcmp(view.cells[r], wanted[r], sizeof wanted[r]) == 0) continue;
        for (int c = 0; c < console::cols; ++c) {
            const std::uint8_t ch = wanted[r][c][0], attr = wanted[r][c][1];
            if (!all && view.cells[r][c][0] == ch && view.cells[r][c][1] == attr) continue;
            move_to(body, view, r, c);
            bool same_look = view.pen >= 0 && is_blank(ch) && ((view.pen ^ attr) & 0x70) == 0;
            if (view.pen != attr && !same_look) {
                body += sgr_for_attr(attr);
                view.pen = attr;
            }
            put_glyph(body, view, ch, options);
            view.cells[r][c][0] = ch;
            view.cells[r][c][1] = attr;
            // Auto-wrap is off: after the last column the cursor stays put, but
            // terminals differ in how they count it, so it is taken as unknown.
            if (++view.col >= console::cols) view.row = view.col = -1;
        }
    }
    view.valid = true;

    const bool on_screen =
        cursor_row >= 0 && cursor_row < console::rows && cursor_col >= 0 && cursor_col < console::cols;
    const int visible = (!cursor.hidden && on_screen) ? 1 : 0;
    if (visible) {
        // A thin line at the bottom of the cell is an underline; anything taller a block.
        int span = cursor.last_line - cursor.first_line + 1;
        int style = (span <= 3 && cursor.first_line >= console::cell_height / 2) ? 1 : 2;
        if (style != view.cursor_style) {
            if (options.linux_console)
                body += style == 1 ? "\x1b[?2c" : "\x1b[?6c";
            else
                body += style == 1 ? "\x1b[4 q" : "\x1b[2 q";
            view.cursor_style = style;
        }
        move_to(body, view, cursor_row, cursor_col);
    }
    if (visible != view.cursor_visible) {
        body += visible ? "\x1b[?25h" : "\x1b[?25l";
        view.cursor_visible = visible;
    }
    if (body.empty()) return;
    if (options.sync_threshold && body.size() > options.sync_threshold) {
        out += "\x1b[?2026h";
        out += body;
        out += "\x1b[?2026l";
    } else {
        out += body;
    }
}

std::string terminal_enter_bytes(const encode_options& options) {
    if (options.linux_console) return "\x1b[?7l";  // no alternate screen, no key reporting modes
    // Alternate screen, no auto-wrap, Alt sends Esc (remembering the old
    // setting), modifyOtherKeys, kitty "disambiguate", then presses and
    // releases reported in the SGR form (no motion).
    std::string s = "\x1b[?1049h\x1b[?7l\x1b[?1036s\x1b[?1036h\x1b[>4;1m\x1b[>1u";
    if (options.mouse) s += "\x1b[?1000h\x1b[?1006h";
    return s;
}

std::string terminal_mouse_off_bytes() { return "\x1b[?1006l\x1b[?1000l"; }

std::string terminal_leave_bytes(const encode_options& options) {
    if (options.linux_console) return "\x1b[0m\x1b(B\x1b[?0c\x1b[?25h\x1b[?7h\x1b[H\x1b[2J";
    std::string s = options.mouse ? terminal_mouse_off_bytes() : "";
    return s + "\x1b[<u\x1b[>4m\x1b[?1036r\x1b[0m\x1b(B\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";
}
