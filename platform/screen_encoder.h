// Turns the PC screen into terminal output: given what the terminal shows and
// what it should show, the bytes that change only the cells that differ, with
// as few colour changes and cursor moves as the layout allows. Pure: no
// terminal is touched, so the bytes can be checked on an emulator.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"

using screen_cells = std::uint8_t[console::rows][console::cols][2];

struct encode_options {
    bool utf8 = true;            // glyphs as UTF-8; otherwise DEC line drawing and ASCII
    bool linux_console = false;  // the Linux console's own cursor-shape control
    bool mouse = false;          // ask for SGR mouse reports while the screen is up
    // Updates longer than this are framed as one synchronized update (0: never).
    std::size_t sync_threshold = 1024;
};

// What the terminal shows, as far as it is known.
struct terminal_view {
    std::uint8_t cells[console::rows][console::cols][2] = {};
    bool valid = false;         // false: unknown, the next update clears and repaints all
    int pen = -1;               // PC attribute of the terminal's current colours, -1 unknown
    int row = -1, col = -1;     // the terminal's cursor, -1 unknown
    bool dec_graphics = false;  // G0 holds the DEC special graphics
    int cursor_visible = -1;    // -1 unknown
    int cursor_style = -1;      // 1 underline, 2 block, -1 unknown
    // Forget everything: the next update repaints the terminal whole.
    void invalidate();
};

// Appends to `out` the bytes that bring the terminal from `view` to the wanted
// cells and cursor, and records the result in `view`. Nothing is appended when
// the terminal already shows it all.
void encode_update(terminal_view& view, const screen_cells& wanted, int cursor_row, int cursor_col,
                   const cursor_type_info& cursor, const encode_options& options, std::string& out);

// The controls that set up the full screen (alternate screen, no auto-wrap,
// unambiguous key reporting, mouse reports when asked) and the ones that undo
// them in reverse order.
std::string terminal_enter_bytes(const encode_options& options);
std::string terminal_leave_bytes(const encode_options& options);
// The part of the leave bytes that switches mouse reports off.
std::string terminal_mouse_off_bytes();

// The SGR that sets a PC attribute as the full terminal colour state.
std::string sgr_for_attr(std::uint8_t attr);
