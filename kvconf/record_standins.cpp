// Stand-ins for toolkit routines that are not in the tree yet; removed when they land.
#include "tui/box_edit.h"
#include "tui/field_edit.h"

__attribute__((weak)) void text_box_show(pos_t pos, std::uint16_t width, const char* text, std::uint16_t,
                                         std::uint16_t attr) {
    scr_put_text(pos, width, attr, text);
}
__attribute__((weak)) std::uint16_t text_box_edit(pos_t, std::uint16_t, char*, std::uint16_t, std::uint16_t,
                                                  std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
    return EDIT_NEXT;
}
