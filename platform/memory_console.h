// The in-memory console for tests: a scripted key queue, a settable shift
// state, a virtual clock that moves only by the time slept, recorded tones.
// A script that runs dry makes the next blocking wait throw
// `script_exhausted`, so a test never hangs on a missing key.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console.h"

struct script_exhausted : std::runtime_error {
    script_exhausted() : std::runtime_error("key script exhausted") {}
};

class memory_console : public console {
public:
    memory_console();

    // ---- script
    void push_key(std::uint16_t code);
    // Every character of the text as a key (a byte each).
    void push_text(const std::string& text);
    // A mouse event, read as mouse_key_code with the event in last_mouse().
    void push_mouse(const mouse_event& e);
    // A left press on a cell (row, col 0-based; the release a terminal sends
    // after it is left out); a double click is a second press marked as one.
    void push_click(int row, int col);
    void push_double_click(int row, int col);
    void push_wheel(int row, int col, bool up);
    // The next keys become available only after `ms` of virtual time have passed.
    void push_delay(unsigned ms);
    // The shift state changes when this point of the script is reached.
    void push_shift(std::uint8_t state);
    std::size_t keys_left() const;
    void set_shift_state(std::uint8_t s) { shift_ = s; }
    // Virtual time the console may idle with an empty script before it gives up.
    void set_starve_limit_ms(std::uint64_t ms) { starve_limit_ms_ = ms; }

    // ---- clock
    void set_time(const console_date_time& t);  // wall clock at virtual time 0 ... now
    std::uint64_t elapsed_ms() const { return elapsed_ms_; }

    // ---- reading the screen
    // Row text as printable characters (CP437 bytes kept as they are).
    std::string row_text(int row) const;
    // Columns [col, col + n) of a row.
    std::string text_at(int row, int col, int n) const;
    // The whole screen, one line per row.
    std::string screen_text() const;
    bool cursor_hidden() const { return cur_type_.hidden; }

    // ---- what was sounded
    struct tone_rec {
        unsigned frequency_hz, ms;
    };
    std::vector<tone_rec> tones;
    // beep_error sounds two tones; this counts them as one refusal each pair.
    std::size_t error_beeps() const;
    void clear_tones() { tones.clear(); }
    int suspends = 0, resumes = 0;

    // ---- console
    bool key_available() override;
    std::uint16_t read_key() override;
    std::uint8_t shift_state() override;
    void tone(unsigned frequency_hz, unsigned ms) override;
    void sleep_ms(unsigned ms) override;
    void wait_input(unsigned ms) override;
    console_date_time now() override;
    int adapter_kind() override { return adapter; }
    void suspend() override { ++suspends; }
    void resume() override { ++resumes; }

    int adapter = 3;

private:
    struct step {
        enum kind_t { key, delay, shift } kind;
        std::uint32_t value;
        mouse_event mouse{};  // for key mouse_key_code
    };
    void advance(unsigned ms);
    void settle();  // applies delays already served and shift changes at the head
    std::deque<step> script_;
    std::uint64_t elapsed_ms_ = 0;
    std::uint64_t ready_at_ms_ = 0;  // the head key is not available before this
    std::uint64_t starved_ms_ = 0;
    std::uint64_t starve_limit_ms_ = 24ull * 3600 * 1000;
    std::uint8_t shift_ = 0;
    console_date_time base_;
};
