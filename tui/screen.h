// Screen and keyboard layer: cells, texts and attributes on the 80x25 screen,
// the cursor, beeps, and the one key wait through which every input routine
// and every screen receives its keys (it also keeps the clock line, runs the
// screen saver and dispatches hot keys). Draws through con().
#pragma once

#include <cstdint>

// Screen position: row in the high byte, column in the low byte, both 0-based.
using pos_t = std::uint16_t;
constexpr pos_t make_pos(int row, int col) { return static_cast<pos_t>(((row & 0xFF) << 8) | (col & 0xFF)); }
constexpr int pos_row(pos_t p) { return p >> 8; }
constexpr int pos_col(pos_t p) { return p & 0xFF; }

// Key codes the toolkit acts on.
enum : std::uint16_t {
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_CTRL_BACKSPACE = 127,
    KEY_SHIFT_TAB = 0x10F,
    KEY_ALT_Q = 0x110,
    KEY_ALT_X = 0x12D,
    KEY_ALT_C = 0x12E,
    KEY_F1 = 0x13B,
    KEY_F5 = 0x13F,
    KEY_F6 = 0x140,
    KEY_HOME = 0x147,
    KEY_UP = 0x148,
    KEY_PGUP = 0x149,
    KEY_LEFT = 0x14B,
    KEY_RIGHT = 0x14D,
    KEY_END = 0x14F,
    KEY_DOWN = 0x150,
    KEY_PGDN = 0x151,
    KEY_INS = 0x152,
    KEY_DEL = 0x153,
    KEY_CTRL_LEFT = 0x173,
    KEY_CTRL_RIGHT = 0x174,
    KEY_CTRL_END = 0x175,
    KEY_CTRL_PGDN = 0x176,
    KEY_CTRL_PGUP = 0x184,
    // Not a PC key: a mouse event a screen has claimed (tui/mouse.h).
    KEY_MOUSE = 0x200,
};

// Adapter flags; only adapter_mono is read (by the shadow painter).
extern std::uint16_t adapter_mono, adapter_cga, adapter_ega, adapter_vga;
// Idle clock-second changes inside one key wait before the screen saver starts.
extern std::uint16_t saver_idle_limit;
// Runs `task` once, at the start of the next key wait, when the screen shows
// all that was drawn before it (work that need not hold up the first screen).
void key_wait_first(void (*task)());

void scr_clear(std::uint16_t attr);
void scr_fill_region(pos_t top_left, pos_t bottom_right, std::uint16_t attr);
std::uint16_t scr_scroll_up(pos_t top_left, pos_t bottom_right, std::uint16_t attr, std::uint16_t lines);
std::uint16_t scr_put_cells(std::uint8_t ch, std::uint16_t attr, pos_t pos, std::uint16_t count);
std::uint16_t scr_put_attrs(pos_t pos, std::uint16_t count, std::uint16_t attr);
void scr_put_text(pos_t pos, std::uint16_t maxlen, std::uint16_t attr, const char* s);
std::uint16_t scr_put_text_cursor(pos_t pos, std::uint16_t maxlen, std::uint16_t attr, const char* s);
std::uint16_t scr_printf(pos_t pos, std::uint16_t maxlen, std::uint16_t attr, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
int scr_put_centered(pos_t pos, std::uint16_t width, std::uint16_t attr, const char* s);
std::uint16_t scr_read_cells(std::uint8_t* cells, pos_t pos, std::uint16_t count);
std::uint16_t scr_write_cells(const std::uint8_t* cells, pos_t pos, std::uint16_t count);

void cursor_set(pos_t pos);
void cursor_set_offset(pos_t pos, std::uint16_t offset);
pos_t cursor_get();
void cursor_shape(std::uint16_t kind);               // 0 hidden, 1 underline, 2 upper half, 3 lower half, 4 block
std::uint16_t cursor_get_type(std::uint16_t* attr);  // first line << 8 | last line; attr 0xFFFF = hidden
void cursor_set_type(std::uint16_t lines, std::uint16_t attr);

void adapter_detect();
void beep(std::uint16_t frequency, std::uint16_t length);
void beep_error();
void sleep_ms(std::uint32_t ms);

std::uint16_t key_get();
std::uint16_t key_peek();
std::uint8_t key_shift_state();
// Defined in key_wait.cpp, above the clock and the screen saver it runs.
std::uint16_t key_wait(std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr);

using hotkey_handler = std::uint16_t (*)(std::uint16_t key, std::uint16_t show_clock, pos_t clockline_pos,
                                         std::uint16_t clockline_attr);
std::uint16_t hotkey_set(std::uint16_t key, hotkey_handler handler);
// Offers a key read outside key_wait to its hotkey handler; true when the handler took it.
bool hotkey_take(std::uint16_t key, std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr);
// Forgets every binding (tests; the program never unbinds).
void hotkey_reset();
