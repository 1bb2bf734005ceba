// The console the toolkit draws on: an 80x25 PC text screen of character and
// attribute cells, a keyboard that delivers 16-bit key codes, a tone, a sleep
// and the date and time. The cell buffer here is the truth that save-under
// windows read back; an implementation only shows it (a real terminal) or lets
// a test read it (the in-memory console).
#pragma once

#include <cstdint>

struct console_date_time {
    unsigned year = 1980, month = 1, day = 1;  // four-digit year
    unsigned hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

// A mouse report from the terminal, in 0-based screen cells.
struct mouse_event {
    enum kind_t : std::uint8_t { press, release, wheel_up, wheel_down };
    kind_t kind = press;
    std::uint8_t button = 0;    // press and release: 0 left, 1 middle, 2 right
    std::uint8_t shift = 0;     // shift_bits held with it
    bool double_click = false;  // a second left press on the same cell soon after the first
    int row = 0, col = 0;
};

// The key code that stands for a mouse event (above every PC key code); the
// event itself is the console's last_mouse() once this code has been read.
constexpr std::uint16_t mouse_key_code = 0x200;

// Cursor type as the video service keeps it: first and last scan line, hidden flag.
struct cursor_type_info {
    std::uint8_t first_line = 13;
    std::uint8_t last_line = 15;
    bool hidden = false;
};

class console {
public:
    static constexpr int rows = 25;
    static constexpr int cols = 80;
    static constexpr int cell_height = 16;  // 400 scan lines / 25 rows

    console();
    virtual ~console() = default;

    // ---- cells (row-major; writes run on into the next row and stop at the end of the screen)
    void write_char_str_att(int row, int col, const char* s, int n, std::uint8_t attr);
    void write_n_cell(int row, int col, std::uint8_t ch, std::uint8_t attr, int n);
    void write_n_attr(int row, int col, std::uint8_t attr, int n);
    void write_cell_str(int row, int col, const std::uint8_t* cells, int n);  // ch, attr pairs
    int read_cell_str(int row, int col, std::uint8_t* cells, int n) const;    // returns cells read
    // Scrolls the rectangle up by `lines` (all of it when lines >= height),
    // filling with (ch, attr).
    void scroll_up(int top, int left, int bottom, int right, int lines, std::uint8_t ch, std::uint8_t attr);

    std::uint8_t char_at(int row, int col) const { return cells_[row][col][0]; }
    std::uint8_t attr_at(int row, int col) const { return cells_[row][col][1]; }

    // ---- cursor
    void set_cursor_pos(int row, int col);
    int cursor_row() const { return cur_row_; }
    int cursor_col() const { return cur_col_; }
    void set_cursor_type(const cursor_type_info& t) { cur_type_ = t; }
    cursor_type_info cursor_type() const { return cur_type_; }

    // ---- what the implementations provide
    // Makes the view match the cell buffer (the terminal sends what changed).
    virtual void flush() {}
    // Keyboard: a complete key waiting? (does not remove it)
    virtual bool key_available() = 0;
    // Waits for a key and returns its code (0x100 + scan code for extended keys);
    // 0 when the keyboard fails; mouse_key_code for a mouse event.
    virtual std::uint16_t read_key() = 0;
    // The event of the last mouse_key_code read_key returned.
    const mouse_event& last_mouse() const { return last_mouse_; }
    virtual std::uint8_t shift_state() = 0;
    virtual void tone(unsigned frequency_hz, unsigned ms) = 0;
    virtual void sleep_ms(unsigned ms) = 0;
    // Sleeps at most `ms`, returning early as soon as a key arrives.
    virtual void wait_input(unsigned ms) { sleep_ms(ms); }
    virtual console_date_time now() = 0;
    // 0 monochrome, 1 CGA, 2 EGA, 3 VGA (a terminal counts as colour).
    virtual int adapter_kind() { return 3; }
    // Hands the terminal to a child process in its normal mode and takes it back
    // (shell escape); the screen is repainted whole on resume.
    virtual void suspend() {}
    virtual void resume() {}

protected:
    // Implementations may need to know the whole screen must be re-sent.
    std::uint8_t cells_[rows][cols][2];
    int cur_row_ = 0, cur_col_ = 0;
    cursor_type_info cur_type_;
    mouse_event last_mouse_;
};

// The console in use. The editor installs the terminal at start; tests install
// an in-memory console.
console& con();
void set_console(console* c);
bool console_installed();
