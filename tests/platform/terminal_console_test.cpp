// The terminal console for real: a small program on a pseudo-terminal, keys
// typed into it, its screen read back through an emulator, and the terminal's
// mode compared before and after each way the program can end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vterm_screen.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The probe program on a fresh pseudo-terminal of the given size.
class pty_run {
public:
    // The emulator stays at 25 by 80 whatever size the pseudo-terminal is given, so a test with
    // another size still reads the screen in those bounds.
    explicit pty_run(int rows = 25, int cols = 80, std::vector<std::string> env = {}) : term(25, 80) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        // On failure pid_ stays -1, so started() is false and the destructor has no process to
        // kill.
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
        // Taken before the fork, so it is the mode the terminal had before the program could touch
        // it.
        tcgetattr(slave_, &before);
        pid_ = fork();
        if (pid_ == 0) {
            // A process can take a controlling terminal with TIOCSCTTY only as the leader of a
            // session that has none, so setsid comes first.
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            // If slave_ were already 0, 1 or 2, closing it would shut one of the standard streams
            // just set up.
            if (slave_ > 2) close(slave_);
            close(master_);
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);  // the crash case must not leave a core file
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            // Both could be inherited from the environment the tests run in. They are cleared
            // before env is applied, so a case can still set them.
            unsetenv("KORVANE_ESCDELAY");
            unsetenv("SSH_CONNECTION");
            // putenv keeps the pointer rather than a copy, so the strings must live until execl;
            // env is the constructor's own parameter and does.
            for (auto& e : env) putenv(e.data());
            execl(KV_TERMINAL_PROBE_EXE, KV_TERMINAL_PROBE_EXE, static_cast<char*>(nullptr));
            // Reached just when execl fails. _exit skips the exit handlers and stream buffers the
            // child inherited from the test runner.
            _exit(127);
        }
        // With a non-blocking master, a read in pump cannot hang the test.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~pty_run() {
        // Once wait_exit has reaped the program its pid may belong to another process, so it must
        // not be signalled again.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    // Reads what the program wrote for up to `ms`.
    void pump(int ms) {
        auto until = clock_type::now() + std::chrono::milliseconds(ms);
        for (;;) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - clock_type::now()).count());
            // A negative timeout would make poll wait without limit.
            if (left < 0) left = 0;
            pollfd pf{master_, POLLIN, 0};
            if (poll(&pf, 1, left) > 0) {
                char buf[8192];
                ssize_t n = read(master_, buf, sizeof buf);
                if (n > 0) {
                    std::string chunk(buf, static_cast<std::size_t>(n));
                    out += chunk;
                    term.feed(chunk);
                    // Going round without looking at the clock drains output that is already
                    // waiting, even past the deadline.
                    continue;
                }
            }
            if (left == 0) return;
        }
    }
    // The condition is tested before the first read, so one that already holds returns at once,
    // and again after the deadline to count what the last pump brought.
    bool wait_for(const std::function<bool()>& done, int ms = 5000) {
        auto until = clock_type::now() + std::chrono::milliseconds(ms);
        while (clock_type::now() < until) {
            if (done()) return true;
            pump(20);
        }
        return done();
    }
    bool wait_text(int row, const std::string& text, int ms = 5000) {
        return wait_for([&] { return term.text(row).find(text) != std::string::npos; }, ms);
    }
    void send(const std::string& bytes) {
        // ASSERT_EQ returns from send alone; the calling test goes on after a failed or short
        // write.
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void resize(int rows, int cols) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        // Changing the size makes the kernel send SIGWINCH to the terminal's foreground process
        // group.
        ioctl(master_, TIOCSWINSZ, &ws);
    }
    void signal(int sig) { kill(pid_, sig); }
    // Waits for the program to end; its raw wait status, or -1 on timeout.
    int wait_exit(int ms = 5000) {
        auto until = clock_type::now() + std::chrono::milliseconds(ms);
        int status = 0;
        while (clock_type::now() < until) {
            // WNOHANG keeps the loop free to pump in between; a program blocked on a full terminal
            // buffer could not reach its exit.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // Bytes written just before the exit may still be in the pseudo-terminal, and the
                // callers check them.
                pump(50);
                return status;
            }
            pump(20);
        }
        // exited_ stays false, so the destructor kills the program.
        return -1;
    }
    // Read through the parent's own slave descriptor, which stays open after the program ends and
    // so still shows the mode it left behind.
    termios now() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    bool started() const { return pid_ > 0; }

    termios before{};
    std::string out;
    vterm_screen term;

private:
    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
};

void expect_same_mode(const termios& a, const termios& b) {
    EXPECT_EQ(a.c_iflag, b.c_iflag);
    EXPECT_EQ(a.c_oflag, b.c_oflag);
    EXPECT_EQ(a.c_cflag, b.c_cflag);
    EXPECT_EQ(a.c_lflag, b.c_lflag);
    EXPECT_EQ(std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc), 0);
}

// After the program: normal screen, cursor shown, key modes off, mode as before.
void expect_given_back(pty_run& p) {
    expect_same_mode(p.before, p.now());
    EXPECT_FALSE(p.term.altscreen);
    EXPECT_TRUE(p.term.cursor_visible);
    // The last switch to the normal screen is the one made on the way out; earlier ones come from
    // handing the terminal to a child or a stop.
    auto leave = p.out.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos);
    // With a position, rfind searches backwards from it, so the key modes must be turned off
    // before the alternate screen is left. The two checks below work the same way.
    EXPECT_NE(p.out.rfind("\x1b[<u", leave), std::string::npos);
    EXPECT_NE(p.out.rfind("\x1b[>4m", leave), std::string::npos);
    EXPECT_NE(p.out.rfind("\x1b[?7h", leave), std::string::npos);
    EXPECT_EQ(p.term.mouse, VTERM_PROP_MOUSE_NONE);
}

bool screen_up(pty_run& p) {
    return p.wait_text(0, "PROBE READY") && p.wait_for([&] { return p.term.altscreen; });
}

TEST(TerminalConsole, ShowsTheScreenReadsKeysAndGivesTheTerminalBack) {
    pty_run p;
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(screen_up(p)) << testing::PrintToString(p.out);
    // The six frame characters the probe writes with attribute 0x4E, which explains the red and
    // yellow expected below.
    EXPECT_EQ(p.term.text(2, 0, 6), "\u2554\u2550\u2557\u2191\u2591\u2588");
    EXPECT_EQ(p.term.fg(0, 1), 15);  // bright white on blue
    EXPECT_EQ(p.term.bg(0, 1), 4);
    EXPECT_EQ(p.term.bg(2, 0), 1);   // red (PC 4)
    EXPECT_EQ(p.term.fg(2, 0), 11);  // yellow (PC 14)
    // Nine letters start at column 70 and the # is a separate write to column 79, the bottom right
    // cell.
    EXPECT_EQ(p.term.text(24, 70, 10), "LAST CELL#");
    EXPECT_EQ(p.term.cursor_row(), 10);
    EXPECT_EQ(p.term.cursor_col(), 5);
    EXPECT_TRUE(p.term.cursor_visible);
    EXPECT_EQ(p.term.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);

    // Several entries reach one code by different routes: ESC x and the kitty form with key 120
    // (x) and modifier 3 (Alt) must both give 0x012D. The UTF-8 accented e must arrive as its PC
    // character, 0x82.
    struct {
        std::string bytes;
        const char* shown;
    } keys[] = {
        {"\x1b[1;5D", "0x0173"},   {"\x1b[6;5~", "0x0176"}, {"\x1bx", "0x012D"},
        {"\x1bOP", "0x013B"},      {"\x7f", "0x0008"},      {"\x08", "0x007F"},
        {"\x1b[120;3u", "0x012D"}, {"\xc3\xa9", "0x0082"},  {"\x1b", "0x001B"},  // a lone Esc, after its delay
        {"\x03", "0x0003"},                                                      // Ctrl-C is a key, not an interrupt
    };
    int n = 0;
    for (const auto& k : keys) {
        p.send(k.bytes);
        // The probe numbers what it reads, so a sequence split into several keys would show a
        // higher number and fail. Waiting for the line before the next send also keeps a lone Esc
        // from joining the bytes after it.
        std::string want = "key " + std::to_string(++n) + " " + k.shown;
        EXPECT_TRUE(p.wait_text(5, want, 3000)) << want << " got " << p.term.text(5);
    }
    p.send("e");  // a message for standard error while the screen is up
    ASSERT_TRUE(p.wait_text(5, "0x0065"));
    EXPECT_EQ(p.out.find("held message"), std::string::npos);
    p.send("q");
    int status = p.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_given_back(p);
    auto held = p.out.find("held message");
    ASSERT_NE(held, std::string::npos);
    // The message must come after the last switch to the normal screen, where it stays readable.
    EXPECT_GT(held, p.out.rfind("\x1b[?1049l"));
}

TEST(TerminalConsole, ErrorBeepRingsTheBellOnceUnlessQuiet) {
    struct {
        std::vector<std::string> env;
        // The probe answers b with two tones in a row, and one bell is expected for the pair.
        int bells;
    } cases[] = {{{}, 1}, {{"KORVANE_QUIET=1"}, 0}};
    for (const auto& c : cases) {
        pty_run p(25, 80, c.env);
        ASSERT_TRUE(screen_up(p));
        p.send("b");
        ASSERT_TRUE(p.wait_text(5, "0x0062"));
        EXPECT_EQ(p.term.bells, c.bells) << (c.env.empty() ? "" : c.env[0]);
        p.send("q");
        // The -1 of a timeout does not count as a normal exit for WIFEXITED, so a hang fails here
        // too.
        EXPECT_TRUE(WIFEXITED(p.wait_exit()));
    }
}

TEST(TerminalConsole, WithoutATerminalTheFactoryFailsCleanly) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();  // a new session has no controlling terminal
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err[1], 2);
        close(err[0]);
        execl(KV_TERMINAL_PROBE_EXE, KV_TERMINAL_PROBE_EXE, static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held this end open, the read loop below would not see the end of the pipe.
    close(err[1]);
    std::string text;
    char buf[512];
    // Reading to the end comes before waitpid, so the child cannot block on a full pipe while the
    // parent waits for it.
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // 1 is what the probe returns when it gets no console; a failed execl would give 127.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text.rfind("Fatal Error: no terminal", 0), 0u) << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);  // nothing was sent to any terminal
}

TEST(TerminalConsole, TerminalIsGivenBackOnEveryWayOut) {
    struct way_out {
        const char* name;
        std::string key;      // sent to the program, or empty
        int signal;           // sent to the program, or 0
        bool exits;           // ends with an exit status (else by a signal)
        // The probe's exit(-1) arrives as 255, since the parent gets just the low eight bits.
        int code;             // that status, or the signal it dies of
        const char* message;  // on standard error, after the terminal is back
    } cases[] = {
        {"fatal error box", "f", 0, true, 255, "A Fatal Error Occurred --"},
        {"SIGTERM", "", SIGTERM, true, 1, nullptr},
        {"SIGHUP", "", SIGHUP, true, 1, nullptr},
        {"SIGQUIT", "", SIGQUIT, true, 1, nullptr},
        {"SIGINT", "", SIGINT, true, 1, nullptr},
        {"crash", "c", 0, false, SIGSEGV, nullptr},
        {"uncaught exception", "t", 0, false, SIGABRT, "probe exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pty_run p;
        ASSERT_TRUE(screen_up(p));
        if (!c.key.empty()) p.send(c.key);
        if (c.signal) p.signal(c.signal);
        int status = p.wait_exit();
        ASSERT_NE(status, -1) << "still running";
        if (c.exits) {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.code);
        } else {
            // Giving the terminal back must not hide how the program ended: a handler that
            // restored it and then exited normally would fail here.
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), c.code);
        }
        expect_given_back(p);
        if (c.message) {
            auto at = p.out.find(c.message);
            ASSERT_NE(at, std::string::npos)
                << testing::PrintToString(p.out.substr(p.out.size() > 300 ? p.out.size() - 300 : 0));
            // Text written before the switch would have gone to the alternate screen and vanished
            // with it.
            EXPECT_GT(at, p.out.rfind("\x1b[?1049l"));
        }
    }
}

TEST(TerminalConsole, InterruptsTheProgramIgnoresItselfStayIgnored) {
    // With this variable the probe installs its own do-nothing handlers before it opens the
    // console, so opening must leave them in effect.
    pty_run p(25, 80, {"PROBE_IGNORES_INTERRUPTS=1"});
    ASSERT_TRUE(screen_up(p));
    p.signal(SIGINT);
    p.signal(SIGQUIT);
    // Gives the signals time to take effect before the key is sent.
    p.pump(200);
    p.send("x");
    // Number 1 shows that the program survived and that neither signal was read as a key.
    EXPECT_TRUE(p.wait_text(5, "key 1 0x0078"));
    p.send("q");
    int status = p.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_given_back(p);
}

TEST(TerminalConsole, SmallTerminalShowsANoticeAndRepaintsWhenItFits) {
    // One row too few.
    pty_run p(24, 80);
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.wait_text(0, "at least 80 x 25")) << testing::PrintToString(p.out);
    EXPECT_NE(p.term.text(1).find("80 x 24"), std::string::npos);
    // The key's line cannot be seen under the notice; it is checked after the resize, when the
    // repaint must include what was drawn meanwhile.
    p.send("x");  // keys still reach the program
    p.pump(200);
    p.resize(30, 100);
    ASSERT_TRUE(p.wait_text(0, "PROBE READY"));
    EXPECT_TRUE(p.wait_text(5, "key 1 0x0078"));
    EXPECT_EQ(p.term.text(1).find("80 x 24"), std::string::npos);
    p.resize(25, 60);
    // The notice gives columns first, while resize takes rows first.
    ASSERT_TRUE(p.wait_text(1, "60 x 25"));
    p.send("q");  // and the user can leave
    int status = p.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_given_back(p);
}

TEST(TerminalConsole, ShellEscapeAndCtrlZHandTheTerminalOverAndRepaint) {
    pty_run p;
    ASSERT_TRUE(screen_up(p));
    p.send("s");
    ASSERT_TRUE(p.wait_text(5, "0x0073"));
    auto child = p.out.find("CHILD RAN");
    ASSERT_NE(child, std::string::npos);
    // The child ran on the normal screen; ours came back whole after it.
    EXPECT_LT(p.out.rfind("\x1b[?1049l", child), child);
    EXPECT_GT(p.out.find("\x1b[?1049h", child), child);
    EXPECT_NE(p.out.find("PROBE READY", child), std::string::npos);
    EXPECT_TRUE(p.term.altscreen);

    // Ctrl-Z, typed plainly or reported by the kitty keyboard protocol: the
    // terminal is given back for the stop and taken again after it (nothing can
    // stop an orphaned test program, so it goes on at once).
    for (const char* ctrl_z : {"\x1a", "\x1b[122;5u"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(ctrl_z)));
        // The same texts are already in out from earlier, so the searches below start at this
        // point.
        std::size_t mark = p.out.size();
        p.send(ctrl_z);
        ASSERT_TRUE(p.wait_for([&] { return p.out.find("PROBE READY", mark) != std::string::npos; }));
        auto leave = p.out.find("\x1b[?1049l", mark);
        ASSERT_NE(leave, std::string::npos);
        EXPECT_GT(p.out.find("\x1b[?1049h", leave), leave);
    }
    p.send("z");  // no key came of the stops
    // The s was key 1, so z being key 2 shows that neither Ctrl-Z was counted.
    EXPECT_TRUE(p.wait_text(5, "key 2 0x007A"));
    p.send("q");
    int status = p.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    expect_given_back(p);
}

TEST(TerminalConsole, MouseReportsOnlyWhileTheScreenIsOursAndNotWhenTurnedOff) {
    {
        pty_run p;
        ASSERT_TRUE(screen_up(p));
        EXPECT_EQ(p.term.mouse, VTERM_PROP_MOUSE_CLICK);
        EXPECT_NE(p.out.find("\x1b[?1006h"), std::string::npos);
        // Reports count from 1 with the column first: column 12, row 8 becomes row 7, column 11 in
        // the probe's line.
        p.send("\x1b[<0;12;8M");
        EXPECT_TRUE(p.wait_text(6, "mouse 0 0 7,11")) << p.term.text(6);
        // A mouse event comes through read_key as code 0x0200 and takes a number like a key, which
        // is why x below is key 3.
        EXPECT_TRUE(p.wait_text(5, "key 1 0x0200"));
        // Code 65 is the wheel turned down, expected as kind 3 with button 0.
        p.send("\x1b[<65;1;1M");
        EXPECT_TRUE(p.wait_text(6, "mouse 3 0 0,0"));
        p.send("x");  // keys as before
        EXPECT_TRUE(p.wait_text(5, "key 3 0x0078"));

        // Handed to a child and to a stop: reports off for it, on again after.
        for (const char* way : {"s", "\x1a"}) {
            SCOPED_TRACE(testing::PrintToString(std::string(way)));
            std::size_t mark = p.out.size();
            p.send(way);
            ASSERT_TRUE(p.wait_for([&] { return p.out.find("PROBE READY", mark) != std::string::npos; }));
            auto off = p.out.find("\x1b[?1000l", mark);
            ASSERT_NE(off, std::string::npos);
            // Reports must stop before the screen is handed over, or a click could send bytes to
            // whoever reads the terminal next.
            EXPECT_LT(off, p.out.find("\x1b[?1049l", mark));
            EXPECT_GT(p.out.find("\x1b[?1000h", off), off);
            EXPECT_EQ(p.term.mouse, VTERM_PROP_MOUSE_CLICK);
        }
        auto child = p.out.find("CHILD RAN");
        ASSERT_NE(child, std::string::npos);
        EXPECT_LT(p.out.rfind("\x1b[?1000l", child), child);
        p.send("q");
        ASSERT_TRUE(WIFEXITED(p.wait_exit()));
        expect_given_back(p);
    }
    {
        pty_run p(25, 80, {"KORVANE_MOUSE=0"});
        ASSERT_TRUE(screen_up(p));
        p.send("x");
        ASSERT_TRUE(p.wait_text(5, "key 1 0x0078"));
        EXPECT_EQ(p.out.find("\x1b[?1000h"), std::string::npos);
        // The final letter is left off so that neither turning the mode on nor off matches.
        EXPECT_EQ(p.out.find("\x1b[?1006"), std::string::npos);
        EXPECT_EQ(p.term.mouse, VTERM_PROP_MOUSE_NONE);
        p.send("q");
        ASSERT_TRUE(WIFEXITED(p.wait_exit()));
        expect_given_back(p);
    }
}

}  // namespace
