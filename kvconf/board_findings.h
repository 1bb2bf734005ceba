// What the board checks found in one run of the editor (kvconf/problem_list.h
// runs them), kept with the editor's session.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bbsdata/board_check.h"

// The checks are kept in parts, each checked again on its own: the loaded
// records (configuration, areas, events, colours), the user list, and what
// lies in other files (menus, file areas' paths and listings, advertisements).
// Each part keeps its first problems in full and counts the rest.
constexpr std::size_t problems_kept_per_part = 1000;

// What the checks found in one run, and what the list and the count show of it.
struct board_findings {
    enum part_index : std::size_t { loaded_part, users_part, files_part, part_count };
    struct part {
        std::vector<board_problem> problems;
        std::size_t more = 0;  // found beyond those kept
    };
    part parts[part_count];

    // What userlist.bbs was when its part was last checked: a user stored by
    // the editor or written by the BBS since changes it.
    struct file_signature {
        bool known = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        std::int64_t mtime_sec = 0, mtime_nsec = 0, ctime_sec = 0, ctime_nsec = 0;
        bool operator==(const file_signature&) const = default;
    };
    file_signature users_checked;

    // The list's lines: the kept problems of each part, and after a part that
    // found more than it keeps, one line that counts the rest.
    struct list_line {
        const board_problem* problem;  // nullptr: the line counting the rest
        std::size_t more;
    };
    std::vector<list_line> lines;

    // Whether the checks ran in this run: the count is shown, and kept up to date, only then.
    bool checked = false;
    // How many columns of the frame line the count covers.
    int count_width = 0;

    // The parts begun on threads of their own and not yet taken.
    std::unique_ptr<check_task> pending[part_count];
    // Waits for the parts begun and forgets them (before the files they read close).
    void settle() {
        for (auto& p : pending) p.reset();
    }

    // Every problem found, kept or only counted.
    std::size_t count() const {
        std::size_t n = 0;
        for (const part& p : parts) n += p.problems.size() + p.more;
        return n;
    }
};
