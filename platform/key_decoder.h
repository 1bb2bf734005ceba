// Turns the bytes a terminal sends into the PC's 16-bit key codes: a character
// 1-255, or 0x100 + the scan code the PC keyboard gives for the key. Pure: bytes
// and a millisecond clock in, keys out, so every terminal's dialect can be
// checked without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

struct key_decoder_options {
    unsigned esc_delay_ms = 50;      // a lone Esc becomes a key after this long
    std::uint8_t erase_byte = 0x7F;  // the terminal's erase character (termios VERASE)
    bool utf8 = true;                // bytes >= 0x80 are UTF-8 text; otherwise see eight_bit_chars
    // Without UTF-8: the code point of each byte 0x80-0xFF in the terminal's
    // 8-bit character set (0 for a byte that is none). Empty: such bytes are
    // 8-bit meta (the high bit is Alt).
    std::u32string eight_bit_chars;
    unsigned double_click_ms = 400;  // a second left press on the same cell within this is a double click
};

// The lone-Esc delay: KORVANE_ESCDELAY (milliseconds) when set and valid, else
// 100 over ssh (SSH_CONNECTION set), else 50. Arguments may be null.
unsigned escape_delay_from_env(const char* escdelay, const char* ssh_connection);

// The key of a typed character the PC set lacks (or an 8-bit byte that is no
// character): a code no routine takes, so it is refused, with the beep, where
// it is typed.
constexpr std::uint16_t untypable_key_code = 0;

// The code points of the bytes 0x80-0xFF in the locale's character set when
// it is an 8-bit one (ISO 8859-1, KOI8 ...): what `eight_bit_chars` wants.
// Empty for UTF-8 and for a set without characters there (C, POSIX).
std::u32string eight_bit_chars_of_locale();

// Whether to ask the terminal for mouse reports, from the environment:
// KORVANE_MOUSE "0" never, "1" always; otherwise not under GNU screen (STY
// set outside tmux), which holds back a lone Esc once reports are on, and not
// on the Linux console (its mouse is gpm's); else on. Arguments may be null.
bool mouse_reports_from_env(const char* korvane_mouse, const char* sty, const char* tmux, bool linux_console);

// Shift-state bits as the PC keyboard status reports them.
namespace shift_bits {
constexpr std::uint8_t right_shift = 0x01, left_shift = 0x02, ctrl = 0x04, alt = 0x08;
constexpr std::uint8_t scroll_lock = 0x10, num_lock = 0x20, caps_lock = 0x40, insert = 0x80;
}  // namespace shift_bits

// The code of a key pressed with modifiers (shift_bits) when the terminal only
// sent the plain key (the Linux console): Up with Ctrl gives Ctrl-Up, and so on.
std::uint16_t key_with_shift(std::uint16_t key, std::uint8_t shift);

class key_decoder {
public:
    key_decoder() = default;
    explicit key_decoder(const key_decoder_options& options) : options_(options) {}
    void set_options(const key_decoder_options& options) { options_ = options; }
    const key_decoder_options& options() const { return options_; }

    // Bytes as they were read, at the time they arrived.
    void feed(const void* bytes, std::size_t n, std::uint64_t now_ms);
    // The next complete key, if there is one by now. A mouse report (SGR
    // `CSI < b;x;y M/m`, or the old `CSI M` with three bytes) gives
    // mouse_key_code and its event in last_mouse().
    bool next(std::uint16_t& key, std::uint64_t now_ms);
    const mouse_event& last_mouse() const { return last_mouse_; }
    // Milliseconds until held bytes must be decided by the timeout, 0 when they
    // can be decided now, -1 when nothing is held.
    int wait_ms(std::uint64_t now_ms) const;
    bool holding() const { return !buf_.empty(); }
    void clear() { buf_.clear(); }

    // Modifiers (shift_bits) the terminal reported with the last key, and when.
    std::uint8_t last_shift() const { return last_shift_; }
    std::uint64_t last_key_ms() const { return last_key_ms_; }

private:
    enum class parse { key, skip, incomplete };
    // held_ms: how long the bytes have waited since the last arrival.
    parse decode(std::string_view s, std::size_t& used, std::uint16_t& key, std::uint8_t& mods, mouse_event& mouse,
                 std::uint64_t held_ms) const;
    parse decode_escape(std::string_view s, std::size_t& used, std::uint16_t& key, std::uint8_t& mods,
                        mouse_event& mouse, std::uint64_t held_ms) const;
    void mark_double_click(mouse_event& m, std::uint64_t now_ms);
    parse decode_high(std::string_view s, std::size_t& used, std::uint16_t& key, std::uint8_t& mods,
                      std::uint64_t held_ms) const;

    key_decoder_options options_;
    std::string buf_;
    std::uint64_t last_feed_ms_ = 0;
    std::uint8_t last_shift_ = 0;
    std::uint64_t last_key_ms_ = 0;
    mouse_event last_mouse_;
    // The last left press, for telling a double click.
    bool have_press_ = false;
    bool press_was_double_ = false;
    std::uint64_t press_ms_ = 0;
    int press_row_ = 0, press_col_ = 0;
};
