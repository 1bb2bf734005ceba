#include "tui/field_edit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "tui/colors.h"
#include "tui/help.h"
#include "tui/mouse.h"

namespace {

// build_mask refuses pictures and widths over this, so an array of one more holds the mask and its
// terminator.
constexpr int max_mask = 99;

// A null context and an empty string both count as unset.
bool help_context_empty() {
    const char* c = help_context_get();
    return c == nullptr || c[0] == '\0';
}

// The ASCII limit comes first because keys are 16-bit codes, while std::isalpha is defined only
// for unsigned char values and EOF.
bool is_letter(unsigned c) { return c < 0x80 && std::isalpha(static_cast<int>(c)); }
bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }
unsigned upper(unsigned c) { return c < 0x80 ? static_cast<unsigned>(std::toupper(static_cast<int>(c))) : c; }
unsigned lower(unsigned c) { return c < 0x80 ? static_cast<unsigned>(std::tolower(static_cast<int>(c))) : c; }

// Typed text: the PC set's letters (the accented ones too) count as letters,
// and its other characters above 0x7E are printable, except the blank 0xFF.
bool is_text_letter(unsigned c) { return c < 0x100 && cp437_is_letter(static_cast<std::uint8_t>(c)); }
bool is_printable(unsigned c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); }

// The class of a mask letter: its upper-case form without the capitalise bit.
unsigned mask_class(char m) { return upper(static_cast<unsigned char>(m) & 0x7Fu); }

// strchr also finds the string's terminator, so without the test against 0 a zero class would pass
// as a mask letter.
bool is_mask_letter(unsigned cls) { return std::strchr("A0ZOXSPJ.", static_cast<int>(cls)) != nullptr && cls != 0; }

struct mask_info {
    // A letter may carry bit 0x80, the capitalise mark, so its class has to be read through
    // mask_class.
    char mask[max_mask + 1] = {};
    // J columns are separators: they take a place on the screen but none in the value. ZZZZZJZZZZ
    // has length 10 and 9 editable positions.
    int length = 0;        // columns, J included
    int editable = 0;      // positions held in the value
    bool literal = false;  // a literal mask rather than a field picture
    bool decimal = false;  // 0s and one full stop: numbers entered right-aligned
    int int_digits = 0, decimals = 0;
};

// Checks the picture and expands it; false for an invalid picture.
bool build_mask(const char* picture, mask_info& m) {
    if (picture == nullptr) return false;
    const std::size_t plen = std::strlen(picture);
    if (plen < 1 || plen > 99) return false;
    // F is not a mask letter, so a leading F or f marks the short form: a type letter, an optional
    // C, U or L, and a width. FAC12 means twelve A positions with the capitalise bit.
    if (upper(static_cast<unsigned char>(picture[0])) == 'F') {
        if (plen < 2) return false;
        const char type = picture[1];
        const unsigned tcls = upper(static_cast<unsigned char>(type));
        if (std::strchr("A0OXSPZ", static_cast<int>(tcls)) == nullptr || tcls == 0) return false;
        std::size_t i = 2;
        unsigned modifier = 0;
        if (i < plen && is_letter(static_cast<unsigned char>(picture[i]))) {
            modifier = upper(static_cast<unsigned char>(picture[i]));
            if (modifier != 'C' && modifier != 'U' && modifier != 'L') return false;
            if (tcls == '0') return false;
            ++i;
        }
        // One or two characters must be left for the width; FA and FA100 both fail here.
        if (i >= plen || plen - i > 2) return false;
        int width = 0;
        for (; i < plen; ++i) {
            if (!is_digit(static_cast<unsigned char>(picture[i]))) return false;
            width = width * 10 + (picture[i] - '0');
        }
        if (width < 1 || width > 99) return false;
        // A plain Z has one fixed form, so its width is checked but does not shape the mask. With
        // a modifier Z is repeated like the other types: FZU5 gives ZZZZZ.
        if (tcls == 'Z' && modifier == 0) {
            std::strcpy(m.mask, "ZZZZZJZZZZ");
        } else {
            // Without a modifier the type letter keeps the case it was written in, which
            // convert_case reads later: FA8 turns letters to upper case, Fa8 to lower case.
            char letter = type;
            if (modifier == 'C')
                letter = static_cast<char>(static_cast<unsigned char>(type) | 0x80u);
            else if (modifier == 'U')
                letter = static_cast<char>(upper(static_cast<unsigned char>(type)));
            else if (modifier == 'L')
                letter = static_cast<char>(lower(static_cast<unsigned char>(type)));
            std::memset(m.mask, letter, static_cast<std::size_t>(width));
            m.mask[width] = '\0';
        }
    } else {
        // Here the picture is the mask itself, one character to a column. A leading Z is refused,
        // so a mask that starts with Z comes from the F form.
        const unsigned first = mask_class(picture[0]);
        if (first == 'Z') return false;
        if (plen == 1 && first == 'S') return false;
        int stops = 0, zeros = 0;
        for (std::size_t i = 0; i < plen; ++i) {
            const unsigned cls = mask_class(picture[i]);
            if (!is_mask_letter(cls)) return false;
            if (cls == '.')
                ++stops;
            else if (cls == '0')
                ++zeros;
        }
        // A mask that starts with 0 and has a full stop must hold nothing but 0s and that single
        // stop: 000.00 passes with 5 + 1 = 6 characters, 00.0A fails with 3 + 1 against 5. In
        // other masks a full stop is an ordinary position that takes just that character.
        if (first == '0' && stops > 0) {
            if (stops != 1 || zeros + stops != static_cast<int>(plen)) return false;
            m.decimal = true;
            const char* dot = std::strchr(picture, '.');
            m.int_digits = static_cast<int>(dot - picture);
            // For 000.00 the stop is at offset 3, which leaves 6 - 3 - 1 = 2 decimals.
            m.decimals = static_cast<int>(plen) - m.int_digits - 1;
        }
        std::memcpy(m.mask, picture, plen);
        m.mask[plen] = '\0';
        m.literal = true;
    }
    m.length = static_cast<int>(std::strlen(m.mask));
    // The full stop counts as editable because it is stored in the value; only J is left out.
    for (int i = 0; i < m.length; ++i)
        if (mask_class(m.mask[i]) != 'J') ++m.editable;
    return true;
}

// Whether a mask letter takes the character at all.
bool mask_takes(char mletter, unsigned c) {
    switch (mask_class(mletter)) {
    case 'A': return is_text_letter(c);
    case '0':
    case 'Z': return is_digit(c);
    case 'O': return is_text_letter(c) || is_digit(c);
    case 'X': return is_printable(c) && !is_digit(c);
    case 'S': return is_text_letter(c) || c == ' ';
    case 'P': return is_printable(c);
    case '.': return c == '.';
    default: return false;
    }
}

// The case rule of the mask letter, applied to a letter typed after `prev` (0 at the start).
// An accented letter is a letter here too, so "muller" gives "Muller" with
// its u umlaut kept, never a capital after it.
unsigned convert_case(char mletter, unsigned c, unsigned prev) {
    if (!is_text_letter(c)) return c;
    const auto ch = static_cast<std::uint8_t>(c);
    const unsigned char m = static_cast<unsigned char>(mletter);
    if (m & 0x80u) {
        if (prev == 0 || !(is_text_letter(prev) || is_digit(prev))) return cp437_upper(ch);
        return c;
    }
    if (m >= 'A' && m <= 'Z') return cp437_upper(ch);
    if (m >= 'a' && m <= 'z') return cp437_lower(ch);
    return c;
}

// Column of the mask holding value position `index` (the mask length behind the last one).
int column_of(const mask_info& m, int index) {
    // In ZZZZZJZZZZ index 4 is column 4 and index 5 is column 6. Index 9 finds no column and gives
    // the length, 10, which puts the cursor just behind the field.
    int seen = 0;
    for (int col = 0; col < m.length; ++col) {
        if (mask_class(m.mask[col]) == 'J') continue;
        if (seen == index) return col;
        ++seen;
    }
    return m.length;
}

// Moves a column that landed on a separator to the next typing position, such as 5 to 6 in
// ZZZZZJZZZZ.
int skip_separators(const mask_info& m, int column) {
    while (column < m.length && column >= 0 && mask_class(m.mask[column]) == 'J') ++column;
    return column;
}

// `echo` other than 0 is shown in place of every character of the value.
void redraw_field(pos_t pos, const mask_info& m, char* value, std::uint16_t attr, char echo) {
    // A hook may have left the text longer than the field. It is cut first, or pad below could
    // become negative.
    if (static_cast<int>(std::strlen(value)) > m.editable) value[m.editable] = '\0';
    const int row = pos_row(pos), col0 = pos_col(pos);
    if (m.decimal) {
        const int len = static_cast<int>(std::strlen(value));
        // Decimal text stands against the right edge: 1.5 in a field of 6 gets 3 underscores in
        // front.
        const int pad = m.length - len;
        if (pad > 0) scr_put_cells('_', attr, pos, static_cast<std::uint16_t>(pad));
        if (echo)
            scr_put_cells(static_cast<std::uint8_t>(echo), attr, make_pos(row, col0 + pad),
                          static_cast<std::uint16_t>(len));
        else
            scr_put_text(make_pos(row, col0 + pad), static_cast<std::uint16_t>(len), attr, value);
        return;
    }
    const char* v = value;
    for (int c = 0; c < m.length; ++c) {
        // Separator columns are not written, so what the screen shows there stays.
        if (mask_class(m.mask[c]) == 'J') continue;
        char ch = '_';
        if (*v) {
            ch = echo ? echo : *v;
            ++v;
        }
        scr_put_cells(static_cast<std::uint8_t>(ch), attr, make_pos(row, col0 + c), 1);
    }
}

void place_cursor(pos_t pos, int column) { cursor_set(make_pos(pos_row(pos), pos_col(pos) + column)); }

}  // namespace

std::uint16_t edit_key_result(std::uint16_t key, bool arrows) {
    switch (key) {
    case KEY_ENTER: return EDIT_ACCEPT;
    case KEY_TAB: return EDIT_NEXT;
    case KEY_SHIFT_TAB: return EDIT_PREV;
    case KEY_ESC:
    case KEY_ALT_Q: return EDIT_ABORT;
    case KEY_ALT_X:
    case KEY_CTRL_END: return EDIT_SAVE_EXIT;
    // number_edit and flags_edit pass false, so there Up and Down do not end the edit.
    case KEY_UP: return arrows ? EDIT_UP : 0;
    case KEY_DOWN: return arrows ? EDIT_DOWN : 0;
    case KEY_PGUP: return EDIT_PGUP;
    case KEY_PGDN: return EDIT_PGDN;
    case KEY_MOUSE: return EDIT_MOUSE;
    default: return 0;
    }
}

namespace {

// Enter's fullness rules.
bool enter_allowed(const mask_info& m, const char* value) {
    const int len = static_cast<int>(std::strlen(value));
    // A Z mask may be left empty, with its first five digits or with all nine. A literal mask must
    // be empty or full unless it starts with 0; the remaining F pictures accept any length.
    const unsigned first = mask_class(m.mask[0]);
    if (first == 'Z') return len == 0 || len == 5 || len == 9;
    if (m.literal && first != '0') return len == 0 || len >= m.editable;
    return true;
}

// One key in a decimal mask; true when it did something.
bool decimal_key(const mask_info& m, char* value, std::uint16_t key) {
    // Decimal editing works at the end of the text only, so there is no index: Backspace and Del
    // both drop the last character and digits are appended.
    std::size_t len = std::strlen(value);
    switch (key) {
    case KEY_BACKSPACE:
    case KEY_DEL:
        if (len == 0) return false;
        value[len - 1] = '\0';
        return true;
    case KEY_ALT_C:
        if (len == 0) return false;
        value[0] = '\0';
        return true;
    default: break;
    }
    // A value handed in longer than the mask's parts allow still never outgrows the field.
    if (key >= 0x100 || static_cast<int>(len) + (len == 0 && key == '.' ? 2 : 1) > m.editable) return false;
    const char* dot = std::strchr(value, '.');
    if (key == '.') {
        if (dot != nullptr) return false;
        // A stop typed into an empty field is stored as 0. and so needs two places, which the
        // length test above allows for.
        if (len == 0) value[len++] = '0';
        value[len++] = '.';
        value[len] = '\0';
        return true;
    }
    if (!is_digit(key)) return false;
    // A digit counts against the part it lands in. With 000.00, typing 1234 stops at 123; after a
    // full stop two more digits fit.
    if (dot == nullptr) {
        if (static_cast<int>(len) >= m.int_digits) return false;
    } else if (static_cast<int>(std::strlen(dot + 1)) >= m.decimals) {
        return false;
    }
    value[len] = static_cast<char>(key);
    value[len + 1] = '\0';
    return true;
}

void decimal_complete(const mask_info& m, char* value) {
    std::size_t len = std::strlen(value);
    if (len == 0) value[len++] = '0';
    char* dot = std::strchr(value, '.');
    if (dot == nullptr) {
        if (static_cast<int>(len) >= m.editable) return;
        value[len++] = '.';
        dot = value + len - 1;
    }
    // When a stop was just added there is no terminator behind it yet, so the count comes from len
    // and not from strlen.
    int have = static_cast<int>(value + len - dot - 1);
    while (have < m.decimals && static_cast<int>(len) < m.editable) {
        value[len++] = '0';
        ++have;
    }
    value[len] = '\0';
}

// Shared body of the stock hooks.
template <typename Takes>
std::uint16_t filter_char(const char* mask, char* value, std::uint16_t* column, std::uint16_t* index,
                          std::uint16_t insert_mode, std::uint16_t key, std::uint16_t handled, bool upcase,
                          bool check_length, Takes takes) {
    // A key the editor has already handled passes through, so takes judges only refused ones.
    // Under FA8 the mask takes R, and basename_char_filter adds the digit 2.
    if (handled == 1) return 1;
    // The value holds the mask's editable positions only, so that is the room there is.
    int room = 0;
    for (const char* p = mask; *p; ++p)
        if (mask_class(*p) != 'J') ++room;
    const int at = *index;
    if (key >= 0x100 || at >= room || !takes(key, at)) return 0;
    const int len = static_cast<int>(std::strlen(value));
    if (at > len) return 0;
    unsigned c = upcase ? upper(key) : key;
    if (insert_mode) {
        // Only text that would be pushed whole out of the field refuses the
        // key; otherwise the text is cut at the field's end, as the toolkit does.
        if (check_length && len - at >= room) return 0;
        // A full field gives up its last character: with room 8, length 8 and index 3, keep is 7,
        // four bytes move up by one and the terminator goes to value[8].
        const int keep = len < room ? len : room - 1;
        std::memmove(value + at + 1, value + at, static_cast<std::size_t>(keep - at));
        value[keep + 1] = '\0';
    } else if (at == len) {
        // Overwriting at the end of the text lengthens it, so it needs a new terminator; inside
        // the text the old one still holds.
        value[at + 1] = '\0';
    }
    value[at] = static_cast<char>(c);
    ++*index;
    // The column may now be on a separator; hook_verdict moves it on from there.
    ++*column;
    return 1;
}

bool name_char(unsigned c, const char* refused) {
    // The range test also shuts out 0, which strchr would match at the end of refused, and the
    // space, 0x20.
    return c >= 0x21 && c <= 0x7E && std::strchr(refused, static_cast<int>(c)) == nullptr;
}

// One run of the text field editor: the field, its mask and where the cursor is.
struct field_run {
    pos_t pos;
    std::uint16_t edit_attr, done_attr, show_clock;
    pos_t clock_pos;
    std::uint16_t clock_attr;
    field_hook hook;
    char echo;  // shown in place of every character (0: the characters themselves)
    // The caller's buffer, edited in place. It must hold at least editable + 1 bytes, since
    // prepare_value and settle_value reach that far.
    char* value;
    mask_info m;
    int index = 0;   // position in the value
    // Derived from index after each built-in editing key; a decimal field keeps it at the mask's
    // length instead.
    int column = 0;  // position in the mask
    bool insert = true;
    bool typed = false;  // a key changed the value
};

// The value as the editor works on it: cut to the field, zero behind the text
// up to the editable length. Returns the bytes to put back when it is not accepted.
std::string prepare_value(field_run& s) {
    const std::size_t len0 = std::strlen(s.value);
    const std::size_t room = static_cast<std::size_t>(s.m.editable) + 1;
    // The copy must be taken before the lines below change the buffer. It covers the text with its
    // terminator or the editable area, whichever is longer: with 9 positions a text of 3 saves 10
    // bytes and a text of 20 saves 21, so the part cut off can come back too.
    std::string entry(s.value, len0 + 1 > room ? len0 + 1 : room);
    if (static_cast<int>(len0) < s.m.editable)
        std::memset(s.value + len0, 0, room - len0);
    else
        s.value[s.m.editable] = '\0';
    return entry;
}

void delete_at(char* value, int at, int len) {
    // The len - at bytes include the terminator, so len is the length before the deletion and at
    // must be below it.
    std::memmove(value + at, value + at + 1, static_cast<std::size_t>(len - at));
}

// A character typed at the cursor, as the mask takes and converts it.
bool type_char(field_run& s, unsigned c, int len) {
    if (c >= 0x100 || s.index >= s.m.editable || s.index > len) return false;
    const char ml = s.m.mask[column_of(s.m, s.index)];
    const bool lead_ok = s.index > 0 || is_text_letter(c) || is_digit(c);
    if (!lead_ok || !mask_takes(ml, c)) return false;
    const unsigned prev = s.index > 0 ? static_cast<unsigned char>(s.value[s.index - 1]) : 0;
    if (s.insert) {
        const int keep = len < s.m.editable ? len : s.m.editable - 1;
        std::memmove(s.value + s.index + 1, s.value + s.index, static_cast<std::size_t>(keep - s.index));
        s.value[keep + 1] = '\0';
    } else if (s.index == len) {
        s.value[s.index + 1] = '\0';
    }
    s.value[s.index] = static_cast<char>(convert_case(ml, c, prev));
    ++s.index;
    return true;
}

// The toolkit's own handling of a key that does not finish the field: 1 when it did something.
std::uint16_t text_key(field_run& s, std::uint16_t key) {
    // A key that changes nothing, such as Left at the start or Del at the end, returns 0, which
    // without a hook leads to a beep.
    const int len = static_cast<int>(std::strlen(s.value));
    bool did = false;
    switch (key) {
    case KEY_LEFT:
        if (s.index > 0) {
            --s.index;
            did = true;
        }
        break;
    case KEY_RIGHT:
        if (s.index < len) {
            ++s.index;
            did = true;
        }
        break;
    case KEY_CTRL_LEFT:
        s.index = 0;
        did = true;
        break;
    case KEY_CTRL_RIGHT:
        s.index = len;
        did = true;
        break;
    case KEY_BACKSPACE:
        if (s.index > 0 && s.index <= len) {
            delete_at(s.value, --s.index, len);
            did = true;
        }
        break;
    case KEY_DEL:
        if (s.index < len) {
            delete_at(s.value, s.index, len);
            did = true;
        }
        break;
    case KEY_INS:
        s.insert = !s.insert;
        cursor_shape(s.insert ? 4 : 1);
        did = true;
        break;
    case KEY_ALT_C:
        if (len > 0) {
            s.value[0] = '\0';
            s.index = 0;
            did = true;
        }
        break;
    default: did = type_char(s, key, len); break;
    }
    // Going through the mask carries the cursor over separators: Right from index 4 to 5 in
    // ZZZZZJZZZZ moves it from column 4 to 6.
    if (did) s.column = column_of(s.m, s.index);
    return did ? 1 : 0;
}

// The hook's verdict on a key the toolkit has (or has not) handled.
std::uint16_t hook_verdict(field_run& s, std::uint16_t key, std::uint16_t handled) {
    if (s.hook == nullptr) return handled;
    // The hook gets copies of the position but the value itself, so its changes to the text stand
    // whatever it returns.
    auto col = static_cast<std::uint16_t>(s.column), idx = static_cast<std::uint16_t>(s.index);
    const std::uint16_t verdict = s.hook(s.pos, s.edit_attr, s.done_attr, s.show_clock, s.clock_pos, s.clock_attr,
                                         s.m.mask, s.value, &col, &idx, s.insert ? 1 : 0, key, handled);
    s.column = s.m.decimal ? s.m.length : skip_separators(s.m, col);
    s.index = idx;
    return verdict;
}

// The value index a click on the field's cell gives: the character clicked
// (the next one on a separator), or just behind the text when past it.
bool click_in_field(const field_run& s, const mouse_event& e) {
    return mouse_is_press(e) && !s.m.decimal && e.row == pos_row(s.pos) && e.col >= pos_col(s.pos) &&
           e.col < pos_col(s.pos) + s.m.length;
}

void move_to_click(field_run& s, const mouse_event& e) {
    const int clicked = e.col - pos_col(s.pos);
    int index = 0;
    for (int col = 0; col < clicked; ++col)
        if (mask_class(s.m.mask[col]) != 'J') ++index;
    const int len = static_cast<int>(std::strlen(s.value));
    s.index = index < len ? index : len;
    s.column = column_of(s.m, s.index);
    place_cursor(s.pos, s.column);
}

// One key through the toolkit and the hook; the field's result, or 0 to go on.
std::uint16_t field_key(field_run& s, std::uint16_t key) {
    if (key == KEY_MOUSE && click_in_field(s, mouse_last())) {
        move_to_click(s, mouse_last());
        return 0;
    }
    const std::string before = s.value;
    const std::uint16_t finish = edit_key_result(key);
    std::uint16_t handled;
    if (finish != 0)
        handled = (key != KEY_ENTER || enter_allowed(s.m, s.value)) ? 1 : 0;
    else if (s.m.decimal)
        handled = decimal_key(s.m, s.value, key) ? 1 : 0;
    else
        handled = text_key(s, key);
    const std::uint16_t verdict = hook_verdict(s, key, handled);
    if (before != s.value) s.typed = true;

    if (finish != 0 && key != KEY_ENTER) return finish;  // a hook cannot hold these keys back
    if (key == KEY_ENTER && (verdict >= 3 || (handled && verdict != 0))) return EDIT_ACCEPT;
    switch (verdict) {
    case 0: beep_error(); return 0;
    case 1:
        redraw_field(s.pos, s.m, s.value, s.edit_attr, s.echo);
        place_cursor(s.pos, s.column);
        return 0;
    case 2: place_cursor(s.pos, s.column); return 0;
    default: return verdict;
    }
}

// An accepted value is completed and trimmed, and every byte behind its text
// up to the editable length is zero (no tail of an older, longer text stays);
// any other result puts back every byte as it was.
void settle_value(field_run& s, std::uint16_t result, const std::string& entry) {
    // A hook's code 3 counts as accepted here; its other finishing codes restore the value just as
    // Esc does.
    if (result != EDIT_ACCEPT) {
        std::memcpy(s.value, entry.data(), entry.size());
        return;
    }
    std::size_t n = std::strlen(s.value);
    if (s.m.decimal) {
        decimal_complete(s.m, s.value);
        n = std::strlen(s.value);
    } else {
        while (n > 0 && s.value[n - 1] == ' ') s.value[--n] = '\0';
    }
    // The + 1 takes in value[editable]: with 9 positions and a text of 3, seven bytes are cleared.
    if (static_cast<int>(n) < s.m.editable) std::memset(s.value + n, 0, static_cast<std::size_t>(s.m.editable) - n + 1);
}

bool entry_click_pending = false;
mouse_event entry_click;

std::uint16_t edit_field(field_run& s, const char* picture) {
    const bool by_click = entry_click_pending;
    entry_click_pending = false;
    if (!build_mask(picture, s.m)) return EDIT_BAD_PICTURE;
    const std::string entry = prepare_value(s);
    scr_put_attrs(s.pos, static_cast<std::uint16_t>(s.m.length), s.edit_attr);
    s.column = s.m.decimal ? s.m.length : column_of(s.m, 0);
    place_cursor(s.pos, s.column);
    if (by_click && click_in_field(s, entry_click)) move_to_click(s, entry_click);
    cursor_shape(4);
    const bool own_help = help_context_empty();
    if (own_help) help_context_set("field editor");
    // A click on the field's own text moves the cursor there; any other goes
    // to whoever claimed clicks before (the form, for its other fields).
    const mouse_claim clicks([&s](const mouse_event& e) { return click_in_field(s, e); }, true);

    std::uint16_t result = 0;
    while (result == 0) result = field_key(s, key_wait(s.show_clock, s.clock_pos, s.clock_attr));

    settle_value(s, result, entry);
    redraw_field(s.pos, s.m, s.value, s.done_attr, s.echo);
    place_cursor(s.pos, s.m.decimal ? s.m.length : s.column);
    cursor_shape(1);
    scr_put_attrs(s.pos, static_cast<std::uint16_t>(s.m.length), s.done_attr);
    if (own_help) help_context_clear();
    return result;
}

}  // namespace

void field_edit_enter_by_click(const mouse_event& e) {
    entry_click = e;
    entry_click_pending = true;
}

void field_edit_forget_click() { entry_click_pending = false; }

namespace {

std::uint16_t run_field(pos_t pos, std::uint16_t edit_attr, std::uint16_t done_attr, std::uint16_t show_clock,
                        pos_t clockline_pos, std::uint16_t clockline_attr, const char* picture, char* value,
                        field_hook hook, char echo, bool* typed) {
    // The order must match the members of field_run. The empty braces are the mask, and the
    // members behind it take their defaults.
    field_run s{pos, edit_attr, done_attr, show_clock, clockline_pos, clockline_attr, hook, echo, value, {}};
    const std::uint16_t r = edit_field(s, picture);
    // Set for every result: it can be true after an abort although the old text is back, and it is
    // false after an invalid picture.
    if (typed != nullptr) *typed = s.typed;
    return r;
}

}  // namespace

std::uint16_t field_edit(pos_t pos, std::uint16_t edit_attr, std::uint16_t done_attr, std::uint16_t show_clock,
                         pos_t clockline_pos, std::uint16_t clockline_attr, const char* picture, char* value,
                         field_hook hook) {
    return run_field(pos, edit_attr, done_attr, show_clock, clockline_pos, clockline_attr, picture, value, hook, 0,
                     nullptr);
}

std::uint16_t field_edit_typed(pos_t pos, std::uint16_t edit_attr, std::uint16_t done_attr, std::uint16_t show_clock,
                               pos_t clockline_pos, std::uint16_t clockline_attr, const char* picture, char* value,
                               field_hook hook, bool* typed) {
    return run_field(pos, edit_attr, done_attr, show_clock, clockline_pos, clockline_attr, picture, value, hook, 0,
                     typed);
}

std::uint16_t field_edit_hidden(pos_t pos, std::uint16_t edit_attr, std::uint16_t done_attr, std::uint16_t show_clock,
                                pos_t clockline_pos, std::uint16_t clockline_attr, const char* picture, char* value,
                                field_hook hook) {
    // The asterisk changes only what redraw_field draws; the buffer and the hook keep the real
    // characters.
    return run_field(pos, edit_attr, done_attr, show_clock, clockline_pos, clockline_attr, picture, value, hook, '*',
                     nullptr);
}

bool number_text_show(pos_t pos, std::uint16_t width, std::uint16_t attr, const char* text) {
    if (std::strlen(text) > width) {
        scr_put_cells(NUMBER_TOO_WIDE, attr, pos, width);
        return false;
    }
    scr_put_text(pos, width, attr, text);
    return true;
}

namespace {

// The digits of number_edit in their place: the text and underscores behind
// it, or the mark of a value too wide for the place.
void show_digits(pos_t pos, int width, const char* value, std::uint16_t attr) {
    // The underscores cover the whole place, so they go first; written after the text they would
    // wipe it out.
    scr_put_cells('_', attr, pos, static_cast<std::uint16_t>(width));
    number_text_show(pos, static_cast<std::uint16_t>(width), attr, value);
}

// One key of number_edit that does not finish it; true when the value changed.
bool number_key(char* value, int& index, int width, std::uint16_t max, std::uint16_t key) {
    int len = static_cast<int>(std::strlen(value));
    // Cursor keys are not in this list, so they leave a value that is too wide as it is.
    const bool editing =
        is_digit(key) || key == KEY_BACKSPACE || key == KEY_DEL || key == KEY_CTRL_BACKSPACE || key == KEY_ALT_C;
    // A value handed in wider than the field cannot be seen: editing it starts afresh.
    if (len > width && editing) {
        value[0] = '\0';
        index = len = 0;
        // A deleting key is done once the value is empty, while a digit goes on to become its
        // first character.
        if (!is_digit(key)) return true;
    }
    switch (key) {
    case KEY_LEFT:
        if (index > 0) --index;
        return false;
    case KEY_RIGHT:
        if (index < len) ++index;
        return false;
    case KEY_CTRL_LEFT: index = len; return false;
    case KEY_CTRL_RIGHT: index = 0; return false;
    case KEY_BACKSPACE:
        if (index == 0) return false;
        delete_at(value, --index, len);
        return true;
    case KEY_DEL:
    case KEY_CTRL_BACKSPACE:
        if (index >= len) return false;
        delete_at(value, index, len);
        return true;
    case KEY_ALT_C:
        value[0] = '\0';
        index = 0;
        return true;
    default: break;
    }
    // The field holds at most as many digits as max has, which is also the caller's room.
    if (!is_digit(key) || len >= width) return false;
    // The digit is tried on a copy because the number it makes depends on where it is inserted.
    // With max 255, a 6 behind 25 is refused as 256, and a 5 gives 255.
    std::string trial = value;
    trial.insert(static_cast<std::size_t>(index), 1, static_cast<char>(key));
    if (std::strtoul(trial.c_str(), nullptr, 10) > max) return false;
    std::memcpy(value, trial.c_str(), trial.size() + 1);
    ++index;
    return true;
}

}  // namespace

std::uint16_t number_edit(pos_t pos, std::uint16_t edit_attr, std::uint16_t done_attr, char* value, std::uint16_t min,
                          std::uint16_t max, std::uint16_t, pos_t, std::uint16_t) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(max));
    const int width = static_cast<int>(std::strlen(digits));
    const std::string entry_value = value;
    const int row = pos_row(pos), col0 = pos_col(pos);

    if (entry_value.size() > static_cast<std::size_t>(width)) show_digits(pos, width, value, edit_attr);
    scr_put_attrs(pos, static_cast<std::uint16_t>(width), edit_attr);
    int index = 0;
    bool typed = false;
    // A click on the digits puts the cursor on the digit clicked (behind the
    // last one when past them), as in a text field.
    const auto on_digits = [row, col0, width](const mouse_event& e) {
        return mouse_is_press(e) && e.row == row && e.col >= col0 && e.col < col0 + width;
    };
    const auto to_click = [&index, value, col0](const mouse_event& e) {
        const int len = static_cast<int>(std::strlen(value));
        index = std::min(e.col - col0, len);
    };
    if (entry_click_pending && on_digits(entry_click) && entry_value.size() <= static_cast<std::size_t>(width))
        to_click(entry_click);
    entry_click_pending = false;
    cursor_set(make_pos(row, col0 + index));
    cursor_shape(4);
    help_context_set("field editor");
    const mouse_claim clicks(on_digits, true);

    std::uint16_t result = 0;
    while (result == 0) {
        const std::uint16_t key = key_wait(1, 0x0032, color_box1_normal);
        if (key == KEY_MOUSE && on_digits(mouse_last())) {
            if (std::strlen(value) <= static_cast<std::size_t>(width)) to_click(mouse_last());
            cursor_set(make_pos(row, col0 + index));
            continue;
        }
        result = edit_key_result(key, false);
        if (result == 0 && number_key(value, index, width, max, key)) {
            typed = true;
            show_digits(pos, width, value, edit_attr);
        }
        cursor_set(make_pos(row, col0 + index));
    }

    // A value left as it was given is handed back as it was given (even one
    // below min or too wide for the field): only typing changes a number.
    if (result != EDIT_ACCEPT || (!typed && !entry_value.empty()))
        std::memcpy(value, entry_value.c_str(), entry_value.size() + 1);
    else if (std::strtoul(value, nullptr, 10) < min)
        std::snprintf(value, static_cast<std::size_t>(width) + 1, "%u", static_cast<unsigned>(min));
    cursor_shape(1);
    show_digits(pos, width, value, done_attr);
    help_context_clear();
    return result;
}

void flags_show(pos_t pos, std::uint16_t flags, std::uint16_t attr) {
    char letters[17];
    // Bit 0 is the first letter and bit 15 the last, with upper case for a set bit: 0x0005 shows
    // as AbCdefghijklmnop.
    for (int b = 0; b < 16; ++b) letters[b] = static_cast<char>(((flags >> b) & 1u) ? 'A' + b : 'a' + b);
    letters[16] = '\0';
    scr_put_text(pos, 16, attr, letters);
}

std::uint16_t flags_edit(pos_t pos, std::uint16_t edit_attr, std::uint16_t* flags, std::uint16_t done_attr,
                         std::uint16_t show_clock, pos_t clockline_pos, std::uint16_t clockline_attr) {
    // Toggles go into a copy, so only Enter changes the caller's flags.
    std::uint16_t work = *flags;
    cursor_shape(0);
    scr_put_attrs(pos, 16, edit_attr);
    std::uint16_t result = 0;
    while (result == 0) {
        std::uint16_t key = key_wait(show_clock, clockline_pos, clockline_attr);
        // Either case of a letter toggles the same bit: c and C are both bit 2.
        if (key < 0x100) key = static_cast<std::uint16_t>(upper(key));
        if (key >= 'A' && key <= 'P') {
            const int b = key - 'A';
            work = static_cast<std::uint16_t>(work ^ (1u << b));
            const char ch = static_cast<char>(((work >> b) & 1u) ? 'A' + b : 'a' + b);
            scr_put_cells(static_cast<std::uint8_t>(ch), edit_attr, make_pos(pos_row(pos), pos_col(pos) + b), 1);
            continue;
        }
        switch (key) {
        case KEY_ENTER:
            *flags = work;
            result = EDIT_ACCEPT;
            break;
        default:
            // Up and Down give 0 with arrows off, so they beep like any unknown key.
            result = edit_key_result(key, false);
            if (!result) beep_error();
            break;
        }
    }
    // Draws the stored flags and not the working copy, so toggles abandoned with Esc vanish from
    // the screen as well.
    flags_show(pos, *flags, done_attr);
    cursor_shape(1);
    return result;
}

std::uint16_t text_char_filter(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t,
                               const char* mask, char* value, std::uint16_t* column, std::uint16_t* index,
                               std::uint16_t insert_mode, std::uint16_t key, std::uint16_t handled) {
    // Adds what type_char refuses, such as bytes from 0x80 up or a leading space, and stores it in
    // the case typed.
    return filter_char(mask, value, column, index, insert_mode, key, handled, false, true,
                       [](unsigned c, int) { return c >= 0x20 && c != 0x7F; });
}

std::uint16_t first_char_filter(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t,
                                const char* mask, char* value, std::uint16_t* column, std::uint16_t* index,
                                std::uint16_t insert_mode, std::uint16_t key, std::uint16_t handled) {
    // Control keys the field refused (Backspace at the start) are not characters to store.
    return filter_char(mask, value, column, index, insert_mode, key, handled, false, false,
                       [](unsigned c, int at) { return at == 0 && c >= 0x20 && c != 0x7F; });
}

std::uint16_t basename_char_filter(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t,
                                   const char* mask, char* value, std::uint16_t* column, std::uint16_t* index,
                                   std::uint16_t insert_mode, std::uint16_t key, std::uint16_t handled) {
    // Letters stored here become upper case. The full stop is refused, which keeps an extension
    // out of what this filter adds.
    return filter_char(mask, value, column, index, insert_mode, key, handled, true, true,
                       [](unsigned c, int) { return name_char(c, ".\"/\\?*[]:|<>+=;,"); });
}

std::uint16_t filename_char_filter(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t,
                                   const char* mask, char* value, std::uint16_t* column, std::uint16_t* index,
                                   std::uint16_t insert_mode, std::uint16_t key, std::uint16_t handled) {
    // Differs from basename_char_filter only in taking the full stop.
    return filter_char(mask, value, column, index, insert_mode, key, handled, true, true,
                       [](unsigned c, int) { return name_char(c, "\"/\\?*[]:|<>+=;,"); });
}

std::uint16_t path_char_filter(pos_t, std::uint16_t, std::uint16_t, std::uint16_t, pos_t, std::uint16_t,
                               const char* mask, char* value, std::uint16_t* column, std::uint16_t* index,
                               std::uint16_t insert_mode, std::uint16_t key, std::uint16_t handled) {
    // Takes the backslash and the colon, which both name filters refuse, but not the full stop.
    return filter_char(mask, value, column, index, insert_mode, key, handled, true, true,
                       [](unsigned c, int) { return name_char(c, ".\"/[]|?<>+=;,*"); });
}
