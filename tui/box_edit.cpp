#include "tui/box_edit.h"

#include <cstdlib>
#include <cstring>

#include "tui/field_edit.h"
#include "tui/help.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// How many characters of the remaining text (r long) the next line takes.
int wrap_take(const char* rem, int r, int w, bool last_line)
{
    if (last_line)
        return r < w ? r : w;
    if (r <= w - 2)
        return r;
    int k = w - 2 > 0 ? w - 2 : 0;
    while (k > 0 && !is_space(rem[k]))
        --k;
    const bool found = is_space(rem[k]) && k + 1 < r && !is_space(rem[k + 1]);
    const int brk = k + 1;
    if (!found || brk < (2 * w) / 3)
        return r < w ? r : w;
    return brk;
}

// Splits text into n lines (buffers of w + 2 bytes); text past the last line is dropped.
void wrap_into(const char* text, int w, int n, char** lines)
{
    const char* rem = text;
    int r = static_cast<int>(std::strlen(text));
    for (int i = 0; i < n; ++i) {
        const int take = wrap_take(rem, r, w, i == n - 1);
        std::memcpy(lines[i], rem, static_cast<std::size_t>(take));
        lines[i][take] = '\0';
        rem += take;
        r -= take;
    }
}

// One line of the box: its text, then underscores to the box's width.
void draw_line(pos_t pos, int line, int w, const char* s, std::uint16_t attr)
{
    const int len = static_cast<int>(std::strlen(s));
    const int shown = len < w ? len : w;
    scr_put_text(make_pos(pos_row(pos) + line, pos_col(pos)), static_cast<std::uint16_t>(shown), attr, s);
    if (shown < w)
        scr_put_cells('_', attr, make_pos(pos_row(pos) + line, pos_col(pos) + shown),
                      static_cast<std::uint16_t>(w - shown));
}

void draw_lines(pos_t pos, int w, int n, char* const* lines, std::uint16_t attr)
{
    for (int i = 0; i < n; ++i)
        draw_line(pos, i, w, lines[i], attr);
}

// The editor's buffers: the wrapped lines and the work buffer they are joined in.
struct box_buffers {
    char** lines = nullptr;
    char* joined = nullptr;
    int n = 0;

    bool allocate(int count, int w)
    {
        n = count;
        lines = static_cast<char**>(std::calloc(static_cast<std::size_t>(n), sizeof(char*)));
        if (lines == nullptr)
            return false;
        for (int i = 0; i < n; ++i) {
            lines[i] = static_cast<char*>(std::calloc(static_cast<std::size_t>(w) + 2, 1));
            if (lines[i] == nullptr)
                return false;
        }
        joined = static_cast<char*>(std::calloc(static_cast<std::size_t>(n) * w + 2, 1));
        return joined != nullptr;
    }
    void release()
    {
        if (lines != nullptr)
            for (int i = 0; i < n; ++i)
                std::free(lines[i]);
        std::free(lines);
        std::free(joined);
        lines = nullptr;
        joined = nullptr;
    }
    void join()
    {
        joined[0] = '\0';
        for (int i = 0; i < n; ++i)
            std::strcat(joined, lines[i]);
    }
};

int line_len(char* const* lines, int i) { return static_cast<int>(std::strlen(lines[i])); }

} // namespace

std::vector<std::string> text_box_wrap(const char* text, std::uint16_t width, std::uint16_t lines)
{
    std::vector<std::string> out;
    const char* rem = text;
    int r = static_cast<int>(std::strlen(text));
    for (int i = 0; i < lines; ++i) {
        const int take = wrap_take(rem, r, width, i == lines - 1);
        out.emplace_back(rem, static_cast<std::size_t>(take));
        rem += take;
        r -= take;
    }
    return out;
}

void text_box_show(pos_t pos, std::uint16_t width, const char* text, std::uint16_t lines, std::uint16_t attr)
{
    const std::vector<std::string> wrapped = text_box_wrap(text, width, lines);
    for (int i = 0; i < lines; ++i)
        draw_line(pos, i, width, wrapped[static_cast<std::size_t>(i)].c_str(), attr);
}

std::uint16_t text_box_edit(pos_t pos, std::uint16_t width, char* text, std::uint16_t lines, std::uint16_t edit_attr,
                            std::uint16_t done_attr, std::uint16_t show_clock, pos_t clockline_pos,
                            std::uint16_t clockline_attr)
{
    const int w = width, n = lines;
    if (n < 1 || w < 1)
        return EDIT_BAD_PICTURE;
    box_buffers b;
    if (!b.allocate(n, w)) {
        b.release();
        return EDIT_BAD_PICTURE;
    }
    char** ln = b.lines;
    wrap_into(text, w, n, ln);
    draw_lines(pos, w, n, ln, edit_attr);
    cursor_shape(4);
    int L = 0, C = 0;
    bool insert = true;
    const char* ctx = help_context_get();
    const bool own_help = ctx == nullptr || ctx[0] == '\0';
    if (own_help)
        help_context_set("box editor");

    auto offset_of = [&](int line, int col) {
        int o = col;
        for (int i = 0; i < line; ++i)
            o += line_len(ln, i);
        return o;
    };
    // Puts the cursor on the character at offset o of the joined text.
    auto place = [&](int o) {
        for (int i = 0; i < n; ++i) {
            const int len = line_len(ln, i);
            if (len > o || (i < n - 1 && line_len(ln, i + 1) == 0)) {
                L = i;
                C = o < len ? o : len;
                if (C > w - 1)
                    C = w - 1;
                return;
            }
            o -= len;
        }
        L = n - 1;
        C = line_len(ln, n - 1);
        if (C > w - 1)
            C = w - 1;
    };
    auto rewrap = [&](int cursor_offset) {
        wrap_into(b.joined, w, n, ln);
        draw_lines(pos, w, n, ln, edit_attr);
        place(cursor_offset);
    };
    auto cap = [&](int col) { return col > w - 1 ? w - 1 : col; };

    std::uint16_t result = 0;
    while (result == 0) {
        cursor_set(make_pos(pos_row(pos) + L, pos_col(pos) + C));
        const std::uint16_t key = key_wait(show_clock, clockline_pos, clockline_attr);
        const int len = line_len(ln, L);
        result = edit_key_result(key, false);
        switch (result ? 0 : key) {
        case 0: break;
        case KEY_BACKSPACE: {
            // Nothing before the cursor: at (0,0), or on an empty line below the text.
            const int o = offset_of(L, C) - 1;
            if (o < 0) {
                beep_error();
                break;
            }
            b.join();
            std::memmove(b.joined + o, b.joined + o + 1, std::strlen(b.joined + o));
            rewrap(o);
            break;
        }
        case KEY_DEL:
        case KEY_CTRL_BACKSPACE: {
            if (C >= len) {
                beep_error();
                break;
            }
            const int o = offset_of(L, C);
            b.join();
            std::memmove(b.joined + o, b.joined + o + 1, std::strlen(b.joined + o));
            rewrap(o);
            break;
        }
        case KEY_LEFT:
            if (C > 0)
                --C;
            else
                beep_error();
            break;
        case KEY_RIGHT:
            if (C < len && C < w - 1)
                ++C;
            else
                beep_error();
            break;
        case KEY_UP:
        case KEY_DOWN: {
            const int to = key == KEY_UP ? L - 1 : L + 1;
            if (to < 0 || to >= n) {
                beep_error();
                break;
            }
            L = to;
            const int to_len = line_len(ln, L);
            C = cap(C < to_len ? C : to_len);
            break;
        }
        case KEY_CTRL_LEFT: C = 0; break;
        case KEY_CTRL_RIGHT: C = cap(len); break;
        case KEY_HOME:
            L = 0;
            C = 0;
            break;
        case KEY_END: {
            int last = -1;
            for (int i = 0; i < n; ++i)
                if (line_len(ln, i) > 0)
                    last = i;
            if (last == n - 1)
                break;  // every line holds text (an empty line ends the text)
            if (last < 0 || line_len(ln, 0) == 0) {
                L = 0;
                C = 0;
            } else {
                L = last;
                C = cap(line_len(ln, last));
            }
            break;
        }
        case KEY_INS:
            insert = !insert;
            cursor_shape(insert ? 4 : 1);
            break;
        case KEY_ALT_C:
            for (int i = 0; i < n; ++i)
                ln[i][0] = '\0';
            draw_lines(pos, w, n, ln, edit_attr);
            L = 0;
            C = 0;
            break;
        default:
            if (key >= 0x20 && key <= 0xFE) {
                const int o = offset_of(L, C);
                b.join();
                const char ch = static_cast<char>(key);
                if (!insert && C < len) {
                    b.joined[o] = ch;
                } else {
                    std::memmove(b.joined + o + 1, b.joined + o, std::strlen(b.joined + o) + 1);
                    b.joined[o] = ch;
                }
                rewrap(o + 1);
            } else {
                beep_error();
            }
            break;
        }
    }

    cursor_shape(1);
    if (result == EDIT_ACCEPT) {
        b.join();
        std::memcpy(text, b.joined, std::strlen(b.joined) + 1);
        for (int i = 0; i < n; ++i)
            scr_put_attrs(make_pos(pos_row(pos) + i, pos_col(pos)), static_cast<std::uint16_t>(w), done_attr);
    } else {
        text_box_show(pos, width, text, lines, done_attr);
    }
    b.release();
    if (own_help)
        help_context_clear();
    return result;
}
