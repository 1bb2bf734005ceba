/*
 * Runs the editor's menus in text windows and holds the tables that describe them. main_menu draws
 * the main screen and calls s_menu, which takes keys and clicks and hands the chosen item to act;
 * act saves the whole screen, runs the action and puts the screen back. Submenus are themselves
 * such actions, so calls of s_menu nest. They share the session's redraw_main_menu: once it is
 * set, each level ends after its current pass, until main_menu clears it and draws everything
 * anew.
 */
#include "kvconf/s_menu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "kvconf/editor_session.h"
#include "kvconf/problem_list.h"
#include "kvconf/screens.h"
#include "platform/bbs_path.h"
#include "platform/console.h"
#include "platform/process.h"
#include "tui/colors.h"
#include "tui/help.h"
#include "tui/mouse.h"
#include "tui/window.h"

// A null pointer is allowed here: os2_shell then starts the command processor without the notice.
void (*shell_notice)(const char* text) = tty_write;

namespace {

// The minor number is printed with two digits, so 1 and 0 show as 1.00.
constexpr unsigned version_major = 1, version_minor = 0;
// Row 23 is the lower line of the main screen's frame, so the clock stands on the frame and not
// over a menu's items.
const pos_t clock_pos = make_pos(23, 50);

// The '^' stands just before its hot key, so its offset is also the hot key's offset once the '^'
// is taken out: "^S...Shell" gives 0, where the shown text has its S. Gives -1 for a text without
// '^'.
int hot_key_offset(const char* text) {
    const char* caret = std::strchr(text, '^');
    return caret ? static_cast<int>(caret - text) : -1;
}

// The item's text without its '^', then the hot key over its own place.
void draw_item(pos_t pos, int w, std::uint16_t hilite, std::uint16_t normal, const menu_item& item, int i) {
    // Room for one full row of 80 characters and the closing zero; a longer text is cut.
    char shown[81];
    std::size_t n = 0;
    for (const char* p = item.text; *p && n < sizeof shown - 1; ++p)
        if (*p != '^') shown[n++] = *p;
    shown[n] = 0;
    pos_t at = make_pos(pos_row(pos) + 2 + i, pos_col(pos) + 2);
    scr_put_text(at, static_cast<std::uint16_t>(w), normal, shown);
    int k = hot_key_offset(item.text);
    // A '^' at the very end has no character behind it (k equals n), and one beyond the width
    // would be drawn outside the item; neither gets a hot key cell.
    if (k >= 0 && k < w && k < static_cast<int>(n)) {
        auto ch = static_cast<std::uint8_t>(std::toupper(static_cast<unsigned char>(shown[k])));
        scr_put_cells(ch, hilite, make_pos(pos_row(at), pos_col(at) + k), 1);
    }
}

// The item whose bar row was clicked, or -1.
int item_at(pos_t pos, int w, int count, const mouse_event& e) {
    // The columns are those color_bar paints, one more on each side than the text, so a click
    // anywhere on the bar's width counts.
    if (!mouse_is_press(e) || e.col < pos_col(pos) + 1 || e.col > pos_col(pos) + w + 2) return -1;
    // Items start two rows below the window's top: with the main menu at row 6, a click on row 8
    // is item 0 and one on row 7 gives -1.
    const int i = e.row - pos_row(pos) - 2;
    return i >= 0 && i < count ? i : -1;
}

// Changes attributes only and leaves the characters alone. This also overwrites the hot key's own
// colour, which is why taking the bar away needs draw_item as well.
void color_bar(pos_t pos, int w, int sel, std::uint16_t attr) {
    scr_put_attrs(make_pos(pos_row(pos) + 2 + sel, pos_col(pos) + 1), static_cast<std::uint16_t>(w + 2), attr);
}

// Runs one action between a whole-screen save and restore; false when the
// menu is to be left.
bool act(editor_session& s, const menu_item& item, pos_t pos, int w, std::uint16_t normal, const char* title,
         unsigned line, void (*after)(editor_session&, const menu_item&)) {
    // Both special values are sorted out before anything is saved or called. MENU_LEAVE is a
    // marker and not the address of a function, so it must never reach the call below.
    if (!item.action) return true;
    if (item.action == MENU_LEAVE) return false;
    saved_screen* saved = screen_save(make_pos(0, 0), make_pos(24, 79));
    if (!saved) {
        // `line` serves only this message; the callers pass a fixed number that tells the Enter
        // and click path (200) from the hot key path (258).
        char msg[80];
        std::snprintf(msg, sizeof msg, "Fatal Error: Out of memory [ %s : %u ]!", "s_menu", line);
        error_box(ERROR_BOX_FATAL, 1, msg, clock_pos, color_box1_normal);
        return false;
    }
    help_context_clear();
    // While the action runs, this menu's title loses its highlight; the restore below brings the
    // highlighted one back with the rest of the screen.
    scr_put_centered(make_pos(pos_row(pos), pos_col(pos) + 2), static_cast<std::uint16_t>(w), normal, title);
    item.action(s);
    // The restore comes before `after`, because anything `after` draws, such as the problem count,
    // would otherwise be overwritten by the saved cells.
    screen_restore(saved);
    if (after) after(s, item);
    help_context_set("menus");
    return true;
}

}  // namespace

// Both corners belong to the rectangle, hence the + 1: the whole screen is 25 rows of 80 cells at
// two bytes, 4000 bytes. The caller owns the result and hands it to screen_restore exactly once,
// which frees it.
saved_screen* screen_save(pos_t top_left, pos_t bottom_right) {
    auto* s = new (std::nothrow) saved_screen;
    if (!s) return nullptr;
    int rows = pos_row(bottom_right) - pos_row(top_left) + 1;
    int cols = pos_col(bottom_right) - pos_col(top_left) + 1;
    s->cells = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(rows * cols * 2)];
    // The record is released here too, so a failure leaves nothing allocated and the caller has
    // only nullptr to check.
    if (!s->cells) {
        delete s;
        return nullptr;
    }
    s->top_left = top_left;
    s->bottom_right = bottom_right;
    for (int r = 0; r < rows; ++r)
        scr_read_cells(s->cells + r * cols * 2, make_pos(pos_row(top_left) + r, pos_col(top_left)),
                       static_cast<std::uint16_t>(cols));
    s->cursor_pos = cursor_get();
    s->cursor_lines = cursor_get_type(&s->cursor_attr);
    return s;
}

// Writes to the place the record was read from. The pointer is dead afterwards; nullptr is
// accepted and does nothing.
void screen_restore(saved_screen* s) {
    if (!s) return;
    int rows = pos_row(s->bottom_right) - pos_row(s->top_left) + 1;
    int cols = pos_col(s->bottom_right) - pos_col(s->top_left) + 1;
    for (int r = 0; r < rows; ++r)
        scr_write_cells(s->cells + r * cols * 2, make_pos(pos_row(s->top_left) + r, pos_col(s->top_left)),
                        static_cast<std::uint16_t>(cols));
    cursor_set(s->cursor_pos);
    cursor_set_type(s->cursor_lines, s->cursor_attr);
    delete[] s->cells;
    delete s;
}

// The window is w + 4 columns wide and count + 4 rows high, so the main menu's eleven items at row
// 6 take rows 6 to 20. Nothing is returned: the caller tells a normal leave from a forced one by
// looking at redraw_main_menu.
void s_menu(editor_session& s, pos_t pos, std::uint16_t hilite_attr, std::uint16_t normal_attr, const char* title,
            const menu_item* items, std::uint16_t count, const menu_item* hidden,
            void (*after)(editor_session&, const menu_item&)) {
    // The width is that of the longest text or the title. Item texts are measured with their '^',
    // which is not drawn, so they have a column to spare.
    int w = static_cast<int>(std::strlen(title));
    for (int i = 0; i < count; ++i) w = std::max(w, static_cast<int>(std::strlen(items[i].text)));
    // An empty table must stop here, since the loop below highlights items[0] before it reads a
    // key.
    if (count == 0) return;
    const help_context_scope help("menus");
    const window_guard win =
        win_open_shadow_guarded(pos, make_pos(pos_row(pos) + count + 3, pos_col(pos) + w + 3), normal_attr, 1);
    if (!win) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "Error: Unable to open menu window!");
        error_box(ERROR_BOX_ERROR, 1, msg, clock_pos, color_box1_normal);
        return;
    }
    scr_put_centered(make_pos(pos_row(pos), pos_col(pos) + 2), static_cast<std::uint16_t>(w), hilite_attr, title);
    for (int i = 0; i < count; ++i) draw_item(pos, w, hilite_attr, normal_attr, items[i], i);
    // The bar has to stand out from the menu's background: on light grey (0x70 in the background
    // bits) it is 0x07, on any other, such as 0x1F, it is 0x70.
    const std::uint16_t bar_attr = (normal_attr & 0x70) == 0x70 ? 0x07 : 0x70;
    int sel = 0;
    bool stay = true;
    // A click on an item chooses it as Enter on it would.
    const mouse_claim clicks([&](const mouse_event& e) { return item_at(pos, w, count, e) >= 0; });
    // The bar and the bottom row's description always name the same item,
    // also while the item chosen by a hot key or a click runs.
    auto highlight = [&](int i) {
        sel = i;
        color_bar(pos, w, sel, bar_attr);
        scr_put_cells(' ', color_box2_normal, make_pos(24, 0), 80);
        scr_put_centered(make_pos(24, 0), 80, color_box2_normal, items[sel].description);
    };
    while (stay) {
        cursor_shape(0);
        // Painted on every pass, because the arrow keys only change `sel` and an unmatched key has
        // taken the bar away.
        highlight(sel);
        std::uint16_t key = key_wait(1, clock_pos, color_box1_normal);
        auto unbar = [&] {
            color_bar(pos, w, sel, normal_attr);
            draw_item(pos, w, hilite_attr, normal_attr, items[sel], sel);
        };
        if (key == KEY_ESC) {
            stay = false;
        } else if (key == KEY_ENTER) {
            stay = act(s, items[sel], pos, w, normal_attr, title, 200, after);
        } else if (key == KEY_MOUSE) {
            // The bar moves to the clicked item before act saves the screen, so the restored
            // screen shows it there too.
            unbar();
            highlight(item_at(pos, w, count, mouse_last()));
            stay = act(s, items[sel], pos, w, normal_attr, title, 200, after);
        } else if (key == KEY_UP || key == KEY_DOWN) {
            // The old bar is removed while `sel` still names its item. The selection then wraps at
            // both ends: Up on item 0 of 11 goes to 10, Down on 10 goes to 0.
            unbar();
            if (count > 1)
                sel = key == KEY_UP ? (sel == 0 ? count - 1 : sel - 1) : (sel == count - 1 ? 0 : sel + 1);
            else
                beep_error();
        } else {
            unbar();
            bool matched = false;
            // Key codes from 0x100 up are not characters; they become -1 and match no item, so
            // they end in the beep.
            int upper = key < 0x100 ? std::toupper(key) : -1;
            for (int i = 0; i < count; ++i) {
                if (upper < 0 || std::toupper(static_cast<unsigned char>(items[i].hot_key)) != upper) continue;
                matched = true;
                highlight(i);
                if (!act(s, items[i], pos, w, normal_attr, title, 258, after)) stay = false;
            }
            // The hidden item is tried only when no visible one took the key. It has no row to
            // highlight, so it runs with the bar off and `sel` unchanged; the next pass paints the
            // bar again.
            if (!matched && hidden && upper >= 0 &&
                std::toupper(static_cast<unsigned char>(hidden->hot_key)) == upper) {
                matched = true;
                if (!act(s, *hidden, pos, w, normal_attr, title, 258, after)) stay = false;
            }
            if (!matched) beep_error();
        }
        // Tested after every key, so an action that sets the flag several menus down ends each of
        // them in turn, as control comes back through act.
        if (s.redraw_main_menu) stay = false;
    }
}

namespace {

// Gives os2_shell the signature of a menu action. recount_problems looks for this function's
// address, so the table has to name this one.
void shell_escape(editor_session&) { os2_shell(); }

// The character behind '^' is only drawn, while the second field is what keys are compared with,
// so the two must be changed together.
const menu_item main_items[] = {
    {"^1...BBS info menu", '1', "Go to a submenu to edit general and miscellaneous BBS information", bbs_info_menu},
    {"^2...Edit modem info", '2', "Change modem parameters and strings", modem_info_edit},
    {"^3...Path/archiver info menu", '3', "Go to a submenu to edit BBS paths, archivers and unarchivers",
     path_info_menu},
    {"^4...Edit message boards", '4', "Add/change/delete message area boards", msg_area_list_screen},
    {"^5...File board info menu", '5', "Add/change/delete file area boards", file_info_menu},
    {"^6...Edit event info", '6', "Add/change/delete Korvane events", events_edit},
    {"^7...Configure menus", '7', "Add/change/view/delete Korvane menus", menu_select},
    {"^8...Edit userlist info", '8', "Add/change/view/delete users in userlist", user_list_screen},
    {"^9...Configure colors", '9', "Change KVCONF's color configuration and snow checking", color_config_edit},
    {"^S...Shell to OS/2", 'S', "Start a temporary copy of OS/2's CMD.EXE command processor", shell_escape},
    {"^X...Exit back to OS/2", 'X', "Quit using this program and return to DOS", MENU_LEAVE},
};

const menu_item bbs_info_items[] = {
    {"^1...Edit general BBS info", '1', "Edit the BBS names and addressing information", general_info_edit},
    {"^2...Edit miscellaneous info", '2', "Edit basic operating parameters for the BBS", misc_info_edit},
    {"^X...Exit to main menu", 'X', "Return to the main menu", MENU_LEAVE},
};

const menu_item path_info_items[] = {
    {"^1...Edit general BBS paths", '1', "Edit the basic pathnames needed for BBS operation", general_paths_edit},
    {"^2...Edit network BBS paths", '2', "Edit the network pathnames needed for BBS operation as a node",
     network_paths_edit},
    {"^3...Edit archiver paths", '3', "Edit the pathnames for archivers needed for network and QWK mail",
     archivers_edit},
    {"^4...Edit unarchiver paths", '4', "Edit the pathnames for unarchivers needed for network and QWK mail",
     unarchivers_edit},
    {"^X...Exit to main menu", 'X', "Return to the main menu", MENU_LEAVE},
};

const menu_item file_info_items[] = {
    {"^1...Edit file boards", '1', "Add/change/delete file area boards", file_area_list_screen},
    {"^2...Edit file listings", '2', "Edit filelist.bbs files in each file board area", listing_area_choice},
    {"^X...Exit to main menu", 'X', "Return to the main menu", MENU_LEAVE},
};

// Takes the count from the array's type, so a row added to a table needs no other change; a plain
// pointer does not compile.
template <std::size_t N>
constexpr std::uint16_t count_of(const menu_item (&)[N]) {
    return static_cast<std::uint16_t>(N);
}

// P opens the list of what the board checks found.
const menu_item problems_item = {"", 'P', "", problem_list_screen};

// Back in the main menu, the count follows what the action may have mended.
// Only these reach the files the checks read beside the loaded records
// (menus, file areas' paths and listings, advertisements); the shell may
// have changed anything. The problem list checks those files itself each
// time it is shown, after any mend made from it.
void recount_problems(editor_session& s, const menu_item& item) {
    // Actions are compared by address. Leaving the path menu passes true; leaving the BBS info
    // menu or the hidden problem list passes false.
    const menu_action reach_files[] = {path_info_menu, file_info_menu, menu_select, shell_escape};
    problems_recount(s,
                     std::find(std::begin(reach_files), std::end(reach_files), item.action) != std::end(reach_files));
    draw_problem_count(s);
}

// The version text and the bottom row come after the frames and the clear, since the version
// stands on the frame's lower line in row 23.
void draw_main_screen(editor_session& s) {
    scr_clear(color_box1_normal);
    scr_fill_region(make_pos(0, 0), make_pos(4, 79), color_box2_normal);
    draw_frame(make_pos(0, 0), make_pos(4, 79), color_box2_normal, 1);
    scr_put_centered(make_pos(2, 0), 80, color_box2_normal, "KVCONF/2: Korvane/2 BBS Configuration Editor.");
    draw_frame(make_pos(5, 0), make_pos(23, 79), color_box1_normal, 0);
    scr_put_cells(' ', color_box2_normal, make_pos(24, 0), 80);
    scr_printf(make_pos(23, 2), 40, color_box1_normal, "[ KVCONF/2: Version %u.%02u ]", version_major, version_minor);
    draw_problem_count(s);
}

}  // namespace

// The outer loop draws the whole screen, the inner one only runs the menu again. The flag is
// cleared first, since s_menu would otherwise end after a single key.
void main_menu(editor_session& s) {
    for (;;) {
        s.redraw_main_menu = 0;
        draw_main_screen(s);
        for (;;) {
            s_menu(s, make_pos(6, 2), color_box2_hilite, color_box2_normal, " M a i n   M e n u ", main_items,
                   count_of(main_items), &problems_item, recount_problems);
            // A forced redraw is not a wish to leave, so it skips the question. If the question is
            // answered with no, the menu opens again with the bar on its first item.
            if (s.redraw_main_menu) break;
            scr_put_cells(' ', color_box2_normal, make_pos(24, 0), 80);
            if (yesno_box("Confirm Exit to DOS", "Are you SURE that you want to exit this program? ", color_box2_hilite,
                          color_box2_normal, 1, clock_pos, color_box1_normal))
                return;
        }
    }
}

// Passes no `after`: the whole submenu is one action of the main menu, so the problems are
// recounted once, when it is left.
void bbs_info_menu(editor_session& s) {
    s_menu(s, make_pos(7, 17), color_box2_hilite, color_box2_normal, " BBS Info Menu ", bbs_info_items,
           count_of(bbs_info_items));
}

void path_info_menu(editor_session& s) {
    s_menu(s, make_pos(9, 17), color_box2_hilite, color_box2_normal, " Path Info Menu ", path_info_items,
           count_of(path_info_items));
}

void file_info_menu(editor_session& s) {
    s_menu(s, make_pos(11, 17), color_box2_hilite, color_box2_normal, " File Info Menu ", file_info_items,
           count_of(file_info_items));
}

void os2_shell() {
    WINDOW* win = win_open(make_pos(0, 0), make_pos(24, 79), 0x07, 4);
    if (!win) return;
    cursor_set(make_pos(3, 0));
    cursor_shape(1);
    scr_printf(make_pos(0, 0), 80, 0x0E, "KVCONF/2 (v %u.%02u):  Korvane/2 BBS Configuration Editor.", version_major,
               version_minor);
    // The gap after "Type" is filled by the next call: "EXIT" goes to columns 17 to 20 in its own
    // attribute, with a blank left on each side.
    scr_put_text(make_pos(1, 0), 80, 0x0F, "OS/2 Shell. Type      to return to the program.");
    scr_put_text(make_pos(1, 17), 4, 0x8B, "EXIT");
    con().flush();

    // From suspend to resume the terminal belongs to the command processor. The notice therefore
    // goes out by shell_notice and not through the screen routines, and the error box waits until
    // the console is back.
    const char* shell = command_processor();
    con().suspend();
    if (shell_notice) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "KVCONF/2 (v %u.%02u):  Korvane/2 BBS Configuration Editor.\r\n"
                      "Shell (%s). Type exit to return to the program.\r\n",
                      version_major, version_minor, shell);
        shell_notice(text);
    }
    int status = run_and_wait(shell);
    con().resume();
    // The shell may have changed any file the directory cache knows.
    dir_cache_flush();
    // Only a negative status is reported; an exit code above zero from the shell itself passes
    // without a message.
    if (status < 0)
        error_box(ERROR_BOX_ERROR, 0, "Unable to find or run command processor", clock_pos, color_box1_normal);
    win_close(win);
}
