// Save-under windows, frames, shadows and the stock message boxes. There is no
// window list: callers close windows in the reverse order of opening.
#pragma once

#include <cstdint>

#include "tui/screen.h"

struct WINDOW {
    std::uint8_t* cells;  // saved cells, row after row
    std::uint16_t saved_cursor_pos;
    std::uint16_t saved_cursor_lines;  // first scan line << 8 | last
    std::uint16_t saved_cursor_attr;
    pos_t top_left;
    pos_t bottom_right;
};

// Message boxes always use this attribute (bright white on red).
constexpr std::uint16_t error_box_attr = 0x4F;

enum : std::uint16_t { ERROR_BOX_ERROR = 0, ERROR_BOX_FATAL = 1, ERROR_BOX_NOTICE = 2 };

// win_open_count(): windows open now, message boxes included.
#include "tui/window_depth.h"

WINDOW* win_open(pos_t top_left, pos_t bottom_right, std::uint16_t attr, std::uint16_t style);
void win_close(WINDOW* w);
WINDOW* win_open_shadow(pos_t top_left, pos_t bottom_right, std::uint16_t attr, std::uint16_t style);
void win_close_shadow(WINDOW* w);
void draw_frame(pos_t top_left, pos_t bottom_right, std::uint16_t attr, std::uint16_t style);

// Kind 1 (fatal) does not return: it ends the program with status -1 through
// the normal exit path.
void error_box(std::uint16_t kind, std::uint16_t show_clock, const char* message, pos_t clockline_pos,
               std::uint16_t clockline_attr);
std::uint16_t yesno_box(const char* title, const char* question, std::uint16_t text_attr, std::uint16_t box_attr,
                        std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr);
WINDOW* info_box(const char* message, std::uint16_t attr);
void info_box_close(WINDOW* w);

// Holds an open window (or none) and closes it as it was opened, with win_close or
// win_close_shadow, when it goes out of scope or on close(): every way out of a
// screen puts back what was under it.
class window_guard {
public:
    window_guard() = default;
    window_guard(WINDOW* w, bool shadowed) : w_(w), shadowed_(shadowed) {}
    window_guard(window_guard&& o) noexcept : w_(o.w_), shadowed_(o.shadowed_) { o.w_ = nullptr; }
    window_guard& operator=(window_guard&& o) noexcept {
        if (this != &o) {
            close();
            w_ = o.w_;
            shadowed_ = o.shadowed_;
            o.w_ = nullptr;
        }
        return *this;
    }
    window_guard(const window_guard&) = delete;
    window_guard& operator=(const window_guard&) = delete;
    ~window_guard() { close(); }

    explicit operator bool() const { return w_ != nullptr; }
    WINDOW* get() const { return w_; }
    void close() {
        if (!w_) return;
        if (shadowed_)
            win_close_shadow(w_);
        else
            win_close(w_);
        w_ = nullptr;
    }

private:
    WINDOW* w_ = nullptr;
    bool shadowed_ = false;
};

inline window_guard win_open_guarded(pos_t top_left, pos_t bottom_right, std::uint16_t attr, std::uint16_t style) {
    return {win_open(top_left, bottom_right, attr, style), false};
}
inline window_guard win_open_shadow_guarded(pos_t top_left, pos_t bottom_right, std::uint16_t attr,
                                            std::uint16_t style) {
    return {win_open_shadow(top_left, bottom_right, attr, style), true};
}
