// Record editor tests: the in-memory console with the editor's colours and a
// session of their own (a fresh configuration, empty lists) over a data
// directory of their own.
#pragma once

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/records.h"
#include "kvconf/editor_session.h"
#include "kvconf/record_editors.h"
#include "platform/file_io.h"
#include "record_builders.h"
#include "screen_fixture.h"
#include "test_support.h"
#include "tui/colors.h"

// Not a key of any keyboard: records the rows 4-22 that carry the list's bar.
constexpr std::uint16_t KEY_BAR_PROBE = 0x1F2;

struct record_fixture : screen_fixture {
    temp_dir dir;
    editor_session session;
    static inline std::vector<int> bar_rows;  // one entry per probe; -1 when no row has the bar

    static std::uint16_t probe_bar(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
        int row = -1;
        for (int r = 4; r <= 22; ++r)
            if (live->attr_at(r, 2) == list_bar_attr_for(color_box1_normal) &&
                live->attr_at(r, 77) == live->attr_at(r, 2))
                row = r;
        bar_rows.push_back(row);
        return 0;
    }

    void SetUp() override {
        screen_fixture::SetUp();
        color_cfg_to_globals(color_cfg_defaults());
        config_set_defaults(session.config);
        bar_rows.clear();
        hotkey_set(KEY_BAR_PROBE, probe_bar);
        // The test's own data directory: a write's record of intent goes there, not where tests run.
        std::snprintf(session.bbs_path, sizeof session.bbs_path, "%s/", dir.path().c_str());
    }
    // The row's text from `col` on, trailing spaces cut.
    std::string at(int row, int col, int n) const {
        std::string s = mc.text_at(row, col, n);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    static std::string shot_row(std::size_t i, int row) {
        if (i >= shots.size()) return {};
        std::size_t p = 0;
        for (int r = 0; r < row && p != std::string::npos; ++r) p = shots[i].find('\n', p) + 1;
        return shots[i].substr(p, shots[i].find('\n', p) - p);
    }
};

// The user editor's tests: userlist.bbs with the users given, held open for
// update as the editor holds it, and its index.
struct user_list_fixture : record_fixture {
    std::string path;

    void SetUp() override {
        record_fixture::SetUp();
        path = dir.file("userlist.bbs");
    }
    void TearDown() override {
        set_host_io(nullptr);
        record_fixture::TearDown();
    }
    void users(const std::vector<user_rec>& list) {
        std::string bytes;
        for (const user_rec& u : list) {
            append_record(bytes, u);
            user_index_entry e;
            user_index_entry_from(e, u);
            session.user_index.append(e);
        }
        write_file(path, bytes);
        session.userlist_file.fd.reset(host_io().open(path.c_str(), O_RDWR));
        ASSERT_GE(session.userlist_file.fd.get(), 0);
    }
    // User `i` as the file holds it now.
    user_rec stored(std::size_t i) {
        const std::string all = read_file(path);
        user_rec u;
        std::memcpy(u.data(), all.data() + i * user_rec::record_size, user_rec::record_size);
        return u;
    }
};
