// The console on a real terminal: raw /dev/tty, the PC screen shown through
// the screen encoder, keys (and mouse reports, unless KORVANE_MOUSE=0) read
// through the key decoder. The terminal is given
// back exactly as it was found on every way out (normal exit, exit() from
// anywhere, termination signals, crash signals, an uncaught exception), and
// whatever is written to standard error while the screen is up is held back
// and replayed once the terminal is restored.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/screen_encoder.h"

class terminal_console : public console {
public:
    // Takes over the controlling terminal. Returns null and a reason (for a
    // "Fatal Error: " line) when there is no usable terminal; nothing has been
    // changed then. Only one may be open at a time.
    static std::unique_ptr<terminal_console> open(std::string& reason);

    // Whether the process has a terminal to run on (/dev/tty); the reason for
    // a "Fatal Error: " line when not. Nothing is changed.
    static bool terminal_present(std::string& reason);
    // One key from the terminal without echo, its modes put back at once (the
    // start-up questions, before the screen is up); -1 when there is none.
    static int read_answer_key();

    ~terminal_console() override;
    terminal_console(const terminal_console&) = delete;
    terminal_console& operator=(const terminal_console&) = delete;

    void flush() override;
    bool key_available() override;
    std::uint16_t read_key() override;
    std::uint8_t shift_state() override;
    void tone(unsigned frequency_hz, unsigned ms) override;
    void sleep_ms(unsigned ms) override;
    void wait_input(unsigned ms) override;
    console_date_time now() override;
    int adapter_kind() override { return 3; }
    void suspend() override;
    void resume() override;

    // Gives the terminal back now (also done by the destructor and at exit).
    void restore();

    // SIGTERM, SIGHUP, SIGINT and SIGQUIT set this flag. The console notices it
    // in its waits, calls the quit hook (if one is set) and then leaves through
    // exit(1), so atexit handlers run and the terminal is restored.
    static bool quit_requested();
    static void set_quit_hook(void (*hook)(int signal_number));

    // Terminal size as last read (the screen needs at least 80x25).
    int terminal_rows() const { return term_rows_; }
    int terminal_cols() const { return term_cols_; }

private:
    terminal_console() = default;
    bool take_over(std::string& reason);
    void enter_screen();
    void leave_screen();
    void drop_release_in_flight();
    void service_signals(bool may_quit = true);
    void draw();
    void read_input(int timeout_ms);
    void pump_keys();
    void read_size();
    void write_all(const std::string& bytes);
    std::uint64_t clock_ms() const;

    int fd_ = -1;
    bool linux_console_ = false;
    int term_rows_ = 0, term_cols_ = 0;
    bool too_small_shown_ = false;  // the size notice is up, for the size in shown_rows_/cols_
    int shown_rows_ = 0, shown_cols_ = 0;
    bool quitting_ = false;
    std::deque<std::uint16_t> keys_;
    std::deque<mouse_event> mice_;  // one for each mouse_key_code in keys_
    bool button_held_ = false;      // a press was read and its release not yet
    terminal_view view_;
    encode_options options_;
    key_decoder decoder_;
    std::uint64_t last_bell_ms_ = 0;
    bool quiet_ = false;
};
