/*
 * Shows pages of a compiled help file in a window and moves between them by link, page key or
 * mouse. Opening loads the topic table and the link records into memory but keeps the file open,
 * because text lines are read from it each time a page is drawn. The hot key handler looks for a
 * topic named by the current context and runs the page loop until Esc, or shows a small box when
 * it finds none. Descriptor, tables, colours and context are shared by the whole module, so one
 * help file is open at a time.
 */
#include "tui/help.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bbs_path.h"
#include "platform/file_io.h"
#include "tui/help_file.h"
#include "tui/mouse.h"
#include "tui/window.h"

// Nonzero while help_show has a page or the no-help box on screen; it keeps help from opening on
// top of itself.
std::uint16_t help_active = 0;

namespace {

namespace hf = help_file;

// Owned here from a successful help_open until help_close; -1 means no file. draw_text moves its
// file position, so each page seeks first.
int help_fd = -1;
std::uint16_t topic_count = 0;
std::uint8_t* topics = nullptr;  // topic_count records; body offsets point at the first text line
std::uint8_t* links = nullptr;   // every topic's links, in topic order
std::uint16_t attr_normal = 0x07, attr_hilite = 0x0F, attr_bar = 0x70;
char context[42] = "";

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The bytes are widened before shifting: p[3] << 24 in a plain int could reach the sign bit.
// Reading byte by byte also works for fields at odd offsets in the packed records.
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

const std::uint8_t* topic(std::uint16_t t) { return topics + static_cast<std::size_t>(t) * hf::topic_size; }
std::uint16_t topic_link_count(std::uint16_t t) { return get16(topic(t) + hf::topic_links); }
std::uint16_t topic_line_count(std::uint16_t t) { return get16(topic(t) + hf::topic_lines); }

// The link records of all topics lie back to back without an index, so the start is the sum of the
// earlier counts. With counts 2, 0 and 3, link 1 of topic 2 is record 3. The index must be below
// the topic's own count, or the result belongs to a later topic.
const std::uint8_t* topic_link(std::uint16_t t, std::uint16_t i) {
    std::size_t first = 0;
    for (std::uint16_t k = 0; k < t; ++k) first += topic_link_count(k);
    return links + (first + i) * hf::link_size;
}

// Copies a fixed text field of the file into a terminated string; the file may not terminate it.
void field_text(char* out, const std::uint8_t* field, std::size_t size) {
    // The output needs room for size bytes; a 41-byte field that is full gives 40 characters and
    // the terminator.
    std::size_t n = strnlen(reinterpret_cast<const char*>(field), size - 1);
    std::memcpy(out, field, n);
    out[n] = '\0';
}

// First topic whose name equals `name` (case ignored), or -1.
int find_topic(const char* name) {
    char n[hf::topic_name_size];
    for (std::uint16_t t = 0; t < topic_count; ++t) {
        field_text(n, topic(t) + hf::topic_name, hf::topic_name_size);
        if (strcasecmp(n, name) == 0) return t;
    }
    return -1;
}

// Freeing null is allowed, so this also serves a load that stopped halfway. The count goes to 0
// with the tables, which makes find_topic and help_show treat the file as having no topics.
void forget_topics() {
    std::free(topics);
    std::free(links);
    topics = nullptr;
    links = nullptr;
    topic_count = 0;
}

void set_attrs(std::uint16_t hilite, std::uint16_t normal) {
    attr_hilite = hilite;
    attr_normal = normal;
    // The selected link has to stand out from the page: a page background of 0x70 gets the bar
    // 0x07, any other gets 0x70. Normal 0x1F, for example, gives 0x70.
    attr_bar = (normal & 0x70) == 0x70 ? 0x07 : 0x70;
}

void no_help_box(std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr) {
    WINDOW* w = win_open_shadow(make_pos(11, 24), make_pos(14, 55), attr_normal, 3);
    if (!w) {
        error_box(ERROR_BOX_ERROR, show_clock, "Unable to open window", clockline_pos, clockline_attr);
        return;
    }
    scr_put_text(make_pos(12, 26), 28, attr_hilite, "Sorry! No Help Available...");
    scr_put_text_cursor(make_pos(13, 31), 18, attr_hilite, "Press any key....");
    (void)key_wait(show_clock, clockline_pos, clockline_attr);
    win_close_shadow(w);
}

// The text lines of a topic; lines beyond the text area are not drawn.
void draw_text(std::uint16_t t) {
    auto& io = host_io();
    // The stored offset was moved past the link records by help_open, so reading starts at the
    // first line's length. When a seek or read fails, the remaining rows stay blank, as draw_page
    // has just cleared them.
    if (io.lseek(help_fd, static_cast<off_t>(get32(topic(t) + hf::topic_body)), SEEK_SET) < 0) return;
    std::uint16_t n = topic_line_count(t);
    for (std::uint16_t i = 0; i < n && i < hf::max_lines; ++i) {
        std::uint8_t len_bytes[2];
        if (io.read_full(help_fd, len_bytes, 2) != 2) return;
        std::uint16_t len = get16(len_bytes);
        char text[hf::shown_columns + 1];
        std::size_t want = len < hf::shown_columns ? len : hf::shown_columns;
        if (io.read_full(help_fd, text, want) != static_cast<ssize_t>(want)) return;
        // Skips the part that does not fit, so that the next read lands on the following line's
        // length. An 80-byte line is shown up to 74 bytes and 6 are skipped.
        if (len > want && io.lseek(help_fd, static_cast<off_t>(len - want), SEEK_CUR) < 0) return;
        text[want] = '\0';
        // Embedded NULs would end the line early; show them as blanks.
        for (std::size_t k = 0; k < want; ++k)
            if (text[k] == '\0') text[k] = ' ';
        scr_put_text(make_pos(2 + i, 3), static_cast<std::uint16_t>(hf::shown_columns), attr_normal, text);
    }
}

// Recolours the links, the selected one in the bar attribute. A link is kept
// inside the text area whatever the file says.
void draw_links(std::uint16_t t, std::uint16_t selected) {
    std::uint16_t n = topic_link_count(t);
    for (std::uint16_t i = 0; i < n; ++i) {
        const std::uint8_t* l = topic_link(t, i);
        int line = get16(l + hf::link_line) & 0xFF;
        int col = get16(l + hf::link_column);
        int len = get16(l + hf::link_length);
        if (line >= static_cast<int>(hf::max_lines) || col >= static_cast<int>(hf::shown_columns)) continue;
        // Clips at the right edge: a link at column 70 with length 10 colours 4 cells, screen
        // columns 73 to 76.
        if (len > static_cast<int>(hf::shown_columns) - col) len = static_cast<int>(hf::shown_columns) - col;
        scr_put_attrs(make_pos(2 + line, 3 + col), static_cast<std::uint16_t>(len),
                      i == selected ? attr_bar : attr_hilite);
    }
}

// The link of the topic shown on the cell, or -1.
int link_at(std::uint16_t t, int row, int col) {
    std::uint16_t n = topic_link_count(t);
    for (std::uint16_t i = 0; i < n; ++i) {
        const std::uint8_t* l = topic_link(t, i);
        // Line, start and length are limited exactly as in draw_links, so the cells that react to
        // a click are the ones that are coloured. Change both together.
        int line = get16(l + hf::link_line) & 0xFF;
        int start = get16(l + hf::link_column);
        int len = get16(l + hf::link_length);
        if (line >= static_cast<int>(hf::max_lines) || start >= static_cast<int>(hf::shown_columns)) continue;
        if (len > static_cast<int>(hf::shown_columns) - start) len = static_cast<int>(hf::shown_columns) - start;
        if (row == 2 + line && col >= 3 + start && col < 3 + start + len) return i;
    }
    return -1;
}

// The wheel turns the pages as PgUp and PgDn; a click on a link follows it as
// Enter on it would.
std::uint16_t mouse_key(std::uint16_t t, std::uint16_t& selected, const mouse_event& e) {
    if (e.kind == mouse_event::wheel_up) return KEY_PGUP;
    if (e.kind == mouse_event::wheel_down) return KEY_PGDN;
    // A press must lie on a link here, because -1 would turn into index 65535. The claim in
    // topic_page lets only such presses through.
    selected = static_cast<std::uint16_t>(link_at(t, e.row, e.col));
    return KEY_ENTER;
}

void draw_page(std::uint16_t t) {
    cursor_set(make_pos(25, 0));
    cursor_shape(0);
    scr_fill_region(make_pos(2, 2), make_pos(22, 77), attr_normal);
    // The title row is refilled before printing, so a shorter title leaves nothing of the previous
    // one. 62 cells cover 60 characters and the two blanks.
    scr_put_cells(0xCD, attr_normal, make_pos(1, 2), 62);
    char title[hf::topic_title_size];
    field_text(title, topic(t) + hf::topic_title, hf::topic_title_size);
    scr_printf(make_pos(1, 2), 0, attr_hilite, " %.60s ", title[0] ? title : "Help System");
    scr_put_cells(0xCD, attr_normal, make_pos(23, 68), 10);
    char page[16];
    int n = std::snprintf(page, sizeof page, " Page %d ", t + 1);
    // Right-aligned to end at column 77: " Page 1 " has 8 characters and starts at column 70.
    scr_put_text(make_pos(23, 78 - n), 0, attr_normal, page);
    draw_text(t);
}

void topic_page(std::uint16_t t, std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr) {
    const window_guard w = win_open_guarded(make_pos(1, 1), make_pos(23, 78), attr_normal, 3);
    if (!w) {
        error_box(ERROR_BOX_ERROR, show_clock, "Unable to open help window", clockline_pos, clockline_attr);
        return;
    }
    // The window covers rows 1-23: a clock there would write over the help.
    if (pos_row(clockline_pos) >= 1 && pos_row(clockline_pos) <= 23) show_clock = 0;
    // Drawn once, since draw_page repaints only columns 68 to 77 of this row.
    scr_put_text(make_pos(23, 2), 0, attr_normal, " Press ESC to return ");
    std::uint16_t selected = 0;
    draw_page(t);
    draw_links(t, selected);
    // The second press of a double click would follow a link of the page the first one led to.
    const mouse_claim clicks([&t](const mouse_event& e) {
        return !mouse_is_press(e) || (!e.double_click && link_at(t, e.row, e.col) >= 0);
    });
    for (;;) {
        std::uint16_t key = key_wait(show_clock, clockline_pos, clockline_attr);
        if (key == KEY_MOUSE) {
            key = mouse_key(t, selected, mouse_last());
            draw_links(t, selected);
        }
        std::uint16_t n = topic_link_count(t);
        // A value of -1 means stay on this page. F1 pressed here also ends up in the default case:
        // help_show refuses to nest, and key_wait then returns the key.
        int next = -1;
        switch (key) {
        case KEY_RIGHT:
        case KEY_DOWN:
        case KEY_TAB:
        case ' ':
            if (n > 1) {
                selected = static_cast<std::uint16_t>(selected + 1 == n ? 0 : selected + 1);
                draw_links(t, selected);
            }
            break;
        case KEY_LEFT:
        case KEY_UP:
        case KEY_SHIFT_TAB:
            if (n > 1) {
                selected = static_cast<std::uint16_t>(selected == 0 ? n - 1 : selected - 1);
                draw_links(t, selected);
            }
            break;
        case KEY_ENTER:
            // Without this check a topic with no links would read a record that is not its own, or
            // a null table.
            if (n > 0) {
                char target[hf::link_target_size];
                field_text(target, topic_link(t, selected) + hf::link_target, hf::link_target_size);
                next = find_topic(target);  // a link to nowhere leaves the page as it is
            }
            break;
        case KEY_PGUP:
            if (t > 0) next = t - 1;
            break;
        case KEY_PGDN:
            if (t + 1 < topic_count) next = t + 1;
            break;
        case KEY_ESC: return;
        default: break;
        }
        if (next >= 0) {
            t = static_cast<std::uint16_t>(next);
            // The old index may not exist among the new page's links, so selection starts again at
            // the first.
            selected = 0;
            draw_page(t);
            draw_links(t, selected);
        }
    }
}

}  // namespace

std::uint16_t help_open(const char* path, std::uint16_t hilite_attr, std::uint16_t normal_attr) {
    help_close();
    // Colours are set before the file is opened, so the no-help box uses them even if opening
    // fails.
    set_attrs(hilite_attr, normal_attr);
    auto& io = host_io();
    int fd = open_stored(path, "rb");
    if (fd < 0) return 1;
    // Until the end of the load the descriptor belongs to this function, so every failure closes
    // it here. The shared descriptor stays -1 and the tables are emptied.
    auto fail = [&]() -> std::uint16_t {
        forget_topics();
        io.close(fd);
        return 1;
    };

    std::uint8_t header[hf::header_size];
    if (io.read_full(fd, header, sizeof header) != static_cast<ssize_t>(sizeof header)) return fail();
    // The terminator is part of the magic: "HELPGENX" is not a help file.
    if (strncasecmp(reinterpret_cast<const char*>(header), hf::magic, sizeof hf::magic) != 0) return fail();

    std::uint16_t count = get16(header + hf::count_offset);
    std::size_t table_size = static_cast<std::size_t>(count) * hf::topic_size;
    // At least one byte is requested, so a null result means lack of memory even for a file with
    // zero topics.
    topics = static_cast<std::uint8_t*>(std::calloc(count ? table_size : 1, 1));
    if (!topics) return fail();
    if (io.read_full(fd, topics, table_size) != static_cast<ssize_t>(table_size)) return fail();
    topic_count = count;

    std::size_t total = 0;
    for (std::uint16_t t = 0; t < count; ++t) total += topic_link_count(t);
    // Every link record lies in the file: counts it cannot hold are damage, not a size to allocate.
    struct stat st;
    if (io.fstat(fd, &st) != 0 || total > static_cast<std::size_t>(st.st_size) / hf::link_size) return fail();
    // With no links at all, each body offset already points at the first text line and needs no
    // change.
    if (total != 0) {
        links = static_cast<std::uint8_t*>(std::calloc(total, hf::link_size));
        if (!links) return fail();
        std::uint8_t* next = links;
        for (std::uint16_t t = 0; t < count; ++t) {
            std::uint8_t* rec = topics + static_cast<std::size_t>(t) * hf::topic_size;
            std::uint32_t body = get32(rec + hf::topic_body);
            std::size_t bytes = static_cast<std::size_t>(topic_link_count(t)) * hf::link_size;
            if (io.lseek(fd, static_cast<off_t>(body), SEEK_SET) < 0) return fail();
            if (io.read_full(fd, next, bytes) != static_cast<ssize_t>(bytes)) return fail();
            next += bytes;
            // From here on the offset means the text, not the links: a body at 5000 with 2 links
            // of 47 bytes becomes 5094.
            put32(rec + hf::topic_body, static_cast<std::uint32_t>(body + bytes));
        }
    }
    help_fd = fd;
    help_key_install(KEY_F1);
    return 0;
}

// May be called again or before any open. Hot key, colours and context remain, so F1 then brings
// up the no-help box.
void help_close() {
    if (help_fd >= 0) host_io().close(help_fd);
    help_fd = -1;
    forget_topics();
}

void help_set_colors(std::uint16_t hilite_attr, std::uint16_t normal_attr) { set_attrs(hilite_attr, normal_attr); }

// Keeps at most 41 characters of the name, which must not be null. The text is copied, so the
// caller's buffer need not outlive the call.
void help_context_set(const char* name) {
    std::size_t n = strnlen(name, sizeof context - 1);
    std::memcpy(context, name, n);
    context[n] = '\0';
}

void help_context_clear() { context[0] = '\0'; }

// Hands out the live buffer, not a copy: a saved pointer shows the next context after a change.
char* help_context_get() { return context; }

void help_key_install(std::uint16_t key) { hotkey_set(key, help_show); }

std::uint16_t help_show(std::uint16_t, std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr) {
    // For key_wait, nonzero means the key was not used and goes to the caller, while the 0 at the
    // end swallows it.
    if (help_active) return 1;
    help_active = 1;
    // An empty context is ruled out before the search, as it would match a topic whose name field
    // is empty.
    int t = topic_count == 0 || context[0] == '\0' ? -1 : find_topic(context);
    if (t < 0)
        no_help_box(show_clock, clockline_pos, clockline_attr);
    else
        topic_page(static_cast<std::uint16_t>(t), show_clock, clockline_pos, clockline_attr);
    help_active = 0;
    return 0;
}
