// A terminal emulator (libvterm) to play terminal output into and read the
// screen back: glyphs, colours, cursor, and the modes the program set.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>

// Owns the libvterm terminal. Copying is deleted because the callbacks hold a pointer to this
// object, and a copy would also free the terminal twice.
class vterm_screen {
public:
    explicit vterm_screen(int rows = 25, int cols = 80) : cols_(cols) {
        vt_ = vterm_new(rows, cols);
        // Without this, bytes from 0x80 up would not be decoded as UTF-8.
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = &vterm_screen::on_prop;
        callbacks_.bell = &vterm_screen::on_bell;
        // Set before the reset below, so that the properties the reset reports already reach the
        // members.
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        // libvterm's screen layer leaves the alternate buffer out until it is enabled.
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    // The screen belongs to vt_ and is freed with it.
    ~vterm_screen() { vterm_free(vt_); }
    vterm_screen(const vterm_screen&) = delete;
    vterm_screen& operator=(const vterm_screen&) = delete;

    void feed(const std::string& bytes) {
        if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen_);
    }

    // The cell starts zeroed, so a position libvterm does not fill reads as a blank through glyph.
    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
        return c;
    }
    char32_t glyph(int row, int col) const {
        // An empty cell holds 0 and is given as a space. Combining marks, which follow in chars,
        // are not looked at.
        char32_t g = cell(row, col).chars[0];
        return g ? g : U' ';
    }
    // The row's text as UTF-8, trailing blanks kept.
    std::string text(int row, int col = 0, int n = -1) const {
        if (n < 0) n = cols_ - col;
        std::string s;
        for (int c = col; c < col + n; ++c) {
            char32_t g = glyph(row, c);
            if (g < 0x80)
                s += static_cast<char>(g);
            else if (g < 0x800) {
                s += static_cast<char>(0xC0 | (g >> 6));
                s += static_cast<char>(0x80 | (g & 0x3F));
            } else {
                // Three bytes, enough up to U+FFFF: U+2554 gives E2 95 94.
                s += static_cast<char>(0xE0 | (g >> 12));
                s += static_cast<char>(0x80 | ((g >> 6) & 0x3F));
                s += static_cast<char>(0x80 | (g & 0x3F));
            }
        }
        return s;
    }
    // ANSI colour index 0-15, -1 for the terminal's default colour.
    int fg(int row, int col) const { return index_of(cell(row, col).fg, true); }
    int bg(int row, int col) const { return index_of(cell(row, col).bg, false); }
    bool blink(int row, int col) const { return cell(row, col).attrs.blink; }

    int cursor_row() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p.row;
    }
    int cursor_col() const {
        VTermPos p{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
        return p.col;
    }
    bool cursor_visible = true;
    bool altscreen = false;
    int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
    int mouse = VTERM_PROP_MOUSE_NONE;  // which mouse reports the program asked for
    int bells = 0;

private:
    static int index_of(const VTermColor& c, bool foreground) {
        // Tested first because libvterm marks a default colour with a flag beside its type, so it
        // could also pass for an indexed one.
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
        if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
        // A direct RGB colour has no index; -2 matches none and differs from the default's -1.
        return -2;
    }
    // Static because libvterm takes plain C function pointers; the object comes back through user.
    // Properties not listed are accepted and dropped.
    static int on_prop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<vterm_screen*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = val->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) self->altscreen = val->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = val->number;
        if (prop == VTERM_PROP_MOUSE) self->mouse = val->number;
        return 1;
    }
    static int on_bell(void* user) {
        ++static_cast<vterm_screen*>(user)->bells;
        return 1;
    }

    int cols_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    // libvterm keeps a pointer to this structure, so it must live as long as the terminal.
    VTermScreenCallbacks callbacks_{};
};
