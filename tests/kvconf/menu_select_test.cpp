#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <string>

#include "bbsdata/menu_file.h"
#include "fault_io.h"
#include "key_script.h"
#include "kvconf/editor_session.h"
#include "kvconf/screens.h"
#include "platform/bbs_path.h"
#include "platform/file_io.h"
#include "platform/memory_console.h"
#include "record_builders.h"
#include "test_support.h"
#include "tui/colors.h"
#include "tui/screen.h"

namespace {

std::string default_menu() { return bytes_of_record(make_menu_header()); }

struct menu_select_screen : ::testing::Test {
    memory_console mc;
    temp_dir dir;
    editor_session session;

    void SetUp() override {
        set_console(&mc);
        session.config.set(bbs_config::menu_path, dir.path());
        dir_cache_flush();
    }
    void TearDown() override { set_console(nullptr); }

    void make_menus(int n) {
        for (int i = 0; i < n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "M%02d.MNU", i);
            write_file(dir.file(name), default_menu());
        }
    }
    void run(std::initializer_list<key_piece> ks) {
        push_keys(mc, keys(ks));
        mc.push_key(KEY_ESC);
        menu_select(session);
        EXPECT_EQ(mc.keys_left(), 0u);
    }
    // Which listed position carries the highlight (attribute 0x70), or -1.
    int highlighted(int count) {
        for (int i = 0; i < count && i < 140; ++i)
            if (mc.attr_at(2 + i % 20, 2 + 11 * (i / 20)) == 0x70) return i;
        return -1;
    }
};

}  // namespace

TEST_F(menu_select_screen, invalid_menu_path_leaves_at_once) {
    session.config.set(bbs_config::menu_path, dir.file("missing"));
    mc.push_key('x');  // dismisses the notice
    menu_select(session);
    EXPECT_EQ(mc.keys_left(), 0u);
    EXPECT_EQ(mc.error_beeps(), 1u);
}

// The menu path is only read: one that fills its array without a terminator
// (as another tool may leave it) keeps every byte of the configuration.
TEST_F(menu_select_screen, a_menu_path_without_a_terminator_is_left_as_read) {
    std::memset(session.config.data() + bbs_config::menu_path.off, 'M', bbs_config::menu_path.size);
    const bbs_config as_read = session.config;
    mc.push_key('x');  // dismisses the notice about the path
    menu_select(session);
    EXPECT_EQ(mc.keys_left(), 0u);
    EXPECT_EQ(std::memcmp(session.config.data(), as_read.data(), bbs_config::record_size), 0);
}

TEST_F(menu_select_screen, a_menu_directory_that_cannot_be_searched_lists_nothing) {
    // The directory exists but its names cannot be read.
    struct unlistable : file_io {
        std::string dir;
        bool list_names(const char* d, std::vector<std::string>& names) override {
            if (dir == d) {
                errno = EACCES;
                return false;
            }
            return file_io::list_names(d, names);
        }
    } io;
    io.dir = dir.path();
    make_menus(1);
    set_host_io(&io);
    run({"e", "a", KEY_ESC});  // no notice: the empty list takes only A and Esc
    set_host_io(nullptr);
    EXPECT_EQ(mc.error_beeps(), 0u);
}

TEST_F(menu_select_screen, lists_names_up_to_the_dot_sorted_case_insensitively) {
    write_file(dir.file("main.mnu"), default_menu());
    write_file(dir.file("Files.MNU"), default_menu());
    write_file(dir.file("readme.txt"), "x");
    static std::string col;
    static memory_console* m;
    m = &mc;
    hotkey_set(KEY_ALT_X, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
        col = m->text_at(2, 3, 8) + "|" + m->text_at(3, 3, 8) + "|" + m->text_at(4, 3, 8);
        return 0;
    });
    run({KEY_ALT_X});
    hotkey_reset();
    EXPECT_EQ(col, "Files   |main    |        ");
}

TEST_F(menu_select_screen, left_and_right_move_by_columns_of_twenty) {
    make_menus(45);
    struct {
        std::vector<std::uint16_t> keys;
        int want;
    } cases[] = {
        {{KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_LEFT}, 27},
        {{KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_LEFT, KEY_RIGHT}, 7},
        {{KEY_UP}, 44},
        {{KEY_UP, KEY_DOWN}, 0},
        {{KEY_END, KEY_RIGHT}, 4},
        {{KEY_END, KEY_HOME}, 0},
    };
    for (const auto& c : cases) {
        push_keys(mc, c.keys);
        // The screen is read while it waits for the next key: an Alt-X does nothing here.
        int seen = -2;
        mc.push_key(KEY_ALT_X);
        mc.push_key(KEY_ESC);
        // Stop between the two keys by peeking at the screen from a hot key.
        static int* out;
        static memory_console* m;
        out = &seen;
        m = &mc;
        hotkey_set(KEY_ALT_X, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
            for (int i = 0; i < 45; ++i)
                if (m->attr_at(2 + i % 20, 2 + 11 * (i / 20)) == 0x70) *out = i;
            return 0;
        });
        menu_select(session);
        hotkey_reset();
        EXPECT_EQ(seen, c.want);
    }
}

TEST_F(menu_select_screen, add_creates_a_default_menu_and_refuses_a_duplicate) {
    write_file(dir.file("main.mnu"), default_menu() + std::string(154, 'x'));
    run({"a", "newmenu", KEY_ENTER});
    EXPECT_EQ(read_file(dir.file("NEWMENU.MNU")), default_menu());
    // MAIN exists as main.mnu: adding it again is refused and the file kept.
    run({"a", "main", KEY_ENTER, " "});
    EXPECT_EQ(read_file(dir.file("main.mnu")).size(), 60u + 154);
    EXPECT_FALSE(file_exists(dir.file("MAIN.MNU")));
    EXPECT_EQ(mc.error_beeps(), 1u);
}

TEST_F(menu_select_screen, copy_and_its_refusals) {
    std::string menu = default_menu() + std::string(154, 'q') + std::string(154, 'r');
    write_file(dir.file("MAIN.MNU"), menu);
    write_file(dir.file("other.mnu"), default_menu());
    run({"c", "copy1", KEY_ENTER});
    EXPECT_EQ(read_file(dir.file("COPY1.MNU")), menu);
    run({"c", "other", KEY_ENTER, " "});  // exists (in another case): refused
    EXPECT_EQ(read_file(dir.file("other.mnu")), default_menu());
    EXPECT_FALSE(file_exists(dir.file("OTHER.MNU")));
}

TEST_F(menu_select_screen, rename_never_replaces_and_ignores_the_same_name) {
    write_file(dir.file("MAIN.MNU"), default_menu() + "1");
    write_file(dir.file("zeta.mnu"), default_menu() + "2");
    run({"r", "main", KEY_ENTER});  // equal in case: nothing happens
    EXPECT_TRUE(file_exists(dir.file("MAIN.MNU")));
    run({"r", "zeta", KEY_ENTER, " "});  // would replace zeta.mnu: refused with a notice
    EXPECT_EQ(read_file(dir.file("MAIN.MNU")), default_menu() + "1");
    EXPECT_EQ(read_file(dir.file("zeta.mnu")), default_menu() + "2");
    EXPECT_EQ(mc.error_beeps(), 1u);
    run({"r", "start", KEY_ENTER});
    EXPECT_FALSE(file_exists(dir.file("MAIN.MNU")));
    EXPECT_EQ(read_file(dir.file("START.MNU")), default_menu() + "1");
}

TEST_F(menu_select_screen, delete_asks_and_moves_the_highlight_to_the_first_entry) {
    make_menus(3);
    run({KEY_END, "d", "n"});
    EXPECT_TRUE(file_exists(dir.file("M02.MNU")));
    // Alt-X reads the screen while it waits for the key after the deletion.
    static int seen;
    static menu_select_screen* self;
    seen = -2;
    self = this;
    hotkey_set(KEY_ALT_X, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
        seen = self->highlighted(2);
        return 0;
    });
    run({KEY_END, "d", "y", KEY_ALT_X});
    hotkey_reset();
    EXPECT_FALSE(file_exists(dir.file("M02.MNU")));
    EXPECT_TRUE(file_exists(dir.file("M01.MNU")));
    EXPECT_EQ(seen, 0);
}

TEST_F(menu_select_screen, a_copy_that_cannot_be_written_is_removed) {
    const std::string menu = default_menu() + std::string(154, 'q');
    write_file(dir.file("MAIN.MNU"), menu);
    for (io_call failing : {io_call::write, io_call::fsync, io_call::close}) {
        fault_io faults;
        faults.fail_nth(failing, 1, ENOSPC);
        set_host_io(&faults);
        run({"c", "copy1", KEY_ENTER, " "});  // the notice takes a key
        set_host_io(nullptr);
        EXPECT_TRUE(faults.fired());
        EXPECT_FALSE(file_exists(dir.file("COPY1.MNU")));
        EXPECT_EQ(read_file(dir.file("MAIN.MNU")), menu);
    }
    EXPECT_EQ(mc.error_beeps(), 3u);
    // Nothing half-made was listed: the same name is taken afterwards.
    run({"c", "copy1", KEY_ENTER});
    EXPECT_EQ(read_file(dir.file("COPY1.MNU")), menu);
}

TEST_F(menu_select_screen, empty_directory_takes_only_add_and_esc) {
    run({"e", "d", "r", "c", KEY_DOWN, KEY_ENTER});
    EXPECT_EQ(mc.error_beeps(), 0u);
}

namespace {

// Keeps the title row as it stands each time a key is read.
struct title_watching_console : memory_console {
    std::vector<std::string> titles;
    std::uint16_t read_key() override {
        titles.push_back(row_text(0));
        return memory_console::read_key();
    }
};

}  // namespace

TEST_F(menu_select_screen, no_stopped_clock_stays_on_the_title_row_after_a_dialog) {
    make_menus(2);
    write_file(dir.file("ADDED.MNU"), default_menu());
    // Each dialog waits two seconds for its first key, long enough for its clock to tick.
    struct dialog_case {
        const char* what;
        std::initializer_list<key_piece> open, answer;
    };
    const dialog_case cases[] = {
        {"add", {"a"}, {"newmenu", KEY_ENTER}}, {"add refused", {"a", "added", KEY_ENTER}, {" "}},
        {"copy", {"c"}, {"copied", KEY_ENTER}}, {"rename", {KEY_END, "r"}, {"renamed", KEY_ENTER}},
        {"delete answered no", {"d"}, {"n"}},
    };
    for (const dialog_case& c : cases) {
        title_watching_console wc;
        set_console(&wc);
        push_keys(wc, keys(c.open));
        wc.push_delay(2000);
        push_keys(wc, keys(c.answer));
        wc.push_key(KEY_ESC);
        menu_select(session);
        ASSERT_GE(wc.titles.size(), 2u) << c.what;
        EXPECT_EQ(wc.titles.back(), wc.titles.front()) << c.what;
        EXPECT_EQ(wc.titles.front().find('/'), std::string::npos) << c.what << ": " << wc.titles.front();
    }
    set_console(&mc);
}

TEST_F(menu_select_screen, a_click_picks_a_name_or_a_command_and_a_double_click_edits) {
    make_menus(45);
    mc.push_click(5, 13);         // M23: second column, fourth row
    mc.push_wheel(5, 13, false);  // on to M24
    mc.push_click(5, 12);         // between two columns: nothing
    mc.push_click(22, 13);        // below the names: nothing
    mc.push_click(23, 50);        // "[D] Delete menu"
    run({"y"});
    EXPECT_FALSE(file_exists(dir.file("M24.MNU")));
    EXPECT_TRUE(file_exists(dir.file("M23.MNU")));
    EXPECT_EQ(mc.error_beeps(), 1u);  // the question's own beep

    static std::string title;
    static memory_console* m;
    m = &mc;
    hotkey_set(KEY_ALT_X, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
        title = m->row_text(0);
        return 0;
    });
    mc.push_double_click(3, 14);  // M21
    run({KEY_ALT_X, KEY_ESC});
    hotkey_reset();
    EXPECT_NE(title.find("Menu Editor [M21.MNU]"), std::string::npos) << title;
}
