// Whole editor runs on the in-memory console: a data directory of their own
// (KORVANE), a fresh session for each run (`session`, there to look at while
// the run goes on and after it), the console phase's output collected, keys
// scripted, and the exit routine run at the end whatever the test did. Derive
// a fixture from editor_run_fixture, or from editor_run_fixture_on<gtest base>
// for a parameterised one.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bbsdata/color_cfg.h"
#include "key_script.h"
#include "kvconf/editor_session.h"
#include "kvconf/s_menu.h"
#include "kvconf/startup.h"
#include "platform/file_io.h"
#include "platform/memory_console.h"
#include "test_support.h"
#include "tui/colors.h"
#include "tui/help.h"
#include "tui/screen.h"

template <typename Base>
struct editor_run_fixture_on : Base {
    temp_dir dir;
    memory_console mc;
    startup_io io;
    std::unique_ptr<editor_session> session = std::make_unique<editor_session>();
    static inline std::string console_out;  // everything the console phase wrote (hot keys may add to it)

    void SetUp() override {
        setenv("KORVANE", (dir.path() + "/").c_str(), 1);
        set_console(&mc);
        color_cfg_to_globals(color_cfg_defaults());
        shell_notice = nullptr;
        hotkey_reset();
        saved_idle_limit_ = saver_idle_limit;
        saver_idle_limit = 0;  // a script run dry shows the screen it stopped on
        console_out.clear();
        io.write = [](const char* text) { console_out += text; };
        io.answer_key = []() -> int { return con().read_key(); };
    }
    void TearDown() override {
        editor_shutdown();
        session.reset();  // its files closed before the host's calls are put back
        help_close();
        hotkey_reset();
        set_host_io(nullptr);
        set_console(nullptr);
        color_cfg_to_globals(color_cfg_defaults());
        saver_idle_limit = saved_idle_limit_;
        unsetenv("KORVANE");
    }

    // Runs kvconf2 with these arguments; a script that runs dry fails the test.
    int run(std::vector<std::string> args = {}) {
        std::vector<char*> argv{const_cast<char*>("kvconf2")};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        session = std::make_unique<editor_session>();
        try {
            return editor_run(*session, static_cast<int>(argv.size() - 1), argv.data(), io);
        } catch (const script_exhausted&) {
            ADD_FAILURE() << "the session wanted more keys; screen:\n"
                          << mc.screen_text() << "\nconsole:\n"
                          << console_out;
            return -100;
        }
    }
    void keys(std::initializer_list<key_piece> k) { push_keys(mc, ::keys(k)); }
    std::string file(const std::string& name) const { return read_file(dir.file(name)); }

private:
    std::uint16_t saved_idle_limit_ = 0;
};

using editor_run_fixture = editor_run_fixture_on<::testing::Test>;
