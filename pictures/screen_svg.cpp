#include "pictures/screen_svg.h"

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"

namespace {

// The text mode's palette, foreground 0-15 (backgrounds use 0-7).
const char* const palette[16] = {"#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa",
                                 "#aa5500", "#aaaaaa", "#555555", "#5555ff", "#55ff55", "#55ffff",
                                 "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

int foreground(std::uint8_t attr) { return attr & 0x0F; }
int background(std::uint8_t attr) { return (attr >> 4) & 0x07; }  // bit 7 blinks; pictures stand still

bool blank(std::uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; }

void append_escaped(std::string& out, const std::string& text) {
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
}

std::string glyph(std::uint8_t ch) {
    if (blank(ch)) return " ";
    char buf[8];
    int n = 0;
    append_utf8(cp437_to_unicode(ch), buf, n);
    return std::string(buf, static_cast<std::size_t>(n));
}

// name="value" with a leading blank.
std::string attribute(const char* name, int value) {
    return std::string(" ") + name + "=\"" + std::to_string(value) + "\"";
}

std::string rect(int x, int y, int width, int height, const char* fill) {
    return "<rect" + attribute("x", x) + attribute("y", y) + attribute("width", width) + attribute("height", height) +
           " fill=\"" + fill + "\"/>\n";
}

void background_runs(const console& c, int row, svg_cell_size cell, std::string& out) {
    for (int col = 0; col < console::cols;) {
        int bg = background(c.attr_at(row, col));
        int end = col + 1;
        while (end < console::cols && background(c.attr_at(row, end)) == bg) ++end;
        if (bg != 0)  // the picture's ground is black
            out += rect(col * cell.width, row * cell.height, (end - col) * cell.width, cell.height, palette[bg]);
        col = end;
    }
}

// Blanks show no colour, so they join the run around them; a run starts and
// ends on a visible character.
void text_runs(const console& c, int row, svg_cell_size cell, std::string& out) {
    int baseline = row * cell.height + cell.height * 4 / 5;
    for (int col = 0; col < console::cols;) {
        if (blank(c.char_at(row, col))) {
            ++col;
            continue;
        }
        int fg = foreground(c.attr_at(row, col));
        int end = col + 1, last = col;
        while (end < console::cols) {
            std::uint8_t ch = c.char_at(row, end);
            if (!blank(ch)) {
                if (foreground(c.attr_at(row, end)) != fg) break;
                last = end;
            }
            ++end;
        }
        std::string text;
        for (int i = col; i <= last; ++i) text += glyph(c.char_at(row, i));
        // One x per glyph keeps every glyph in its cell whatever font the viewer has
        // (not every renderer honours textLength).
        std::string xs;
        for (int i = col; i <= last; ++i) {
            if (i != col) xs += ' ';
            xs += std::to_string(i * cell.width);
        }
        out += "<text x=\"" + xs + "\"" + attribute("y", baseline) + " fill=\"" + palette[fg] + "\">";
        append_escaped(out, text);
        out += "</text>\n";
        col = last + 1;
    }
}

// The size at which the first fonts named advance exactly one cell per glyph
// (DejaVu Sans Mono and Menlo: 1233/2048 em; Liberation Mono nearly), so a
// renderer that takes only the first x of a text still keeps the columns.
std::string font_size(svg_cell_size cell) {
    long hundredths = (cell.width * 2048L * 100 + 1233 / 2) / 1233;
    std::string digits = std::to_string(hundredths % 100);
    return std::to_string(hundredths / 100) + "." + (digits.size() < 2 ? "0" : "") + digits;
}

void cursor(const console& c, svg_cell_size cell, std::string& out) {
    if (c.cursor_type().hidden) return;
    int row = c.cursor_row(), col = c.cursor_col();
    if (row < 0 || row >= console::rows || col < 0 || col >= console::cols) return;
    int bar = cell.height / 8 > 0 ? cell.height / 8 : 1;
    out += rect(col * cell.width, (row + 1) * cell.height - bar - 1, cell.width, bar,
                palette[foreground(c.attr_at(row, col))]);
}

}  // namespace

std::string screen_svg(const console& c, const std::string& title, svg_cell_size cell) {
    int w = console::cols * cell.width, h = console::rows * cell.height;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\"" + attribute("width", w) + attribute("height", h) +
           " viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) + "\"";
    out += " xml:space=\"preserve\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, Liberation Mono, monospace\"";
    out += " font-size=\"" + font_size(cell) + "\">\n";
    out += "<title>";
    append_escaped(out, title);
    out += "</title>\n";
    out += rect(0, 0, w, h, palette[0]);
    for (int row = 0; row < console::rows; ++row) background_runs(c, row, cell, out);
    for (int row = 0; row < console::rows; ++row) text_runs(c, row, cell, out);
    cursor(c, cell, out);
    out += "</svg>\n";
    return out;
}
