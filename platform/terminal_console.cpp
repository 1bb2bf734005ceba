#include "platform/terminal_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <linux/keyboard.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/kd.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "platform/file_io.h"

// Everything a signal handler may need lives here, prepared in advance, so the
// terminal can be given back with async-signal-safe calls alone.
namespace {

volatile sig_atomic_t quit_signal = 0;   // termination signal received
volatile sig_atomic_t size_changed = 0;  // SIGWINCH
volatile sig_atomic_t repaint_all = 0;   // back from a stop
volatile sig_atomic_t on_screen = 0;     // the terminal is in our mode
volatile sig_atomic_t handing_over = 0;  // suspended for a child: Ctrl-C belongs to it
int tty_fd = -1;
int wake_pipe[2] = {-1, -1};
termios saved_mode{}, raw_mode{};
char enter_bytes[128];
std::size_t enter_len = 0;
char leave_bytes[128];
std::size_t leave_len = 0;
int saved_stderr = -1;  // the real standard error while ours is held
int held_stderr = -1;   // where standard error goes meanwhile
bool holding_stderr = false;
terminal_console* open_console = nullptr;
void (*quit_hook)(int) = nullptr;
std::terminate_handler previous_terminate = nullptr;
bool exit_handler_registered = false;

constexpr int quit_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int other_signals[] = {SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE};
struct sigaction old_actions[NSIG];
bool have_old[NSIG];

void write_raw(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void wake() {
    if (wake_pipe[1] >= 0) {
        char c = 1;
        ssize_t w = ::write(wake_pipe[1], &c, 1);
        (void)w;
    }
}

// Standard error back to where it was, and what was held written there.
void release_stderr() {
    if (!holding_stderr) return;
    holding_stderr = false;
    if (saved_stderr >= 0) {
        ::dup2(saved_stderr, 2);
        char buf[4096];
        off_t at = 0;
        for (;;) {
            ssize_t n = ::pread(held_stderr, buf, sizeof buf, at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            write_raw(2, buf, static_cast<std::size_t>(n));
            at += n;
        }
    }
    if (::ftruncate(held_stderr, 0) != 0) { /* nothing more to do */
    }
}

void hold_stderr() {
    if (holding_stderr || held_stderr < 0) return;
    if (::dup2(held_stderr, 2) >= 0) holding_stderr = true;
}

// The terminal as it was found. Async-signal-safe.
void give_back_terminal() {
    if (!on_screen) return;
    on_screen = 0;
    write_raw(tty_fd, leave_bytes, leave_len);
    ::tcsetattr(tty_fd, TCSADRAIN, &saved_mode);
    release_stderr();
}

// Our mode again after a stop. Async-signal-safe.
void take_terminal_again() {
    if (on_screen || tty_fd < 0) return;
    ::tcsetattr(tty_fd, TCSADRAIN, &raw_mode);
    write_raw(tty_fd, enter_bytes, enter_len);
    hold_stderr();
    on_screen = 1;
    repaint_all = 1;
}

void on_quit_signal(int sig) {
    if (handing_over && (sig == SIGINT || sig == SIGQUIT)) return;  // meant for the child
    int saved = errno;
    if (sig == SIGHUP && tty_fd >= 0) {
        // The terminal may be gone: never block on it from now on.
        int fl = ::fcntl(tty_fd, F_GETFL);
        if (fl >= 0) ::fcntl(tty_fd, F_SETFL, fl | O_NONBLOCK);
    }
    if (!quit_signal) quit_signal = sig;
    wake();
    errno = saved;
}

void on_crash_signal(int sig) {
    give_back_terminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // the handler ran with the signal unblocked (SA_NODEFER): the default action now
}

void on_winch(int) {
    int saved = errno;
    size_changed = 1;
    wake();
    errno = saved;
}

void on_tstp(int) {
    int saved = errno;
    bool ours = on_screen;
    give_back_terminal();
    struct sigaction dfl {
    }, mine{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGTSTP, &dfl, &mine);
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &s, nullptr);
    ::raise(SIGTSTP);  // stops here until SIGCONT (at once, when no shell can continue us)
    ::sigaction(SIGTSTP, &mine, nullptr);
    if (ours) take_terminal_again();
    wake();
    errno = saved;
}

void on_cont(int) {
    int saved = errno;
    // Stopped by something other than Ctrl-Z: the shell may have reset the mode.
    if (on_screen && tty_fd >= 0) ::tcsetattr(tty_fd, TCSADRAIN, &raw_mode);
    repaint_all = 1;
    wake();
    errno = saved;
}

void install(int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    if (!have_old[sig]) {
        old_actions[sig] = old;
        have_old[sig] = true;
    }
    // A signal ignored when the program started (nohup, a background job) stays ignored.
    if (old.sa_handler == SIG_IGN && sig != SIGPIPE && sig != SIGTSTP && sig != SIGCONT && sig != SIGWINCH) return;
    // An interrupt or quit the program has taken over itself (the editor ignores
    // them for its whole run) stays the program's.
    if ((sig == SIGINT || sig == SIGQUIT) && old.sa_handler != SIG_DFL) return;
    ::sigaction(sig, &sa, nullptr);
}

void install_handlers() {
    for (int s : quit_signals) install(s, on_quit_signal, 0);
    for (int s : crash_signals) install(s, on_crash_signal, SA_NODEFER | SA_RESETHAND);
    install(SIGWINCH, on_winch, SA_RESTART);
    install(SIGTSTP, on_tstp, SA_RESTART);
    install(SIGCONT, on_cont, SA_RESTART);
    // Standard error may be a pipe whose reader went away: that must not kill us with the screen up.
    install(SIGPIPE, SIG_IGN, 0);
}

void remove_handlers() {
    auto put_back = [](int s) {
        if (have_old[s]) {
            ::sigaction(s, &old_actions[s], nullptr);
            have_old[s] = false;
        }
    };
    for (int s : quit_signals) put_back(s);
    for (int s : crash_signals) put_back(s);
    for (int s : other_signals) put_back(s);
}

void restore_at_exit() {
    if (open_console) open_console->restore();
}

void restore_on_terminate() {
    std::terminate_handler next = previous_terminate;
    if (open_console) open_console->restore();
    if (next) next();  // the runtime's own report, now that standard error is back
    std::abort();
}

#if defined(__SANITIZE_ADDRESS__)
void restore_on_sanitizer_death() { give_back_terminal(); }
#endif

std::uint64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

bool locale_is_utf8() {
    // Read the user's character set without changing the program's locale.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string keep = current ? current : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "")) {
        const char* cs = nl_langinfo(CODESET);
        utf8 = cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
    }
    std::setlocale(LC_CTYPE, keep.c_str());
    return utf8;
}

int open_held_stderr_file() {
    int fd = ::memfd_create("held-stderr", MFD_CLOEXEC);
    if (fd >= 0) return fd;
    const char* dir = std::getenv("TMPDIR");
    fd = ::open(dir && *dir ? dir : "/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    return fd;
}

void copy_bytes(char* dst, std::size_t cap, std::size_t& len, const std::string& src) {
    len = src.size() < cap ? src.size() : cap;
    std::memcpy(dst, src.data(), len);
}

}  // namespace

bool terminal_console::terminal_present(std::string& reason) {
    io_fd fd(host_io().open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        reason = std::string("No terminal to run on (/dev/tty: ") + std::strerror(errno) + ").";
        return false;
    }
    if (::isatty(fd.get()) == 1) return true;
    reason = "No terminal to run on (/dev/tty is not a terminal).";
    return false;
}

int terminal_console::read_answer_key() {
    io_fd fd(host_io().open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fd) return -1;
    termios saved{};
    bool have_modes = ::tcgetattr(fd.get(), &saved) == 0;
    if (have_modes) {
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(fd.get(), TCSANOW, &raw);
    }
    unsigned char c = 0;
    ssize_t n;
    do n = host_io().read(fd.get(), &c, 1);
    while (n < 0 && errno == EINTR);
    if (have_modes) ::tcsetattr(fd.get(), TCSANOW, &saved);
    return n == 1 ? c : -1;
}

std::unique_ptr<terminal_console> terminal_console::open(std::string& reason) {
    if (open_console) {
        reason = "the terminal is already in use";
        return nullptr;
    }
    const char* term = std::getenv("TERM");
    if (term && std::strcmp(term, "dumb") == 0) {
        reason = "the terminal type \"dumb\" cannot show a full screen";
        return nullptr;
    }
    std::unique_ptr<terminal_console> c(new terminal_console());
    c->linux_console_ = term && std::strcmp(term, "linux") == 0;
    if (!c->take_over(reason)) return nullptr;
    return c;
}

bool terminal_console::take_over(std::string& reason) {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::string("no terminal to show the screen on (/dev/tty: ") + std::strerror(errno) + ")";
        return false;
    }
    termios mode{};
    if (!::isatty(fd) || ::tcgetattr(fd, &mode) != 0) {
        reason = std::string("no terminal to show the screen on (") + std::strerror(errno) + ")";
        ::close(fd);
        return false;
    }
    if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        reason = std::string("cannot prepare the terminal (") + std::strerror(errno) + ")";
        ::close(fd);
        return false;
    }
    fd_ = tty_fd = fd;
    saved_mode = mode;
    raw_mode = mode;
    raw_mode.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw_mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw_mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    // Signals stay on for Ctrl-Z only: Ctrl-C and Ctrl-\ are keys of the editor.
    raw_mode.c_lflag |= ISIG;
    raw_mode.c_cc[VINTR] = _POSIX_VDISABLE;
    raw_mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw_mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw_mode.c_cflag |= CS8;
    raw_mode.c_cc[VMIN] = 1;
    raw_mode.c_cc[VTIME] = 0;

    options_.utf8 = locale_is_utf8();
    options_.linux_console = linux_console_;
    options_.mouse =
        mouse_reports_from_env(std::getenv("KORVANE_MOUSE"), std::getenv("STY"), std::getenv("TMUX"), linux_console_);
    key_decoder_options ko;
    ko.esc_delay_ms = escape_delay_from_env(std::getenv("KORVANE_ESCDELAY"), std::getenv("SSH_CONNECTION"));
    ko.erase_byte = mode.c_cc[VERASE];
    ko.utf8 = options_.utf8;
    if (!ko.utf8) ko.eight_bit_chars = eight_bit_chars_of_locale();
    decoder_.set_options(ko);
    const char* q = std::getenv("KORVANE_QUIET");
    quiet_ = q && std::strcmp(q, "1") == 0;

    copy_bytes(enter_bytes, sizeof enter_bytes, enter_len, terminal_enter_bytes(options_));
    copy_bytes(leave_bytes, sizeof leave_bytes, leave_len, terminal_leave_bytes(options_));

    // Standard error is held only when it would land on the screen.
    if (::isatty(2)) {
        held_stderr = open_held_stderr_file();
        if (held_stderr >= 0) saved_stderr = ::fcntl(2, F_DUPFD_CLOEXEC, 10);
        if (saved_stderr < 0 && held_stderr >= 0) {
            ::close(held_stderr);
            held_stderr = -1;
        }
    }

    open_console = this;
    install_handlers();
    if (!exit_handler_registered) {
        std::atexit(restore_at_exit);
        exit_handler_registered = true;
    }
    previous_terminate = std::set_terminate(restore_on_terminate);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(restore_on_sanitizer_death);
#endif
    read_size();
    enter_screen();
    return true;
}

terminal_console::~terminal_console() { restore(); }

void terminal_console::enter_screen() {
    if (on_screen || fd_ < 0) return;
    ::tcsetattr(fd_, TCSADRAIN, &raw_mode);
    write_all(std::string(enter_bytes, enter_len));
    hold_stderr();
    on_screen = 1;
    view_.invalidate();
    too_small_shown_ = false;
}

void terminal_console::leave_screen() {
    if (!on_screen) return;
    if (button_held_) drop_release_in_flight();
    give_back_terminal();
}

// A click that hands the terminal over (the shell escape, the exit) is acted on
// at its press. Its release, sent before the reports were switched off, would
// be echoed and read by the shell as typed text: with the reports off and the
// terminal still raw, wait a moment for it and drop it.
void terminal_console::drop_release_in_flight() {
    button_held_ = false;
    if (quit_signal == SIGHUP) return;
    write_all(terminal_mouse_off_bytes());
    ::tcdrain(fd_);
    pollfd pf{fd_, POLLIN, 0};
    ::poll(&pf, 1, 100);
    ::tcflush(fd_, TCIFLUSH);
}

void terminal_console::restore() {
    if (fd_ < 0) return;
    leave_screen();
    remove_handlers();
    if (previous_terminate) {
        std::set_terminate(previous_terminate);
        previous_terminate = nullptr;
    }
    if (saved_stderr >= 0) ::close(saved_stderr);
    if (held_stderr >= 0) ::close(held_stderr);
    saved_stderr = held_stderr = -1;
    for (int& p : wake_pipe)
        if (p >= 0) {
            ::close(p);
            p = -1;
        }
    ::close(fd_);
    fd_ = tty_fd = -1;
    open_console = nullptr;
}

bool terminal_console::quit_requested() { return quit_signal != 0; }
void terminal_console::set_quit_hook(void (*hook)(int)) { quit_hook = hook; }

std::uint64_t terminal_console::clock_ms() const { return monotonic_ms(); }

void terminal_console::write_all(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0 && fd_ >= 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            if (quit_signal == SIGHUP) return;  // a terminal that hung up gets nothing more
            pollfd pf{fd_, POLLOUT, 0};
            if (::poll(&pf, 1, 1000) <= 0) return;
            continue;
        }
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void terminal_console::read_size() {
    winsize ws{};
    if (fd_ >= 0 && ::ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        term_rows_ = ws.ws_row;
        term_cols_ = ws.ws_col;
    } else {
        term_rows_ = rows;  // size unknown: take it as fitting
        term_cols_ = cols;
    }
}

void terminal_console::service_signals(bool may_quit) {
    if (may_quit && quit_signal && !quitting_) {
        quitting_ = true;
        int sig = quit_signal;
        if (quit_hook) quit_hook(sig);
        restore();
        std::exit(1);
    }
    if (size_changed) {
        size_changed = 0;
        read_size();
        view_.invalidate();
        too_small_shown_ = false;
        if (on_screen) draw();
    }
    if (repaint_all) {
        repaint_all = 0;
        read_size();
        view_.invalidate();
        too_small_shown_ = false;
        if (on_screen) draw();
    }
}

void terminal_console::draw() {
    if (fd_ < 0 || !on_screen) return;
    std::string out;
    if (term_rows_ < rows || term_cols_ < cols) {
        if (too_small_shown_ && shown_rows_ == term_rows_ && shown_cols_ == term_cols_) return;
        // Too small for the screen: say so, keep taking keys, repaint once it fits.
        const std::string lines[] = {
            "The screen needs a terminal of at least 80 x 25.",
            "This one is " + std::to_string(term_cols_) + " x " + std::to_string(term_rows_) + ": please enlarge it.",
        };
        out += "\x1b[0m\x1b(B\x1b[?25l\x1b[H\x1b[2J";
        for (int i = 0; i < 2 && i < term_rows_; ++i) {
            out += "\x1b[" + std::to_string(i + 1) + "H";
            out += lines[i].substr(0, static_cast<std::size_t>(term_cols_));
        }
        view_.invalidate();
        too_small_shown_ = true;
        shown_rows_ = term_rows_;
        shown_cols_ = term_cols_;
    } else {
        too_small_shown_ = false;
        encode_update(view_, cells_, cur_row_, cur_col_, cur_type_, options_, out);
    }
    if (!out.empty()) write_all(out);
}

void terminal_console::flush() {
    if (fd_ < 0) return;
    // Only a wait leaves on a termination signal: a flush may sit between two writes of a save.
    service_signals(false);
    draw();
}

void terminal_console::read_input(int timeout_ms) {
    if (fd_ < 0) return;
    pollfd pf[2] = {{fd_, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int r = ::poll(pf, 2, timeout_ms);
    if (r <= 0) return;
    if (pf[1].revents & POLLIN) {
        char drain[64];
        while (::read(wake_pipe[0], drain, sizeof drain) > 0) {}
    }
    if (pf[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[4096];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            decoder_.feed(buf, static_cast<std::size_t>(n), clock_ms());
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The terminal went away: leave as on a hang-up.
            if (!quit_signal) quit_signal = SIGHUP;
        }
    }
}

void terminal_console::pump_keys() {
    std::uint16_t k = 0;
    std::uint64_t now_ms = clock_ms();
    while (decoder_.next(k, now_ms)) {
        // The Linux console sends no modifiers with its keys, but can be asked what is held.
        if (linux_console_ && decoder_.last_shift() == 0) k = key_with_shift(k, shift_state());
        // The driver turns a typed suspend character into a stop, so a Ctrl-Z that
        // reaches us came as a sequence (the kitty keyboard protocol): stop as the
        // driver would have.
        if (k == 26 && (raw_mode.c_lflag & ISIG) && raw_mode.c_cc[VSUSP] == 26) {
            ::raise(SIGTSTP);
            continue;
        }
        if (k == mouse_key_code) {
            const mouse_event& m = decoder_.last_mouse();
            if (m.kind == mouse_event::press) button_held_ = true;
            if (m.kind == mouse_event::release) button_held_ = false;
            // While the size notice is up the screen is not shown: a click or a
            // wheel step would act on what lies hidden under it.
            if (term_rows_ < rows || term_cols_ < cols) continue;
            mice_.push_back(m);
        }
        keys_.push_back(k);
    }
}

bool terminal_console::key_available() {
    if (fd_ < 0) return false;
    service_signals();
    if (keys_.empty()) {
        read_input(0);
        pump_keys();
    }
    return !keys_.empty();
}

std::uint16_t terminal_console::read_key() {
    for (;;) {
        if (fd_ < 0) return 0;
        service_signals();
        pump_keys();
        if (!keys_.empty()) {
            std::uint16_t k = keys_.front();
            keys_.pop_front();
            if (k == mouse_key_code && !mice_.empty()) {
                last_mouse_ = mice_.front();
                mice_.pop_front();
            }
            return k;
        }
        draw();
        read_input(decoder_.wait_ms(clock_ms()));
    }
}

void terminal_console::wait_input(unsigned ms) {
    if (fd_ < 0) return;
    flush();
    const std::uint64_t deadline = clock_ms() + ms;
    for (;;) {
        service_signals();
        pump_keys();
        if (!keys_.empty()) return;
        std::uint64_t now_ms = clock_ms();
        if (now_ms >= deadline) return;
        int t = static_cast<int>(deadline - now_ms);
        int held = decoder_.wait_ms(now_ms);
        if (held >= 0 && held < t) t = held;
        read_input(t);
    }
}

void terminal_console::sleep_ms(unsigned ms) {
    if (fd_ < 0) {
        ::usleep(ms * 1000u);
        return;
    }
    flush();
    // Keys typed meanwhile are read as they come, so their timing stays true.
    const std::uint64_t deadline = clock_ms() + ms;
    for (;;) {
        service_signals();
        std::uint64_t now_ms = clock_ms();
        if (now_ms >= deadline) break;
        read_input(static_cast<int>(deadline - now_ms));
    }
    pump_keys();
}

std::uint8_t terminal_console::shift_state() {
    if (linux_console_ && fd_ >= 0) {
        char arg = 6;  // TIOCLINUX: the keyboard's shift state
        std::uint8_t s = 0;
        if (::ioctl(fd_, TIOCLINUX, &arg) == 0) {
            auto k = static_cast<unsigned char>(arg);
            if (k & (1u << KG_SHIFTL)) s |= shift_bits::left_shift;
            if (k & (1u << KG_SHIFTR)) s |= shift_bits::right_shift;
            if ((k & (1u << KG_SHIFT)) && !(s & (shift_bits::left_shift | shift_bits::right_shift)))
                s |= shift_bits::left_shift;
            if (k & ((1u << KG_CTRL) | (1u << KG_CTRLL) | (1u << KG_CTRLR))) s |= shift_bits::ctrl;
            if (k & (1u << KG_ALT)) s |= shift_bits::alt;
        }
        char leds = 0;
        if (::ioctl(fd_, KDGKBLED, &leds) == 0) {
            if (leds & LED_SCR) s |= shift_bits::scroll_lock;
            if (leds & LED_NUM) s |= shift_bits::num_lock;
            if (leds & LED_CAP) s |= shift_bits::caps_lock;
        }
        return s;
    }
    // Elsewhere only the modifiers that came with the last key are known; they
    // count as held for a moment after it.
    if (decoder_.last_key_ms() && clock_ms() - decoder_.last_key_ms() < 500) return decoder_.last_shift();
    return 0;
}

void terminal_console::tone(unsigned, unsigned ms) {
    std::uint64_t t = clock_ms();
    // beep_error's two quick tones ring the bell once.
    if (!quiet_ && fd_ >= 0 && (last_bell_ms_ == 0 || t - last_bell_ms_ >= 150)) {
        write_all("\a");
        last_bell_ms_ = t;
    }
    // A silenced bell costs no time either.
    if (ms && !quiet_) sleep_ms(ms);
}

console_date_time terminal_console::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    console_date_time d;
    d.year = static_cast<unsigned>(local.tm_year + 1900);
    d.month = static_cast<unsigned>(local.tm_mon + 1);
    d.day = static_cast<unsigned>(local.tm_mday);
    d.hours = static_cast<unsigned>(local.tm_hour);
    d.minutes = static_cast<unsigned>(local.tm_min);
    d.seconds = static_cast<unsigned>(local.tm_sec > 59 ? 59 : local.tm_sec);
    d.hundredths = static_cast<unsigned>(ts.tv_nsec / 10000000);
    return d;
}

void terminal_console::suspend() {
    if (fd_ < 0) return;
    flush();
    handing_over = 1;
    leave_screen();
}

void terminal_console::resume() {
    if (fd_ < 0) return;
    handing_over = 0;
    decoder_.clear();
    keys_.clear();
    mice_.clear();
    button_held_ = false;
    enter_screen();
    read_size();
    draw();
}
