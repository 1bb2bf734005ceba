// Whole editor sessions driven by long runs of pseudo-random keys from fixed
// seeds: start-up, the main menu and every screen behind it, on a small data
// directory. Whatever the keys do, the program must not crash or touch memory
// it does not own (the tests run under the sanitizers), the data files must
// keep whole records, and the screen stays 80x25.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "bbsdata/file_entry.h"
#include "bbsdata/menu_file.h"
#include "bbsdata/packed_date.h"
#include "bbsdata/records.h"
#include "editor_run_fixture.h"
#include "kvconf/editor_session.h"
#include "kvconf/s_menu.h"
#include "kvconf/startup.h"
#include "platform/file_error.h"
#include "platform/memory_console.h"
#include "platform/packed_date.h"
#include "record_builders.h"
#include "test_support.h"
#include "tui/colors.h"
#include "tui/help.h"
#include "tui/screen.h"

namespace {

namespace fs = std::filesystem;

// A small generator of our own, so a seed means the same keys everywhere.
struct key_dice {
    std::uint64_t state;
    explicit key_dice(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 11);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

const std::uint16_t named_keys[] = {
    KEY_ENTER, KEY_ENTER, KEY_ESC,   KEY_ESC,   KEY_TAB,      KEY_SHIFT_TAB, KEY_UP,        KEY_DOWN,      KEY_LEFT,
    KEY_RIGHT, KEY_PGUP,  KEY_PGDN,  KEY_HOME,  KEY_END,      KEY_INS,       KEY_DEL,       KEY_BACKSPACE, KEY_F1,
    KEY_F5,    KEY_F6,    KEY_ALT_X, KEY_ALT_C, KEY_CTRL_END, KEY_CTRL_PGUP, KEY_CTRL_PGDN,
};

std::vector<std::uint16_t> random_keys(std::uint64_t seed, std::size_t count) {
    key_dice dice(seed);
    std::vector<std::uint16_t> out;
    out.reserve(count);
    while (out.size() < count) {
        std::uint32_t roll = dice.below(100);
        std::uint16_t k;
        if (roll < 30) {
            k = named_keys[dice.below(sizeof named_keys / sizeof named_keys[0])];
        } else if (roll < 50) {
            // The menu hot keys and the answers to the questions.
            static const char hot[] = "123456789XxYyNn";
            k = static_cast<unsigned char>(hot[dice.below(sizeof hot - 1)]);
        } else {
            k = static_cast<std::uint16_t>(' ' + dice.below(95));
        }
        if (k == 'S' || k == 's') continue;  // the shell stays out of the run
        out.push_back(k);
    }
    return out;
}

// The parameter: the data files empty (or not), and the seed.
struct RandomKeys : editor_run_fixture_on<::testing::TestWithParam<std::tuple<bool, unsigned>>> {
    std::string config_before;
    fs::path cwd_before;

    void SetUp() override {
        editor_run_fixture_on::SetUp();
        setenv("KORVANE_DRIVE_C", dir.path().c_str(), 1);
        setenv("COMSPEC", "/bin/true", 1);  // should a run reach the shell through the menu bar
        cwd_before = fs::current_path();
        fs::current_path(dir.path());  // relative paths typed in the forms land here
    }
    void TearDown() override {
        editor_run_fixture_on::TearDown();
        fs::current_path(cwd_before);
        unsetenv("COMSPEC");
        unsetenv("KORVANE_DRIVE_C");
    }

    void write_menu(const char* name, const std::vector<const char*>& texts) {
        std::string path = "C:\\MENUS\\" + std::string(name);
        file_error error;
        ASSERT_TRUE(menu_create(path, error)) << error.message();
        menu_file f;
        ASSERT_TRUE(menu_file_open(f, path, error)) << error.message();
        menu_header h = make_menu_header();
        menu_line_list list(MENU_LINES_GROW);
        std::uint16_t n = 0;
        for (const char* t : texts) {
            ++n;
            menu_line l = make_menu_line(n, t, static_cast<std::uint8_t>(n == 1 ? 0x00 : 0x01));
            l.set(menu_line::hot_key, static_cast<std::uint8_t>('A' + n % 26));
            l.set(menu_line::data, "FILES");
            l.set(menu_line::priv, 10);
            list.append(l);
        }
        file_error written;
        ASSERT_TRUE(menu_write(f, h, list, written)) << written.message();
        menu_file_close(f);
    }

    void write_bbs(bool empty) {
        for (const char* sub : {"menus", "files", "files/a", "files/b"}) mkdir(dir.file(sub).c_str(), 0755);
        bbs_config cfg;
        config_set_defaults(cfg);
        cfg.set(bbs_config::bbs_name, "Random Board");
        cfg.set(bbs_config::menu_path, "C:\\MENUS");
        std::string out;
        append_record(out, cfg);
        write_file(dir.file("config.bbs"), out);

        out.clear();
        for (int n : {3, 1, 2}) {
            msg_area a;
            msg_area_init_new(a, 10, 1);
            a.set(msg_area::area_number, static_cast<std::uint16_t>(n));
            a.set(msg_area::name, ("Board " + std::to_string(n)).c_str());
            append_record(out, a);
        }
        write_file(dir.file("msgarea.bbs"), empty ? "" : out);

        out.clear();
        const char* paths[] = {"C:\\FILES\\A", "C:\\FILES\\B"};
        for (int n : {1, 2}) {
            file_area a;
            a.set(file_area::area_number, static_cast<std::uint16_t>(n));
            a.set(file_area::name, ("Files " + std::to_string(n)).c_str());
            a.set(file_area::path, paths[n - 1]);
            append_record(out, a);
        }
        write_file(dir.file("filearea.bbs"), empty ? "" : out);

        out.clear();
        // Two pages of the listing editor.
        for (const char* f : {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP", "FOUR.ZIP", "FIVE.ZIP", "SIX.ZIP", "SEVEN.ZIP"}) {
            file_entry e;
            e.set(file_entry::file_name, f);
            e.set(file_entry::area_number, 1);
            e.set(file_entry::description, "A file of the random board");
            e.set(file_entry::uploader, "Ann Sysop");
            e.set(file_entry::upload_date, pack_date(1992, 10, 3));
            append_record(out, e);
            write_file(dir.file("files/a/") + f, std::string(100, 'z'));
        }
        write_file(dir.file("files/a/filelist.bbs"), out);

        out.clear();
        // More users than one page of the list shows.
        for (int n = 1; n <= 23; ++n) {
            user_rec u;
            user_init_new(u, 10, 1, 60);
            u.set(user_rec::user_name, ("User Number " + std::to_string(n)).c_str());
            u.set(user_rec::city, "Springfield");
            append_record(out, u);
        }
        write_file(dir.file("userlist.bbs"), empty ? "" : out);

        out.clear();
        for (const char* title : {"Nightly", "Weekly"}) {
            event_rec e;
            event_init_new(e);
            e.set(event_rec::title, title);
            append_record(out, e);
        }
        write_file(dir.file("events.bbs"), empty ? "" : out);

        // The built help file, when there is one, so F1 opens real help windows.
        const std::string help = std::string(KV_BINARY_DIR) + "/kvconf/kvconf.hlp";
        if (file_exists(help)) write_file(dir.file("kvconf.hlp"), read_file(help));

        // More lines than the line list first holds.
        std::vector<const char*> main_lines{"Main Menu"};
        for (int n = 0; n < 22; ++n) main_lines.push_back("[?] A choice");
        write_menu("MAIN.MNU", empty ? std::vector<const char*>{} : main_lines);
        write_menu("FILES.MNU", {"File Areas", "[L] List files", "[D] Download"});
    }

    // Runs the editor over and over until the random keys are used up, then
    // leaves by Esc, Yes and Yes, which also takes the save and the exit routine.
    // With `clicks`, every fourth key or so comes after a click, a double click
    // or a wheel step anywhere on the screen.
    void run_script(std::uint64_t seed, std::size_t count, bool clicks = false) {
        key_dice mouse_dice(seed + 1000);
        for (std::uint16_t k : random_keys(seed, count)) {
            if (clicks && mouse_dice.below(4) == 0) push_random_mouse(mouse_dice);
            mc.push_key(k);
        }
        // Esc at the save review goes back to editing: a second Yes there saves.
        const std::size_t tail = 300;
        for (std::size_t i = 0; i < tail; i += 3) {
            mc.push_key(KEY_ESC);
            mc.push_key('y');
            mc.push_key('y');
        }
        char name[] = "kvconf2";
        char* argv[] = {name, nullptr};
        while (mc.keys_left() > tail) {
            try {
                editor_run(1, argv, io);
            } catch (const script_exhausted&) {
                ADD_FAILURE() << "seed " << seed << ": Esc and Yes did not end the session; screen:\n"
                              << mc.screen_text();
                break;
            }
            check_files(seed);
        }
        editor_shutdown();
        help_close();
        check_files(seed);
        std::string screen = mc.screen_text();
        std::size_t lines = 0, start = 0;
        for (std::size_t nl; (nl = screen.find('\n', start)) != std::string::npos; start = nl + 1, ++lines)
            EXPECT_EQ(nl - start, 80u) << "seed " << seed << " row " << lines;
        if (start < screen.size()) {
            EXPECT_EQ(screen.size() - start, 80u) << "seed " << seed;
            ++lines;
        }
        EXPECT_EQ(lines, 25u) << "seed " << seed;
    }

    void push_random_mouse(key_dice& dice) {
        const int row = static_cast<int>(dice.below(25)), col = static_cast<int>(dice.below(80));
        switch (dice.below(4)) {
        case 0: mc.push_double_click(row, col); break;
        case 1: mc.push_wheel(row, col, dice.below(2) == 0); break;
        default: mc.push_click(row, col); break;
        }
    }

    void check_files(std::uint64_t seed) {
        auto size_of = [&](const std::string& path) { return read_file(path).size(); };
        struct whole {
            const char* name;
            std::size_t record;
        };
        for (const whole& w : {whole{"msgarea.bbs", 119}, whole{"filearea.bbs", 169}, whole{"userlist.bbs", 256},
                               whole{"events.bbs", 28}})
            EXPECT_EQ(size_of(dir.file(w.name)) % w.record, 0u) << "seed " << seed << ": " << w.name;
        std::string config = read_file(dir.file("config.bbs"));
        EXPECT_TRUE(config.size() == 2043 || config == config_before) << "seed " << seed << ": config.bbs";
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path())) {
            if (!e.is_regular_file()) continue;
            std::string file = e.path().filename().string();
            for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::size_t size = e.file_size();
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".mnu") == 0) {
                EXPECT_TRUE(size >= 60 && (size - 60) % 154 == 0) << "seed " << seed << ": " << e.path() << " " << size;
            }
            if (file == "filelist.bbs") {
                EXPECT_EQ(size % 384, 0u) << "seed " << seed << ": " << e.path();
            }
        }
    }
};

TEST_P(RandomKeys, SessionSurvivesAnyKeysAndKeepsWholeRecords) {
    write_bbs(std::get<0>(GetParam()));
    config_before = read_file(dir.file("config.bbs"));
    run_script(std::get<1>(GetParam()), 5000);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomKeys, ::testing::Combine(::testing::Bool(), ::testing::Range(1u, 13u)));

using RandomClicks = RandomKeys;

TEST_P(RandomClicks, SessionSurvivesAnyKeysAndClicksAndKeepsWholeRecords) {
    write_bbs(std::get<0>(GetParam()));
    config_before = read_file(dir.file("config.bbs"));
    run_script(std::get<1>(GetParam()), 5000, true);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomClicks, ::testing::Combine(::testing::Bool(), ::testing::Range(1u, 7u)));

}  // namespace
