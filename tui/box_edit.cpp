#include "tui/box_edit.h"

#include <cstdlib>
#include <cstring>

#include "tui/field_edit.h"
#include "tui/help.h"

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// How many characters of the remaining text (r long) the next line takes.
int wrap_take(const char* rem, int r, int w, bool last_line) {
    if (last_line) return r < w ? r : w;
    if (r <= w - 2) return r;
    int k = w - 2 > 0 ? w - 2 : 0;
    while (k > 0 && !is_space(rem[k])) --k;
    const bool found = is_space(rem[k]) && k + 1 < r && !is_space(rem[k + 1]);
    const int brk = k + 1;
    if (!found || brk < (2 * w) / 3) return r < w ? r : w;
    return brk;
}

// Splits text into n lines (buffers of w + 2 bytes); text past the last line is dropped.
void wrap_into(const char* text, int w, int n, char** lines) {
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
void draw_line(pos_t pos, int line, int w, const char* s, std::uint16_t attr) {
    const int len = static_cast<int>(std::strlen(s));
    const int shown = len < w ? len : w;
    scr_put_text(make_pos(pos_row(pos) + line, pos_col(pos)), static_cast<std::uint16_t>(shown), attr, s);
    if (shown < w)
        scr_put_cells('_', attr, make_pos(pos_row(pos) + line, pos_col(pos) + shown),
                      static_cast<std::uint16_t>(w - shown));
}

void draw_lines(pos_t pos, int w, int n, char* const* lines, std::uint16_t attr) {
    for (int i = 0; i < n; ++i) draw_line(pos, i, w, lines[i], attr);
}

// The editor's buffers: the wrapped lines and the work buffer they are joined in.
struct box_buffers {
    char** lines = nullptr;
    char* joined = nullptr;
    int n = 0;

    box_buffers() = default;
    box_buffers(const box_buffers&) = delete;
    box_buffers& operator=(const box_buffers&) = delete;
    ~box_buffers() { release(); }

    bool allocate(int count, int w) {
        n = count;
        lines = static_cast<char**>(std::calloc(static_cast<std::size_t>(n), sizeof(char*)));
        if (lines == nullptr) return false;
        for (int i = 0; i < n; ++i) {
            lines[i] = static_cast<char*>(std::calloc(static_cast<std::size_t>(w) + 2, 1));
            if (lines[i] == nullptr) return false;
        }
        joined = static_cast<char*>(std::calloc(static_cast<std::size_t>(n) * w + 2, 1));
        return joined != nullptr;
    }
    void release() {
        if (lines != nullptr)
            for (int i = 0; i < n; ++i) std::free(lines[i]);
        std::free(lines);
        std::free(joined);
        lines = nullptr;
        joined = nullptr;
    }
    void join() {
        joined[0] = '\0';
        for (int i = 0; i < n; ++i) std::strcat(joined, lines[i]);
    }
};

// One run of the box editor. The cursor is line L, column C; C may stand just
// behind a full line (C == w, shown on the line's last column), so that what
// is typed there goes behind the last character, not before it.
struct box_run {
    pos_t pos;
    int w, n;
    std::uint16_t edit_attr;
    box_buffers b{};
    int L = 0, C = 0;
    bool insert = true;

    int len(int i) const { return static_cast<int>(std::strlen(b.lines[i])); }
    int shown_column() const { return C < w ? C : w - 1; }
    // The cursor's offset in the joined text.
    int offset() const {
        int o = C;
        for (int i = 0; i < L; ++i) o += len(i);
        return o;
    }
};

// Puts the cursor on the character at offset o of the joined text.
void place(box_run& s, int o) {
    for (int i = 0; i < s.n; ++i) {
        const int len = s.len(i);
        if (len > o || (i < s.n - 1 && s.len(i + 1) == 0)) {
            s.L = i;
            s.C = o < len ? o : len;
            return;
        }
        o -= len;
    }
    s.L = s.n - 1;
    s.C = s.len(s.n - 1);
}

// Every change of the text: join the lines, let `change` edit the joined text
// (it returns the cursor's new offset), wrap it into the lines again and redraw.
template <typename Change>
void rewrite(box_run& s, Change change) {
    s.b.join();
    const int cursor = change(s.b.joined);
    wrap_into(s.b.joined, s.w, s.n, s.b.lines);
    draw_lines(s.pos, s.w, s.n, s.b.lines, s.edit_attr);
    place(s, cursor);
}

void remove_at(char* joined, int o) { std::memmove(joined + o, joined + o + 1, std::strlen(joined + o)); }

bool type_char(box_run& s, char ch) {
    const int o = s.offset();
    const bool replace = !s.insert && s.C < s.len(s.L);
    rewrite(s, [&](char* joined) {
        if (!replace) std::memmove(joined + o + 1, joined + o, std::strlen(joined + o) + 1);
        joined[o] = ch;
        return o + 1;
    });
    return true;
}

bool backspace(box_run& s) {
    // Nothing before the cursor: at (0,0), or on an empty line below the text.
    const int o = s.offset() - 1;
    if (o < 0) return false;
    rewrite(s, [&](char* joined) {
        remove_at(joined, o);
        return o;
    });
    return true;
}

bool delete_char(box_run& s) {
    if (s.C >= s.len(s.L)) return false;
    const int o = s.offset();
    rewrite(s, [&](char* joined) {
        remove_at(joined, o);
        return o;
    });
    return true;
}

bool clear_all(box_run& s) {
    rewrite(s, [](char* joined) {
        joined[0] = '\0';
        return 0;
    });
    return true;
}

bool line_move(box_run& s, int to) {
    if (to < 0 || to >= s.n) return false;
    s.L = to;
    if (s.C > s.len(to)) s.C = s.len(to);
    return true;
}

// End: behind the last non-empty line when a later line is empty; nothing
// when every line holds text.
bool to_text_end(box_run& s) {
    int last = -1;
    for (int i = 0; i < s.n; ++i)
        if (s.len(i) > 0) last = i;
    if (last == s.n - 1) return true;
    if (last < 0 || s.len(0) == 0) {
        s.L = 0;
        s.C = 0;
    } else {
        s.L = last;
        s.C = s.len(last);
    }
    return true;
}

// One key that does not finish the edit; false when it is refused.
bool box_action(box_run& s, std::uint16_t key) {
    switch (key) {
    case KEY_BACKSPACE: return backspace(s);
    case KEY_DEL:
    case KEY_CTRL_BACKSPACE: return delete_char(s);
    case KEY_LEFT:
        if (s.C == 0) return false;
        --s.C;
        return true;
    case KEY_RIGHT:
        if (s.C >= s.len(s.L) || s.C >= s.w - 1) return false;
        ++s.C;
        return true;
    case KEY_UP: return line_move(s, s.L - 1);
    case KEY_DOWN: return line_move(s, s.L + 1);
    case KEY_CTRL_LEFT: s.C = 0; return true;
    case KEY_CTRL_RIGHT: s.C = s.len(s.L); return true;
    case KEY_HOME:
        s.L = 0;
        s.C = 0;
        return true;
    case KEY_END: return to_text_end(s);
    case KEY_INS:
        s.insert = !s.insert;
        cursor_shape(s.insert ? 4 : 1);
        return true;
    case KEY_ALT_C: return clear_all(s);
    default: return key >= 0x20 && key <= 0xFE && type_char(s, static_cast<char>(key));
    }
}

// The edit's result for a finishing key, else 0 after the key's action.
std::uint16_t box_key(box_run& s, std::uint16_t key) {
    const std::uint16_t result = edit_key_result(key, false);
    if (result == 0 && !box_action(s, key)) beep_error();
    return result;
}

}  // namespace

std::vector<std::string> text_box_wrap(const char* text, std::uint16_t width, std::uint16_t lines) {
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

void text_box_show(pos_t pos, std::uint16_t width, const char* text, std::uint16_t lines, std::uint16_t attr) {
    const std::vector<std::string> wrapped = text_box_wrap(text, width, lines);
    for (int i = 0; i < lines; ++i) draw_line(pos, i, width, wrapped[static_cast<std::size_t>(i)].c_str(), attr);
}

std::uint16_t text_box_edit(pos_t pos, std::uint16_t width, char* text, std::uint16_t lines, std::uint16_t edit_attr,
                            std::uint16_t done_attr, std::uint16_t show_clock, pos_t clockline_pos,
                            std::uint16_t clockline_attr) {
    if (lines < 1 || width < 1) return EDIT_BAD_PICTURE;
    box_run s{pos, width, lines, edit_attr};
    if (!s.b.allocate(lines, width)) return EDIT_BAD_PICTURE;
    wrap_into(text, s.w, s.n, s.b.lines);
    draw_lines(pos, s.w, s.n, s.b.lines, edit_attr);
    cursor_shape(4);
    const char* ctx = help_context_get();
    const bool own_help = ctx == nullptr || ctx[0] == '\0';
    if (own_help) help_context_set("box editor");

    std::uint16_t result = 0;
    while (result == 0) {
        cursor_set(make_pos(pos_row(pos) + s.L, pos_col(pos) + s.shown_column()));
        result = box_key(s, key_wait(show_clock, clockline_pos, clockline_attr));
    }

    cursor_shape(1);
    if (result == EDIT_ACCEPT) {
        s.b.join();
        std::memcpy(text, s.b.joined, std::strlen(s.b.joined) + 1);
        for (int i = 0; i < s.n; ++i) scr_put_attrs(make_pos(pos_row(pos) + i, pos_col(pos)), width, done_attr);
    } else {
        text_box_show(pos, width, text, lines, done_attr);
    }
    if (own_help) help_context_clear();
    return result;
}
