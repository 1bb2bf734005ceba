// The listing editor: one file area's filelist.bbs, five entries a page.
// Every stored entry is written at once in place; a deletion rewrites the
// file without the entry at once.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/change_journal.h"
#include "bbsdata/data_path.h"
#include "bbsdata/packed_date.h"
#include "bbsdata/record_file.h"
#include "bbsdata/shared_file.h"
#include "kvconf/editor_session.h"
#include "kvconf/notice.h"
#include "kvconf/record_editors.h"
#include "kvconf/record_fields.h"
#include "kvconf/shared_files.h"
#include "platform/bbs_path.h"
#include "platform/console.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/host_path.h"
#include "platform/packed_date.h"
#include "platform/write_intent.h"
#include "tui/color_date.h"
#include "tui/colors.h"
#include "tui/field_edit.h"
#include "tui/help.h"
#include "tui/mouse.h"
#include "tui/window.h"

namespace {

constexpr int slots = 5;

// The listing being edited.
struct listing {
    explicit listing(editor_session& s) : session(s) {}
    editor_session& session;
    const file_area* area = nullptr;
    io_fd fd;          // closed with the listing
    std::string host;  // where filelist.bbs was opened
    int entry_count = 0;
    list_pager pager{slots, 3, true};
    file_entry page[slots];
};
std::uint16_t bar_attr() { return (color_box2_normal & 0x70) == 0x70 ? color_box2_normal : 0x70; }

int slot_row(int k) { return 9 + 3 * k; }

// Value areas of a slot: row offset, column, width.
struct area_cell {
    int dr, col, width;
    const char* empty;
};
const area_cell value_areas[] = {
    {0, 2, 4, nullptr},     {0, 7, 16, nullptr}, {0, 28, 8, "__/__/__"},
    {0, 37, 40, nullptr},   {1, 7, 3, "___"},    {1, 11, 16, "abcdefghijklmnop"},
    {1, 28, 8, "__/__/__"}, {1, 37, 5, nullptr}, {1, 43, 4, nullptr},
    {1, 49, 28, nullptr},   {2, 7, 70, nullptr},
};

void draw_template(int k) {
    const int r = slot_row(k);
    for (const area_cell& a : value_areas) {
        const pos_t p = make_pos(r + a.dr, a.col);
        if (a.empty)
            scr_put_text(p, static_cast<std::uint16_t>(a.width), color_box2_normal, a.empty);
        else
            scr_put_cells('_', color_box2_normal, p, static_cast<std::uint16_t>(a.width));
    }
}

// The entry number starts at column 2; one past 9999 starts at column 1 so
// that a blank stays before the file name, a larger one is marked.
void draw_entry_number(int r, unsigned number) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", number);
    const std::size_t len = std::strlen(text);
    scr_put_cells(' ', color_box1_normal, make_pos(r, 1), 1);
    if (len == 5)
        scr_put_text(make_pos(r, 1), 5, color_box2_normal, text);
    else
        number_text_show(make_pos(r, 2), 4, color_box2_normal, text);
}

void draw_values(listing& cur, int k) {
    const file_entry& e = cur.page[k];
    const int r = slot_row(k);
    const std::uint16_t at = color_box2_normal;
    const unsigned i = static_cast<unsigned>(cur.pager.top + k);
    draw_entry_number(r, i + 1);
    scr_put_text(make_pos(r, 7), 16, at, std::string(e.text(file_entry::file_name)).c_str());
    date_show(make_pos(r, 28), e.get(file_entry::upload_date), at);
    scr_put_text(make_pos(r, 37), 40, at, std::string(e.text(file_entry::uploader)).c_str());
    char priv[12];  // a 16-bit level: one wider than 3 digits is marked, the flags follow at once
    std::snprintf(priv, sizeof priv, "%3u", static_cast<unsigned>(e.get(file_entry::view_priv)));
    number_text_show(make_pos(r + 1, 7), 3, at, priv);
    flags_show(make_pos(r + 1, 11), e.get(file_entry::view_flags), at);
    date_show(make_pos(r + 1, 28), e.get(file_entry::download_date), at);
    scr_printf(make_pos(r + 1, 37), 5, at, "%u", static_cast<unsigned>(e.get(file_entry::download_count)));
    const unsigned number = e.get(file_entry::area_number);
    scr_put_cells(' ', color_box1_normal, make_pos(r + 1, 47), 1);
    scr_printf(make_pos(r + 1, 43), 5, at, "%u", number);  // 5 digits leave a blank before the name
    scr_put_text(make_pos(r + 1, 49), 28, at, entry_area_name(cur.session.file_area_list, number, cur.area).c_str());
    scr_put_text(make_pos(r + 2, 7), 70, at, std::string(e.text(file_entry::description)).c_str());
}

void draw_count(listing& cur) {
    // The row is free up to the frame: ten cells show any count.
    scr_put_cells(' ', color_box2_normal, make_pos(2, 69), 10);
    scr_printf(make_pos(2, 69), 10, color_box2_normal, "%u", static_cast<unsigned>(cur.entry_count));
}

void load_page(listing& cur) {
    for (file_entry& e : cur.page) e.clear();
    for (int r = 9; r <= 23; ++r) scr_put_cells(' ', color_box1_normal, make_pos(r, 2), 76);
    for (int k = 0; k < slots; ++k) {
        draw_template(k);
        const int i = cur.pager.top + k;
        if (i >= cur.entry_count || read_record(cur.fd.get(), static_cast<std::size_t>(i), cur.page[k]) != 1) break;
        draw_values(cur, k);
    }
}

void paint_bar(listing& cur, std::uint16_t attr) {
    const int r = slot_row(cur.pager.cursor - cur.pager.top);
    for (int d = 0; d < 3; ++d) scr_put_attrs(make_pos(r + d, 2), 76, attr);
}

void unpaint_bar(listing& cur) {
    const int r = slot_row(cur.pager.cursor - cur.pager.top);
    paint_bar(cur, color_box1_normal);
    for (const area_cell& a : value_areas)
        scr_put_attrs(make_pos(r + a.dr, a.col), static_cast<std::uint16_t>(a.width), color_box2_normal);
}

void draw_screen(listing& cur) {
    const std::uint16_t n = color_box1_normal;
    scr_put_text(make_pos(2, 3), 10, n, "File Area:");
    char number[12];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(cur.area->get(file_area::area_number)));
    scr_put_cells(' ', color_box2_normal, make_pos(2, 14), 4);
    number_text_show(make_pos(2, 14), 4, color_box2_normal, number);  // the name follows at column 19
    scr_put_cells(' ', color_box2_normal, make_pos(2, 19), 40);
    scr_put_text(make_pos(2, 19), 40, color_box2_normal, std::string(cur.area->text(file_area::name)).c_str());
    scr_put_text(make_pos(2, 62), 6, n, "Files:");
    for (int r : {4, 8}) {
        scr_put_cells(195, n, make_pos(r, 0), 1);
        scr_put_cells(196, n, make_pos(r, 1), 78);
        scr_put_cells(180, n, make_pos(r, 79), 1);
    }
    scr_put_cells('#', n, make_pos(5, 2), 3);
    scr_put_text(make_pos(5, 7), 20, n, "Filename");
    scr_put_text(make_pos(5, 28), 8, n, "UL Date");
    scr_put_text(make_pos(5, 37), 20, n, "Uploaded By");
    scr_put_text(make_pos(6, 7), 20, n, "Access Priv & Flags");
    scr_put_text(make_pos(6, 28), 8, n, "DL Date");
    scr_put_text(make_pos(6, 37), 5, n, "#DLs");
    scr_put_text(make_pos(6, 43), 20, n, "Location of File");
    scr_put_text(make_pos(7, 7), 20, n, "File Description");
}

// The count and the page as the file holds them now, the cursor on `at` (or
// as near as the listing now allows).
void reload_listing(listing& cur, int at) {
    const long n = record_count(cur.fd.get(), file_entry::record_size);
    if (n >= 0) cur.entry_count = static_cast<int>(n);
    draw_count(cur);
    unpaint_bar(cur);
    cur.pager.place(at > cur.entry_count ? cur.entry_count : at);
    load_page(cur);
}

void edit_entry(listing& cur) {
    const int index = cur.pager.cursor;
    const int k = index - cur.pager.top;
    const bool adding = index == cur.entry_count;
    file_entry work;
    if (adding) {
        work = new_file_entry(*cur.area);
        work.set(file_entry::upload_date, packed_date_today());
    } else {
        // The form starts from the entry as it is now, not as the page was read.
        file_error ignored;
        follow_name(cur.fd.get(), cur.host, O_RDWR, ignored);
        if (read_record(cur.fd.get(), static_cast<std::size_t>(index), work) != 1) work = cur.page[k];
    }
    const file_entry original = work;
    file_entry written;
    store_result r;
    // Not stored (the reason shown): back to the form with the changes, still
    // to be stored, to try again or leave them with Esc.
    for (bool failed = false; r.status != store_status::stored; failed = true) {
        if (file_entry_form(cur.session.file_area_list, work, index, failed) != 1) {
            if (failed) load_page(cur);  // show what the file holds
            return;
        }
        r = store_record_shown(cur.fd.get(), cur.host, "filelist.bbs", filelist_bbs_kind(),
                               static_cast<std::size_t>(index), adding, original.data(), work.data(), written.data());
        if (r.status == store_status::gone) {
            // Removed by another program meanwhile: nothing was written; the listing as it is now.
            reload_listing(cur, index);
            return;
        }
    }
    if (r.index != index) {
        // Another program added entries first, or removed one before it: the listing as it is now.
        reload_listing(cur, static_cast<int>(r.index));
        return;
    }
    cur.page[k] = written;
    draw_template(k);
    draw_values(cur, k);
    if (adding) {
        ++cur.entry_count;
        draw_count(cur);
        if (k + 1 < slots) draw_template(k + 1);
    }
}

// false when the sysop keeps the entry.
bool delete_confirmed(listing& cur, int index) {
    const file_entry& e = cur.page[index - cur.pager.top];
    char question[96];
    std::snprintf(question, sizeof question, "Do you REALLY want to delete record #%u (%s)? ",
                  static_cast<unsigned>(index + 1), std::string(e.text(file_entry::file_name)).c_str());
    return yesno_box("Delete this File Record?", question, color_box2_hilite, color_box2_normal, REC_CLOCK,
                     REC_CLOCK_POS, color_box1_normal) == 1;
}

enum class delete_outcome { done, refused, changed };

// Deletes the entry at the cursor as the page shows it; `changed` when the
// file holds another value there now (nothing deleted).
// The journal's entry for a consolidating delete: the listing before and after.
journal_write journal_delete(int fd, const std::string& host, std::size_t index) {
    if (!journal_active()) return {};
    std::string before;
    if (!read_whole_file(fd, before)) return {};
    const std::size_t size = file_entry::record_size;
    std::string after = before.substr(0, before.size() - before.size() % size);
    if (index * size < after.size()) after.erase(index * size, size);
    return journal_write::whole(host, before, after);
}

delete_outcome delete_shown_entry(listing& cur) {
    const int index = cur.pager.cursor;
    const file_entry& e = cur.page[index - cur.pager.top];
    // The whole listing is locked while it is rewritten, so no entry another
    // program adds or changes meanwhile is lost; what it did before is read here.
    screen_lock_wait wait;
    file_error lock_error;
    const std::string bare = "filelist.bbs";
    file_lock lock = lock_named_whole({.fd = cur.fd.get(), .host = cur.host, .name = bare}, wait, lock_error);
    if (!lock) {
        lock_error_box(lock_error, "filelist.bbs", "deleted");
        return delete_outcome::refused;
    }
    file_entry now;
    const int got = read_record(cur.fd.get(), static_cast<std::size_t>(index), now);
    if (got < 0) {
        const std::string msg = "Not deleted, listing unchanged: " + file_error_now(cur.host, "read").reason();
        lock.release();
        error_box(ERROR_BOX_ERROR, REC_CLOCK, msg.c_str(), REC_CLOCK_POS, color_box1_normal);
        return delete_outcome::refused;
    }
    if (got != 1 || now.raw != e.raw) {
        lock.release();
        notice("This entry was changed by another program. Nothing was deleted.");
        return delete_outcome::changed;
    }
    WINDOW* box = info_box("Please wait.  Deleting entry and consolidating file listing records.", color_box2_hilite);
    con().flush();  // the box is seen while the file is rewritten
    file_error error;
    const int locked_fd = cur.fd.get();
    int fd = cur.fd.release();
    journal_write entry = journal_delete(fd, cur.host, static_cast<std::size_t>(index));
    const int rc = delete_record(fd, cur.host, static_cast<std::size_t>(index), file_entry::record_size, error,
                                 data_dir_host(cur.session.bbs_path));
    entry.finish(rc != -1);
    cur.fd.reset(fd);
    if (fd != locked_fd) lock.forget();  // the old descriptor went, and its lock with it
    lock.release();
    if (box) info_box_close(box);
    if (rc == -2) {
        std::string msg =
            "Deleted, but not yet all written: " + error.reason() + ". The next program to open the data finishes it.";
        error_box(ERROR_BOX_ERROR, REC_CLOCK, msg.c_str(), REC_CLOCK_POS, color_box1_normal);
    } else if (rc != 0) {
        // The step and the reason are what the sysop needs; the box wraps a long one.
        std::string msg = "Not deleted, listing unchanged: " + error.reason();
        error_box(ERROR_BOX_ERROR, REC_CLOCK, msg.c_str(), REC_CLOCK_POS, color_box1_normal);
        return delete_outcome::refused;
    }
    const long n = record_count(cur.fd.get(), file_entry::record_size);
    cur.entry_count = n >= 0 ? static_cast<int>(n) : cur.entry_count - 1;
    draw_count(cur);
    load_page(cur);
    return delete_outcome::done;
}

// A delete refused because another program changed the entry shows the entry
// as it is now and asks again.
void delete_entry(listing& cur) {
    while (delete_confirmed(cur, cur.pager.cursor)) {
        if (delete_shown_entry(cur) != delete_outcome::changed) return;
        reload_listing(cur, cur.pager.cursor);
        if (cur.pager.cursor >= cur.entry_count) return;  // no entry there any more
        paint_bar(cur, bar_attr());
    }
}

// A text field of a record in a buffer, up to its terminator.
std::string_view field_text(const std::uint8_t* rec, text_field f) {
    const char* p = reinterpret_cast<const char*>(rec + f.off);
    const void* nul = std::memchr(p, 0, f.size - 1);
    return {p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : f.size - 1};
}

// Reads the listing from `from` on in large blocks; index of the first match or -1.
int scan_file(listing& cur, int from, const char* pattern) {
    constexpr std::size_t block = 85;  // entries per read: about 32 KB, so the scan reads from cache
    std::vector<std::uint8_t> buf(block * file_entry::record_size);
    for (std::size_t i = from < 0 ? 0 : static_cast<std::size_t>(from);;) {
        const ssize_t got =
            host_io().pread_full(cur.fd.get(), buf.data(), buf.size(), static_cast<off_t>(i * file_entry::record_size));
        if (got <= 0) return -1;
        const std::size_t whole = static_cast<std::size_t>(got) / file_entry::record_size;
        for (std::size_t k = 0; k < whole; ++k, ++i) {
            const std::uint8_t* rec = buf.data() + k * file_entry::record_size;
            if (upper_contains(field_text(rec, file_entry::file_name), pattern) ||
                upper_contains(field_text(rec, file_entry::description), pattern))
                return static_cast<int>(i);
        }
        if (whole < block) return -1;  // stops at the first incomplete record
    }
}

int search_from(listing& cur, int from) {
    WINDOW* box = info_box("Please wait.  Searching for pattern among file names and descriptions.", color_box2_hilite);
    con().flush();  // the box is seen while the file is read
    const int found = scan_file(cur, from, cur.session.entry_pattern);
    if (box) info_box_close(box);
    if (found < 0) search_report_miss(cur.session.entry_pattern);
    return found;
}

int entry_search(listing& cur) {
    if (search_ask(" Search for a Filename or Description ", cur.session.entry_pattern) != 1) return -1;
    return search_from(cur, 0);
}

int entry_search_next(listing& cur, int from) {
    if (!cur.session.entry_pattern[0]) return search_report_no_pattern();
    return search_from(cur, from + 1);
}

// A write of the listing another program was killed in is finished or
// undone before the listing is read (its record is in the data directory, or
// beside the listing when that one could not take it).
void finish_interrupted_listing_write(const char* bbs_path, const std::string& stored) {
    screen_lock_wait wait;
    file_error e = finish_interrupted_writes(data_dir_host(bbs_path), wait);
    const resolved_path beside = resolve_for_create(stored);
    if (!e && beside.ok()) e = finish_interrupted_writes(directory_of(beside.host), wait);
    if (!e) return;
    const std::string msg = "An interrupted write could not be finished: " + e.message();
    error_box(ERROR_BOX_ERROR, REC_CLOCK, msg.c_str(), REC_CLOCK_POS, color_box1_normal);
}

}  // namespace

std::string entry_area_name(const record_list<file_area>& areas, unsigned number, const file_area* own) {
    const file_area* found = own && own->get(file_area::area_number) == number ? own : nullptr;
    for (std::size_t i = 0; !found && i < areas.count(); ++i)
        if (areas[i]->get(file_area::area_number) == number) found = areas[i];
    if (!found) return "<Unknown File Area>";
    return std::string(found->text(file_area::name));
}

void listing_editor(editor_session& s, const file_area& area) {
    window_guard w(record_window_open(" Edit File Area Listing "), false);
    if (!w) return;
    // Closed when the listing is left, however it is left.
    listing cur{s};
    cur.area = &area;
    draw_screen(cur);
    const std::string dir = listing_directory(area);
    if (dir.empty()) {
        notice("There is no path indicated for this file area");
        return;
    }
    const std::string stored = filelist_bbs_path(area);
    finish_interrupted_listing_write(s.bbs_path, stored);
    resolved_path res;
    cur.fd.reset(open_stored(stored, "r+b", &res));
    if (!cur.fd) cur.fd.reset(open_stored(stored, "w+b", &res));
    if (!cur.fd) {
        error_box(ERROR_BOX_ERROR, REC_CLOCK, "Unable to open/create filelist.bbs in this area!", REC_CLOCK_POS,
                  color_box1_normal);
        return;
    }
    cur.host = res.host;
    const long n = record_count(cur.fd.get(), file_entry::record_size);
    cur.entry_count = n > 0 ? static_cast<int>(n) : 0;
    draw_count(cur);
    load_page(cur);
    const std::uint16_t bar = bar_attr();
    const mouse_claim clicks([&cur](const mouse_event& e) {
        return !mouse_is_press(e) ||
               (e.col >= 2 && e.col < 78 && cur.pager.shows(e.row, slot_row(0), cur.entry_count, 3));
    });
    for (;;) {
        paint_bar(cur, bar);
        std::uint16_t key = key_wait_with_help("select edit", REC_CLOCK, REC_CLOCK_POS, color_box1_normal);
        if (key == KEY_MOUSE) {
            unpaint_bar(cur);
            key = cur.pager.mouse(mouse_last(), slot_row(0), 3);
            if (key == 0) continue;
        }
        if (key == KEY_ESC) break;
        switch (key) {
        case KEY_F5:
        case KEY_F6: {
            const int r = key == KEY_F5 ? entry_search(cur) : entry_search_next(cur, cur.pager.cursor);
            if (r < 0 || r == cur.pager.cursor) break;
            unpaint_bar(cur);
            if (cur.pager.place(r)) load_page(cur);
            break;
        }
        case KEY_ENTER: edit_entry(cur); break;
        case KEY_DEL:
            if (cur.entry_count > 0 && cur.pager.cursor < cur.entry_count) delete_entry(cur);
            break;
        default: {
            unpaint_bar(cur);
            const int moved = cur.pager.move(key, cur.entry_count);
            if (moved < 0)
                beep_error();
            else if (moved == 1)
                load_page(cur);
        }
        }
    }
}
