// A tmux pane of 80x25 running a program, for end-to-end runs of kvconf2 on
// a real terminal: keys sent by name, the pane's text read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "test_support.h"

namespace tmux_harness {

inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class tmux_pane {
public:
    // A server of its own for each pane: one just killed may still be going away.
    tmux_pane() : socket_("kvconf2-test-" + std::to_string(getpid()) + "-" + std::to_string(++panes_made())) {}
    ~tmux_pane() { run("kill-server >/dev/null 2>&1"); }
    bool start(const std::string& command) {
        return run("-f /dev/null new-session -d -x 80 -y 25 -s kv " + shell_quote(command)) == 0;
    }
    void keys(const std::string& tmux_keys) { run("send-keys -t kv " + tmux_keys); }
    // The window's size, as when the sysop drags the terminal smaller or larger.
    void resize(int cols, int rows) {
        run("resize-window -t kv -x " + std::to_string(cols) + " -y " + std::to_string(rows));
    }
    // Bytes as the terminal would send them (a mouse report, say), straight to the program.
    void bytes(const std::string& raw) {
        std::string hex;
        for (unsigned char c : raw) {
            char b[4];
            std::snprintf(b, sizeof b, " %02x", c);
            hex += b;
        }
        run("send-keys -t kv -H" + hex);
    }
    // A pane format such as "#{mouse_sgr_flag}", as tmux expands it now.
    std::string format(const std::string& f) {
        std::string out;
        FILE* p =
            popen(("tmux -L " + socket_ + " display-message -p -t kv " + shell_quote(f) + " 2>/dev/null").c_str(), "r");
        if (!p) return out;
        char buf[256];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    std::string screen() {
        std::string out;
        FILE* p = popen(("tmux -L " + socket_ + " capture-pane -p -t kv 2>/dev/null").c_str(), "r");
        if (!p) return out;
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
        return out;
    }
    // Waits until the pane shows `text`; false (with the screen in `last`) after the timeout.
    bool wait_for(const std::string& text, std::string& last, int seconds = 15) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            last = screen();
            if (last.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    int run(const std::string& args) { return std::system(("tmux -L " + socket_ + " " + args).c_str()); }
    static int& panes_made() {
        static int n = 0;
        return n;
    }
    std::string socket_;
};

// The shell command that runs kvconf2 in the pane on the data directory `dir`:
// extra environment entries and redirections as given, its exit status written
// to `status_file`, and the pane kept open a while for reading it.
inline std::string kvconf2_command(const std::string& dir, const std::string& status_file,
                                   const std::string& env = "KORVANE_QUIET=1", const std::string& redirect = "") {
    return "cd " + shell_quote(dir) + " && env TERM=xterm-256color " + env + " KORVANE=" + shell_quote(dir + "/") +
           " " + shell_quote(KV_KVCONF2_EXE) + redirect + "; echo $? > " + shell_quote(status_file) + "; sleep 30";
}

inline bool wait_for_file(const std::string& path, int seconds = 15) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (file_exists(path) && !read_file(path).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Waits for `text` in the pane; a failure names it and shows the pane.
inline ::testing::AssertionResult pane_shows(tmux_pane& pane, const std::string& text) {
    std::string shown;
    if (pane.wait_for(text, shown)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited for \"" << text << "\"; the pane shows:\n" << shown;
}

// From the main menu: the BBS's name typed over on the general information
// screen, and back to the main menu.
inline ::testing::AssertionResult change_bbs_name(tmux_pane& pane, const std::string& name) {
    pane.keys("1");
    if (auto r = pane_shows(pane, "BBS Info Menu"); !r) return r;
    pane.keys("1");
    if (auto r = pane_shows(pane, "BBS Name"); !r) return r;
    pane.keys("M-c");
    pane.keys("-l " + shell_quote(name));
    pane.keys("Enter");
    pane.keys("Escape");
    if (auto r = pane_shows(pane, "BBS Info Menu"); !r) return r;
    pane.keys("x");
    return pane_shows(pane, "M a i n   M e n u");
}

// From the main menu: exit and Yes to leaving, up to the question whether to save.
inline ::testing::AssertionResult exit_to_save_question(tmux_pane& pane) {
    pane.keys("x");
    if (auto r = pane_shows(pane, "Are you SURE that you want to exit this program?"); !r) return r;
    pane.keys("y");
    return pane_shows(pane, "Do you want to save the changes made during this session?");
}

}  // namespace tmux_harness
