// The user list: one line per record of userlist.bbs, from the in-memory
// index; a chosen record is read from the file, edited and written back to
// its place at once. The list is never sorted and nothing is removed.
#include <cerrno>
#include <iterator>
#include <string>

#include "bbsdata/record_file.h"
#include "bbsdata/shared_file.h"
#include "kvconf/editor_session.h"
#include "kvconf/record_editors.h"
#include "kvconf/record_fields.h"
#include "kvconf/screens.h"
#include "kvconf/shared_files.h"
#include "tui/colors.h"
#include "tui/field_edit.h"
#include "tui/window.h"

namespace {

int count(const editor_session& s) { return static_cast<int>(s.user_index.count()); }

void draw_line(const editor_session& s, int index, int row) {
    const user_index_entry& u = *s.user_index[static_cast<std::size_t>(index)];
    const std::uint16_t attr = color_box1_normal;
    scr_put_text(make_pos(row, 9), 24, attr, u.user_name.c_str());
    scr_put_text(make_pos(row, 36), 15, attr, u.city.c_str());
    scr_printf(make_pos(row, 54), 3, attr, "%3u", static_cast<unsigned>(u.std_priv));
    flags_show(make_pos(row, 58), u.std_flags, attr);
}

bool user_matches(const editor_session& s, int index, const char* pattern) {
    const user_index_entry& u = *s.user_index[static_cast<std::size_t>(index)];
    return upper_contains(u.user_name, pattern) || upper_contains(u.city, pattern);
}

void fatal_memory() {
    error_box(ERROR_BOX_FATAL, REC_CLOCK, "Error: Out of memory to allocate structures!\n", REC_CLOCK_POS,
              color_box1_normal);
}

// Index entries for records another program appended after start-up, up to `end`.
void index_records_up_to(editor_session& s, long end) {
    for (long i = count(s); i < end; ++i) {
        user_rec u;
        if (read_record(s.userlist_file.fd.get(), static_cast<std::size_t>(i), u) < 0) u.clear();
        user_index_entry e;
        user_index_entry_from(e, u);
        if (!s.user_index.append(e)) fatal_memory();
    }
}

int enter(editor_session& s, int index) {
    user_rec work;
    const bool adding = index == count(s);
    if (adding) {
        user_init_new(work, s.config.get(bbs_config::new_user_priv), s.config.get(bbs_config::new_user_flags),
                      s.config.get(bbs_config::new_user_credit));
    } else {
        file_error ignored;
        follow_name(s.userlist_file.fd.get(), s.userlist_file.host, O_RDWR, ignored);
        // A short last record is no error: it reads as start-up indexed it, its missing bytes zero.
        if (read_record(s.userlist_file.fd.get(), static_cast<std::size_t>(index), work) < 0) {
            error_box(ERROR_BOX_ERROR, REC_CLOCK, "Unable to read this record from userlist.bbs!", REC_CLOCK_POS,
                      color_box1_normal);
            return LIST_KEEP;
        }
    }
    const user_rec original = work;
    user_rec written;
    store_result r;
    // Not stored (the reason shown): back to the form with the changes, still
    // to be stored, to try again or leave them with Esc.
    for (bool failed = false; r.status != store_status::stored; failed = true) {
        if (user_form(work, index, s.user_index.count(), failed) != 1) return LIST_KEEP;
        r = store_record_shown(s.userlist_file.fd.get(), s.userlist_file.host, "userlist.bbs", userlist_bbs_kind(),
                               static_cast<std::size_t>(index), adding, original.data(), work.data(), written.data());
        if (r.status == store_status::gone) return LIST_KEEP;  // nothing written; said so
    }
    const long at = r.index;
    user_index_entry entry;
    user_index_entry_from(entry, written);
    if (adding) {
        index_records_up_to(s, at);
        if (!s.user_index.append(entry)) fatal_memory();
        if (at != index) return LIST_REDRAW_PAGE;  // others were added first: they show too
    } else {
        if (at >= count(s)) index_records_up_to(s, at + 1);
        *s.user_index[static_cast<std::size_t>(at)] = entry;
        if (at != index) return LIST_REDRAW_PAGE;  // found where it is now
    }
    return LIST_REDRAW_LINE;
}

const list_text headings[] = {{2, "User"}, {9, "User's Name"}, {36, "City"}, {54, "Priv & Flags"}};
const int bars[] = {7, 34, 52};
const list_span blanks[] = {{2, 5}, {9, 32}, {36, 50}, {54, 77}};

}  // namespace

int user_search(editor_session& s) {
    return search_first(" Search for a User ", "Please wait.  Searching for pattern among users.", s.user_pattern,
                        count(s), [&s](int index, const char* pattern) { return user_matches(s, index, pattern); });
}

int user_search_next(editor_session& s, int from) {
    return search_again("Please wait.  Searching for pattern among users.", s.user_pattern, from, count(s),
                        [&s](int index, const char* pattern) { return user_matches(s, index, pattern); });
}

void user_list_screen(editor_session& s) { user_list_screen_at(s, 0); }

void user_list_screen_at(editor_session& s, int index) {
    const record_list_def def = {
        .title = " Select User Record for Editing ",
        .headings = headings,
        .bar_cols = bars,
        .blank = blanks,
        .add_text = "< Add a new user >",
        .add_col = 9,
        .count = [&s] { return count(s); },
        .draw_line = [&s](int i, int row) { draw_line(s, i, row); },
        .search = [&s] { return user_search(s); },
        .search_next = [&s](int from) { return user_search_next(s, from); },
        .enter = [&s](int i) { return enter(s, i); },
        .on_open = [&s] { s.user_pattern[0] = 0; },
    };
    record_list_run(def, index);
}
