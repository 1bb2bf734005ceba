/*
 * Keeps the screen's cell buffer and the pointer to the console in use. The run writers and the
 * reader turn row and column into one linear cell index, which is how a run wraps at column 80; a
 * start off the screen does nothing. These methods change or read the buffer alone and none of
 * them calls flush.
 */
#include "platform/console.h"

#include <cstring>

namespace {
console* current_console = nullptr;

bool inside(int row, int col) { return row >= 0 && row < console::rows && col >= 0 && col < console::cols; }
}  // namespace

// Needs a non-null set_console first; console_installed tells whether that has happened.
console& con() { return *current_console; }
// Stores the pointer without taking ownership, so the console must outlive its use through con().
void set_console(console* c) { current_console = c; }
bool console_installed() { return current_console != nullptr; }

console::console() {
    for (auto& r : cells_)
        for (auto& c : r) {
            c[0] = ' ';
            c[1] = 0x07;
        }
}

void console::write_char_str_att(int row, int col, const char* s, int n, std::uint8_t attr) {
    if (!inside(row, col)) return;
    // Row 24, column 78 gives 1998, so a run of 5 writes cells 1998 and 1999 and stops at 2000.
    int at = row * cols + col;
    for (int i = 0; i < n && at < rows * cols; ++i, ++at) {
        cells_[at / cols][at % cols][0] = static_cast<std::uint8_t>(s[i]);
        cells_[at / cols][at % cols][1] = attr;
    }
}

void console::write_n_cell(int row, int col, std::uint8_t ch, std::uint8_t attr, int n) {
    if (!inside(row, col)) return;
    int at = row * cols + col;
    for (int i = 0; i < n && at < rows * cols; ++i, ++at) {
        cells_[at / cols][at % cols][0] = ch;
        cells_[at / cols][at % cols][1] = attr;
    }
}

void console::write_n_attr(int row, int col, std::uint8_t attr, int n) {
    if (!inside(row, col)) return;
    int at = row * cols + col;
    for (int i = 0; i < n && at < rows * cols; ++i, ++at) cells_[at / cols][at % cols][1] = attr;
}

void console::write_cell_str(int row, int col, const std::uint8_t* cells, int n) {
    if (!inside(row, col)) return;
    int at = row * cols + col;
    for (int i = 0; i < n && at < rows * cols; ++i, ++at) {
        cells_[at / cols][at % cols][0] = cells[2 * i];
        cells_[at / cols][at % cols][1] = cells[2 * i + 1];
    }
}

int console::read_cell_str(int row, int col, std::uint8_t* cells, int n) const {
    if (!inside(row, col)) return 0;
    int at = row * cols + col;
    int i = 0;
    for (; i < n && at < rows * cols; ++i, ++at) {
        cells[2 * i] = cells_[at / cols][at % cols][0];
        cells[2 * i + 1] = cells_[at / cols][at % cols][1];
    }
    // Less than n when the screen ends first; the rest of the caller's buffer is left untouched.
    return i;
}

void console::scroll_up(int top, int left, int bottom, int right, int lines, std::uint8_t ch, std::uint8_t attr) {
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom >= rows) bottom = rows - 1;
    if (right >= cols) right = cols - 1;
    if (top > bottom || left > right || lines <= 0) return;
    int height = bottom - top + 1;
    // Keeps r + lines small, so a huge count cannot overflow.
    if (lines > height) lines = height;
    // Going downwards reads each source row before it is overwritten: for rows 2 to 5 and one
    // line, 3 to 5 move to 2 to 4 and row 5 is filled.
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            if (r + lines <= bottom) {
                cells_[r][c][0] = cells_[r + lines][c][0];
                cells_[r][c][1] = cells_[r + lines][c][1];
            } else {
                cells_[r][c][0] = ch;
                cells_[r][c][1] = attr;
            }
        }
    }
}

// The toolkit may park the cursor off screen (row 25); that position is kept as given.
void console::set_cursor_pos(int row, int col) {
    cur_row_ = row;
    cur_col_ = col;
}
