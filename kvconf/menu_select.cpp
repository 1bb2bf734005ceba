// The menu file selection screen: lists the menu files of the menu directory
// and edits, adds, copies, deletes and renames them. Every change is made to
// the files at once.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbsdata/change_journal.h"
#include "bbsdata/menu_file.h"
#include "bbsdata/record_file.h"
#include "kvconf/editor_session.h"
#include "kvconf/menu_editor.h"
#include "kvconf/notice.h"
#include "kvconf/screens.h"
#include "platform/bbs_path.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "tui/colors.h"
#include "tui/field_edit.h"
#include "tui/mouse.h"
#include "tui/window.h"

namespace {

// Keeps the names of the menu directory in a sorted list beside the files on disk, with one
// highlighted index. menu_select reads the directory, then loops: it draws the highlight, waits
// for a key or click, turns a click into a key or a new index, and passes commands to the edit,
// add, copy, delete and rename functions. These work on the disk first and change the list only
// after that succeeded, then redraw it. All of them take the current file from the shared index,
// which must stay below the count whenever the list is not empty.
constexpr int NAMES_SHOWN = 140;       // 7 columns of 20
constexpr std::size_t NAME_SIZE = 13;  // 8 + "." + 3 + NUL

struct menu_name {
    char name[NAME_SIZE];
};

// Folds ASCII letters only; other byte values compare as they are.
int fold(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// Orders names without regard to case and returns 0 when they match. A string that ends first
// meets a nonzero byte in the other and sorts ahead, so neither pointer runs past its end.
// MAIN.MNU comes before MAIN2.MNU because the dot has a lower code than the digit.
int compare_names(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int d = fold(static_cast<unsigned char>(*a)) - fold(static_cast<unsigned char>(*b));
        if (d || !*a) return d;
    }
}

void out_of_memory() { error_box(ERROR_BOX_FATAL, 0, "Error: Out of memory to allocate structures!", 0, 0); }

struct selection {
    editor_session& session;
    record_list<menu_name> names{20};
    // Position in the sorted list; it goes stale when the order changes, which is why
    // sort_and_select looks the file up again.
    std::size_t index = 0;

    std::size_t count() const { return names.count(); }
    const char* name(std::size_t i) const { return names[i]->name; }

    std::string path_of(const char* file) const {
        // Works on a copied string, so the separator is added for this path only and the
        // configured path is not altered.
        std::string p(std::as_const(session.config).text(bbs_config::menu_path));
        add_trailing_backslash(p);
        return p + file;
    }
    void add(const char* file) {
        menu_name n{};
        std::snprintf(n.name, sizeof n.name, "%s", file);
        if (!names.append(n)) out_of_memory();
    }
    void sort() {
        names.sort([](const menu_name* a, const menu_name* b) { return compare_names(a->name, b->name); });
    }
    // Ignores case, so the callers that check for a name in use also catch one that differs only
    // in upper and lower case.
    long find(const char* file) const {
        for (std::size_t i = 0; i < count(); ++i)
            if (compare_names(name(i), file) == 0) return static_cast<long>(i);
        return -1;
    }
    // Sorts and moves the highlight to `file`.
    void sort_and_select(const char* file) {
        sort();
        long i = find(file);
        // Falls back to the first name if the file is not in the list.
        index = i < 0 ? 0 : static_cast<std::size_t>(i);
    }
};

// Fills columns of 20 names from top to bottom. Index 23 is the fourth row of the second column:
// row 2 + 3 = 5 and column offset + 11. Names are drawn with offset 3 and highlighted with offset
// 2, so the bar starts one cell before the text.
pos_t name_pos(std::size_t i, int col_offset) {
    return make_pos(2 + static_cast<int>(i % 20), col_offset + 11 * static_cast<int>(i / 20));
}

void draw_list(const selection& s) {
    scr_fill_region(make_pos(2, 1), make_pos(21, 78), color_box1_normal);
    // Names past the 140th stay in the list and can be selected, but are neither drawn nor
    // highlighted.
    for (std::size_t i = 0; i < s.count() && i < NAMES_SHOWN; ++i) {
        const char* n = s.name(i);
        const char* dot = std::strchr(n, '.');
        // Shows only the part before the dot, so MAIN.MNU appears as MAIN.
        auto len = static_cast<std::uint16_t>(dot ? dot - n : static_cast<long>(std::strlen(n)));
        if (len) scr_put_text(name_pos(i, 3), len, color_box1_normal, n);
    }
}

// The commands on the bottom row, each chosen by a click on it as by its letter.
struct command_place {
    int col, width;
    char key;
};
// Columns and widths match the texts that draw_frame_texts puts on row 23; a changed text needs
// its entry here changed too, or clicks will miss it.
constexpr command_place commands[] = {{2, 13, 'E'}, {17, 12, 'A'}, {31, 13, 'C'}, {46, 15, 'D'}, {63, 15, 'R'}};

// The name under a click, or -1.
long name_at(const selection& s, const mouse_event& e) {
    if (e.row < 2 || e.row > 21 || e.col < 2) return -1;
    // The reverse of name_pos for the highlighted area. A click at row 5, column 14 gives column
    // 12 / 11 = 1 and index 20 + 3 = 23.
    const int column = (e.col - 2) / 11;
    // Each column is 11 cells apart but its bar is 10 wide, so the last cell is a gap that belongs
    // to no name.
    if ((e.col - 2) % 11 >= 10) return -1;
    const std::size_t i = static_cast<std::size_t>(column) * 20 + static_cast<std::size_t>(e.row - 2);
    return i < s.count() && i < NAMES_SHOWN ? static_cast<long>(i) : -1;
}

char command_at(const mouse_event& e) {
    if (e.row != 23) return 0;
    for (const command_place& c : commands)
        if (e.col >= c.col && e.col < c.col + c.width) return c.key;
    return 0;
}

// A click on a name puts the highlight there (a double click edits it, as
// Enter); a click on a command is its letter; the wheel is Up and Down.
std::uint16_t mouse_key(selection& s, const mouse_event& e) {
    if (e.kind == mouse_event::wheel_up) return KEY_UP;
    if (e.kind == mouse_event::wheel_down) return KEY_DOWN;
    if (char c = command_at(e)) return static_cast<std::uint16_t>(c);
    // Needs a click that hits a name, because -1 would become a huge index in the cast. The filter
    // given to mouse_claim turns down presses that hit neither a name nor a command.
    s.index = static_cast<std::size_t>(name_at(s, e));
    // Zero tells the main loop that only the highlight moved and no command is to run.
    return e.double_click ? KEY_ENTER : 0;
}

void highlight(const selection& s, std::uint16_t attr) {
    if (s.count() && s.index < NAMES_SHOWN) scr_put_attrs(name_pos(s.index, 2), 10, attr);
}

// The shared dialog of rename, copy and add: the typed name with ".MNU", or
// "" when the user left it without a name.
std::string ask_name(const char* title, const std::string& text, const char* label, pos_t field, bool short_box) {
    // The short box ends one row higher and suits a call without a label, whose field sits on the
    // same row as the text.
    WINDOW* w = win_open_shadow(make_pos(10, 1), make_pos(short_box ? 14 : 15, 78), color_box2_normal, 1);
    if (!w) {
        error_box(ERROR_BOX_ERROR, 1, "Unable to open window", make_pos(0, 50), color_box1_normal);
        return "";
    }
    scr_put_text(make_pos(10, 2), 0, color_box2_hilite, title);
    scr_put_text(make_pos(12, 3), 74, color_box2_normal, text.c_str());
    if (label) scr_put_text(make_pos(13, 3), 0, color_box2_normal, label);
    scr_put_cells('_', color_box1_normal, field, 8);
    // Eight characters and the terminator; with .MNU added the name has at most 12 characters and
    // fits NAME_SIZE.
    char value[9] = "";
    std::uint16_t r = field_edit(field, color_box1_hilite, color_box1_normal, 1, make_pos(0, 50), color_box1_normal,
                                 "F08", value, basename_char_filter);
    win_close_shadow(w);
    // Leaving the field by another key and accepting it empty look the same to the callers: both
    // mean do nothing.
    if (r != EDIT_ACCEPT || !value[0]) return "";
    return std::string(value) + ".MNU";
}

void edit_menu(selection& s) {
    menu_file f;
    file_error err;
    if (!menu_file_open(f, s.path_of(s.name(s.index)), err)) {
        notice("Unable to open \"" + std::string(s.name(s.index)) + "\"...aborting edit!");
        return;
    }
    menu_edit(s.session.preview, f, s.name(s.index));
    menu_file_close(f);
}

void delete_menu(selection& s) {
    std::string q = "Are you sure that you want to delete \"" + std::string(s.name(s.index)) + "\"? (Y/N) ";
    if (!yesno_box("Delete Menu File?", q.c_str(), color_box2_hilite, color_box2_normal, 1, make_pos(0, 50),
                   color_box1_normal))
        return;
    if (unlink_stored(s.path_of(s.name(s.index))) != 0) {
        notice("Unable to delete file!");
        return;
    }
    s.names.remove_at(s.index);
    // The index now points at the name that followed the deleted one. Only when the last name was
    // deleted does it go back to the top.
    if (s.index >= s.count()) s.index = 0;
    draw_list(s);
}

void rename_menu(selection& s) {
    std::string old_name = s.name(s.index);
    std::string to = ask_name(" Rename Menu File? ", "Please enter the name to which to rename \"" + old_name + "\".",
                              "Rename to:", make_pos(13, 14), false);
    // A name that differs only in case counts as unchanged, so this screen cannot be used to
    // change just the case of a file name.
    if (to.empty() || compare_names(to.c_str(), old_name.c_str()) == 0) return;
    // Never replace a file: also one whose name differs only in case.
    std::string to_path = s.path_of(to.c_str());
    // The list alone is not enough: it is read once when the screen opens and leaves out names
    // that are too long, so the disk is asked as well.
    bool taken = s.find(to.c_str()) >= 0 || resolve_existing(to_path).ok();
    if (taken || rename_stored(s.path_of(old_name.c_str()), to_path) != 0) {
        notice("Unable to rename \"" + old_name + "\" to \"" + to + "\"!");
        return;
    }
    // The entry is renamed in place and may now be out of order, so the sort has to follow.
    std::snprintf(s.names[s.index]->name, NAME_SIZE, "%s", to.c_str());
    s.sort_and_select(to.c_str());
    draw_list(s);
}

// Copies the bytes of one open file to another; false on a read or write error.
bool copy_bytes(int from, int to) {
    file_io& io = host_io();
    char buf[100];
    for (;;) {
        ssize_t n = io.read(from, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return io.fsync(to) == 0;
        if (io.write_all(to, buf, static_cast<std::size_t>(n)) != 0) return false;
    }
}

void copy_menu(selection& s) {
    std::string from_name = s.name(s.index);
    std::string to = ask_name(" Copy Menu File? ", "Please enter the name to which to copy \"" + from_name + "\".",
                              "Copy to:", make_pos(13, 12), false);
    if (to.empty()) return;
    std::string to_path = s.path_of(to.c_str());
    if (s.find(to.c_str()) >= 0 || resolve_existing(to_path).ok()) {
        notice("The menu file \"" + to + "\" already exists...aborting copy!");
        return;
    }
    // The source is opened before the destination is created, so a source that cannot be opened
    // leaves no empty new file behind.
    io_fd src(open_stored(s.path_of(from_name.c_str()), "rb"));
    if (!src.ok()) {
        notice("Unable to open source file...aborting copy!");
        return;
    }
    io_fd dst(open_stored(to_path, "wb"));
    if (!dst.ok()) {
        notice("Unable to create destination file...aborting copy!");
        return;
    }
    journal_write entry;
    if (journal_active()) {
        std::string bytes;
        if (!read_whole_file(src.get(), bytes)) bytes.clear();
        // The destination exists by now because the open above created it, so it can be resolved
        // as an existing file.
        entry = journal_write::whole(resolve_existing(to_path).host, std::nullopt, bytes);
    }
    bool ok = copy_bytes(src.get(), dst.get());
    // Closing can report a late write error, so it comes before the result is passed to the
    // journal entry and before the success test.
    if (dst.close() != 0) ok = false;
    entry.finish(ok);
    src.close();
    if (!ok) {
        // A partial copy is no menu: remove it.
        unlink_stored(to_path);
        notice("Unable to write destination file...aborting copy!");
        return;
    }
    s.add(to.c_str());
    s.sort_and_select(to.c_str());
    draw_list(s);
}

void add_menu(selection& s) {
    std::string to = ask_name(" Add a New Menu File? ", "Enter the new menu name:", nullptr, make_pos(12, 28), true);
    if (to.empty()) return;
    std::string to_path = s.path_of(to.c_str());
    if (s.find(to.c_str()) >= 0 || resolve_existing(to_path).ok()) {
        notice("The menu file \"" + to + "\" already exists...aborting addition!");
        return;
    }
    file_error err;
    menu_header fresh;
    menu_header_init(fresh);
    // The entry is made before the file exists, so the path is resolved for creation, unlike in
    // copy_menu. It carries the bytes of a freshly initialised header and is finished with the
    // outcome of menu_create.
    journal_write entry = journal_write::whole(resolve_for_create(to_path).host, std::nullopt,
                                               {reinterpret_cast<const char*>(fresh.data()), menu_header::record_size});
    const bool made = menu_create(to_path, err);
    entry.finish(made);
    if (!made) {
        notice("Unable to create the new menu file \"" + to + "\"!");
        return;
    }
    s.add(to.c_str());
    s.sort_and_select(to.c_str());
    draw_list(s);
}

void draw_frame_texts() {
    scr_put_text(make_pos(0, 1), 40, color_box1_hilite, " Menu Editor Selection Screen ");
    scr_put_cells(0xC3, color_box1_normal, make_pos(22, 0), 1);
    scr_put_cells(0xC4, color_box1_normal, make_pos(22, 1), 78);
    scr_put_cells(0xB4, color_box1_normal, make_pos(22, 79), 1);
    scr_put_text(make_pos(23, 2), 0, color_box1_hilite, "[E] Edit menu");
    scr_put_text(make_pos(23, 17), 0, color_box1_hilite, "[A] Add menu");
    scr_put_text(make_pos(23, 31), 0, color_box1_hilite, "[C] Copy menu");
    scr_put_text(make_pos(23, 46), 0, color_box1_hilite, "[D] Delete menu");
    scr_put_text(make_pos(23, 63), 0, color_box1_hilite, "[R] Rename menu");
}

// False only when the menu directory does not exist; one that cannot be
// searched gives an empty list.
bool list_directory(selection& s) {
    // Only read: the configuration's path stays as it is, terminated or not.
    const std::string path(std::as_const(s.session.config).text(bbs_config::menu_path));
    // An empty setting means the current directory.
    const std::string dir = path.empty() ? "." : path;
    std::vector<found_file> found;
    if (!list_matching(dir, "*.mnu", found)) {
        // Listing can fail for a missing directory or for one that cannot be read. Checking the
        // path itself tells them apart, and only the first makes the caller give up.
        resolved_path r = resolve_existing(dir);
        struct stat st {};
        return r.ok() && host_io().stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    for (const found_file& f : found)
        if (f.name.size() < NAME_SIZE) s.add(f.name.c_str());  // only names the BBS can hold
    s.sort();
    return true;
}

}  // namespace

void menu_select(editor_session& session) {
    window_guard w = win_open_guarded(make_pos(0, 0), make_pos(24, 79), color_box1_normal, 1);
    if (!w) {
        window_failed_notice(make_pos(23, 50));
        return;
    }
    draw_frame_texts();
    selection s{session};
    if (!list_directory(s)) {
        notice("The specified menu path is invalid, please correct it!");
        return;
    }
    draw_list(s);
    // The filter refers to s and is declared after it, so it is destroyed before the list it
    // reads.
    const mouse_claim clicks(
        [&s](const mouse_event& e) { return !mouse_is_press(e) || command_at(e) || name_at(s, e) >= 0; });
    for (;;) {
        cursor_shape(0);
        highlight(s, 0x70);
        std::uint16_t key = key_wait(0, 0, 0);
        // Taken before the command runs, so the arrow keys below work with the count that the
        // current index belongs to.
        std::size_t n = s.count();
        if (key == KEY_MOUSE) {
            // The old bar is removed first, because mouse_key may change the index and the former
            // position would be lost.
            highlight(s, color_box1_normal);
            key = mouse_key(s, mouse_last());
            if (key == 0) continue;
        }
        if (key == KEY_ESC) break;
        // With no names only adding makes sense. This also protects the cases below, where n - 1
        // would wrap around and the file commands would use a name that does not exist. Esc is
        // tested earlier so that an empty screen can still be left.
        if (n == 0 && key != 'A' && key != 'a') continue;
        highlight(s, color_box1_normal);
        // The dialogs and notices tick a clock on the title row, which this
        // screen does not keep: put the row back so no stopped clock stays.
        std::uint8_t title_row[2 * 80];
        scr_read_cells(title_row, make_pos(0, 0), 80);
        switch (key) {
        case KEY_UP: s.index = s.index == 0 ? n - 1 : s.index - 1; break;
        case KEY_DOWN: s.index = s.index + 1 >= n ? 0 : s.index + 1; break;
        case KEY_LEFT:
            if (n > 20) {
                if (s.index >= 20) {
                    s.index -= 20;
                } else {
                    // Wraps to the same row in the last column, or one column back if that row is
                    // empty there. With 45 names, index 3 goes to 43, while index 10 gives 50 and
                    // ends at 30.
                    s.index += 20 * (n / 20);
                    if (s.index >= n) s.index -= 20;
                }
            }
            break;
        case KEY_RIGHT:
            // Past the last column it returns to the same row of the first: with 45 names, index
            // 30 would become 50 and so goes to 30 % 20 = 10.
            if (n > 20) s.index = s.index + 20 < n ? s.index + 20 : s.index % 20;
            break;
        case KEY_HOME: s.index = 0; break;
        case KEY_END: s.index = n - 1; break;
        case KEY_ENTER:
        case 'E':
        case 'e': edit_menu(s); break;
        case 'A':
        case 'a': add_menu(s); break;
        case 'C':
        case 'c': copy_menu(s); break;
        case 'D':
        case 'd': delete_menu(s); break;
        case 'R':
        case 'r': rename_menu(s); break;
        default: break;
        }
        scr_write_cells(title_row, make_pos(0, 0), 80);
    }
    s.names.clear();
    w.close();
}
