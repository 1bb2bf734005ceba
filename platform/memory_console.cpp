/*
 * Plays a queued script of keys, delays and shift changes against a virtual clock. The push
 * methods append steps to script_, and settle() and read_key() take them off the front, so queue
 * order is order in time. Time moves forward only in advance(), which blocking reads, tones,
 * sleeps and waits go through, and now() derives the wall clock from it.
 */
#include "platform/memory_console.h"

#include <ctime>

memory_console::memory_console() {
    base_.year = 2026;
    base_.month = 12;
    base_.day = 21;
    base_.hours = 9;
    base_.minutes = 5;
    base_.seconds = 3;
}

void memory_console::push_key(std::uint16_t code) { script_.push_back({step::key, code, {}}); }

void memory_console::push_mouse(const mouse_event& e) { script_.push_back({step::key, mouse_key_code, e}); }

void memory_console::push_click(int row, int col) {
    mouse_event e;
    e.row = row;
    e.col = col;
    push_mouse(e);
}

// Queues two key steps, so a reader needs two reads to take in the whole double click.
void memory_console::push_double_click(int row, int col) {
    push_click(row, col);
    mouse_event e;
    e.row = row;
    e.col = col;
    e.double_click = true;
    push_mouse(e);
}

void memory_console::push_wheel(int row, int col, bool up) {
    mouse_event e;
    e.kind = up ? mouse_event::wheel_up : mouse_event::wheel_down;
    e.row = row;
    e.col = col;
    push_mouse(e);
}

void memory_console::push_text(const std::string& text) {
    // The unsigned loop variable keeps high bytes as codes 128-255; a signed 0xE9 would widen to
    // 0xFFE9.
    for (unsigned char c : text) push_key(c);
}

void memory_console::push_delay(unsigned ms) { script_.push_back({step::delay, ms, {}}); }

void memory_console::push_shift(std::uint8_t state) { script_.push_back({step::shift, state, {}}); }

std::size_t memory_console::keys_left() const {
    std::size_t n = 0;
    for (const step& s : script_)
        if (s.kind == step::key) ++n;
    return n;
}

// Stops at a key, or at a shift change whose time has not come. A delay is popped at once and only
// moves ready_at_ms_; the step behind it does the waiting. With a delay of 120 ahead of a key at
// time 0, read_key() steps to 50, 100 and 150, and returns the key at 150.
void memory_console::settle() {
    while (!script_.empty()) {
        step& s = script_.front();
        if (s.kind == step::delay) {
            ready_at_ms_ = elapsed_ms_ + s.value;
            script_.pop_front();
        } else if (s.kind == step::shift) {
            if (elapsed_ms_ < ready_at_ms_) return;
            shift_ = static_cast<std::uint8_t>(s.value);
            script_.pop_front();
        } else {
            return;
        }
    }
}

// Starved time adds up across calls while the script is empty, and returns to zero once a step is
// ready at the head. Waiting out a scripted delay leaves it unchanged.
void memory_console::advance(unsigned ms) {
    elapsed_ms_ += ms;
    settle();
    bool idle = script_.empty() || elapsed_ms_ < ready_at_ms_;
    if (script_.empty()) {
        starved_ms_ += ms;
        if (starved_ms_ > starve_limit_ms_) throw script_exhausted();
    } else if (!idle) {
        starved_ms_ = 0;
    }
}

bool memory_console::key_available() {
    settle();
    return !script_.empty() && script_.front().kind == step::key && elapsed_ms_ >= ready_at_ms_;
}

std::uint16_t memory_console::read_key() {
    for (;;) {
        if (key_available()) {
            auto code = static_cast<std::uint16_t>(script_.front().value);
            // Copied before the pop, which destroys the step holding the event.
            if (code == mouse_key_code) last_mouse_ = script_.front().mouse;
            script_.pop_front();
            // Starts a delay behind this key from the moment the key is taken, not from the next
            // poll.
            settle();
            return code;
        }
        // A blocking read on an empty script throws at once, without using up the starve limit.
        if (script_.empty()) throw script_exhausted();
        advance(50);
    }
}

std::uint8_t memory_console::shift_state() {
    settle();
    return shift_;
}

void memory_console::tone(unsigned frequency_hz, unsigned ms) {
    tones.push_back({frequency_hz, ms});
    advance(ms);
}

void memory_console::sleep_ms(unsigned ms) { advance(ms); }

void memory_console::wait_input(unsigned ms) {
    if (key_available()) return;
    // The full wait passes even if a key becomes ready partway through.
    advance(ms);
}

void memory_console::set_time(const console_date_time& t) {
    base_ = t;
    elapsed_ms_ = 0;
    // This is a point on the clock just reset, so it must go back too; a delay already started
    // ends here.
    ready_at_ms_ = 0;
}

console_date_time memory_console::now() {
    std::tm tm{};
    tm.tm_year = static_cast<int>(base_.year) - 1900;
    tm.tm_mon = static_cast<int>(base_.month) - 1;
    tm.tm_mday = static_cast<int>(base_.day);
    tm.tm_hour = static_cast<int>(base_.hours);
    tm.tm_min = static_cast<int>(base_.minutes);
    tm.tm_sec = static_cast<int>(base_.seconds);
    // Hundredths join the elapsed time so that they carry: 99 hundredths plus 20 ms is 1010 ms,
    // one second and 1 hundredth.
    std::uint64_t ms = elapsed_ms_ + base_.hundredths * 10ull;
    tm.tm_sec += static_cast<int>(ms / 1000);
    // Carries seconds past 59 into minutes, hours and the date, and reads the fields as UTC so the
    // host's time zone cannot shift them.
    time_t t = timegm(&tm);
    std::tm out{};
    gmtime_r(&t, &out);
    console_date_time r;
    r.year = static_cast<unsigned>(out.tm_year + 1900);
    r.month = static_cast<unsigned>(out.tm_mon + 1);
    r.day = static_cast<unsigned>(out.tm_mday);
    r.hours = static_cast<unsigned>(out.tm_hour);
    r.minutes = static_cast<unsigned>(out.tm_min);
    r.seconds = static_cast<unsigned>(out.tm_sec);
    r.hundredths = static_cast<unsigned>((ms % 1000) / 10);
    return r;
}

std::string memory_console::row_text(int row) const { return text_at(row, 0, cols); }

// Stops at the right edge, so the result can be shorter than n. The row must be on the screen and
// col not negative; neither is checked.
std::string memory_console::text_at(int row, int col, int n) const {
    std::string s;
    for (int i = 0; i < n && col + i < cols; ++i) {
        std::uint8_t c = cells_[row][col + i][0];
        s.push_back(c == 0 ? ' ' : static_cast<char>(c));
    }
    return s;
}

std::string memory_console::screen_text() const {
    std::string s;
    for (int r = 0; r < rows; ++r) {
        s += row_text(r);
        s.push_back('\n');
    }
    return s;
}

std::size_t memory_console::error_beeps() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < tones.size(); ++i)
        if (tones[i].frequency_hz == 1047 && tones[i + 1].frequency_hz == 784) {
            ++n;
            // Steps over the second tone so that each tone belongs to one pair at most.
            ++i;
        }
    return n;
}
