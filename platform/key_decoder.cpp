#include "platform/key_decoder.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace {

constexpr std::uint16_t ext(unsigned scan) { return static_cast<std::uint16_t>(0x100 + scan); }

// A key with a PC code for each modifier: plain (and shifted cursor keys), Shift, Ctrl, Alt.
struct key_codes {
    std::uint8_t plain, shift, ctrl, alt;
};

constexpr key_codes k_up{0x48, 0x48, 0x8D, 0x98}, k_down{0x50, 0x50, 0x91, 0xA0};
constexpr key_codes k_left{0x4B, 0x4B, 0x73, 0x9B}, k_right{0x4D, 0x4D, 0x74, 0x9D};
constexpr key_codes k_home{0x47, 0x47, 0x77, 0x97}, k_end{0x4F, 0x4F, 0x75, 0x9F};
constexpr key_codes k_pgup{0x49, 0x49, 0x84, 0x99}, k_pgdn{0x51, 0x51, 0x76, 0xA1};
constexpr key_codes k_ins{0x52, 0x52, 0x92, 0xA2}, k_del{0x53, 0x53, 0x93, 0xA3};
constexpr key_codes k_center{0x4C, 0x4C, 0x8F, 0x00};

key_codes function_key(int n) {  // F1..F12
    if (n <= 10) {
        auto i = static_cast<std::uint8_t>(n - 1);
        return {static_cast<std::uint8_t>(0x3B + i), static_cast<std::uint8_t>(0x54 + i),
                static_cast<std::uint8_t>(0x5E + i), static_cast<std::uint8_t>(0x68 + i)};
    }
    return n == 11 ? key_codes{0x85, 0x87, 0x89, 0x8B} : key_codes{0x86, 0x88, 0x8A, 0x8C};
}

// Terminal modifier parameter (1 + bit set: 1 Shift, 2 Alt, 4 Ctrl, 8 Super, 64 Caps Lock,
// 128 Num Lock) as PC shift bits.
std::uint8_t shift_from_param(long m) {
    if (m < 2) return 0;
    long b = m - 1;
    std::uint8_t s = 0;
    if (b & 1) s |= shift_bits::left_shift;
    if (b & 2) s |= shift_bits::alt;
    if (b & 4) s |= shift_bits::ctrl;
    if (b & 64) s |= shift_bits::caps_lock;
    if (b & 128) s |= shift_bits::num_lock;
    return s;
}

std::uint16_t pick(const key_codes& k, std::uint8_t mods) {
    std::uint8_t scan = k.plain;
    if (mods & shift_bits::alt)
        scan = k.alt;
    else if (mods & shift_bits::ctrl)
        scan = k.ctrl;
    else if (mods & (shift_bits::left_shift | shift_bits::right_shift))
        scan = k.shift;
    return scan ? ext(scan) : 0;
}

// PC scan code of the key that types an ASCII character (US layout), 0 when none.
std::uint8_t scan_of_char(unsigned char c) {
    static constexpr std::string_view shifted = "!@#$%^&*()_+{}:\"~|<>?";
    static constexpr std::string_view unshifted = "1234567890-=[];'`\\,./";
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (auto p = shifted.find(static_cast<char>(c)); p != std::string_view::npos)
        c = static_cast<unsigned char>(unshifted[p]);
    static constexpr std::string_view letters =
        "qwertyuiop"
        "asdfghjkl"
        "zxcvbnm";
    static constexpr std::uint8_t letter_scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                                                    0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                                                    0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
    if (auto p = letters.find(static_cast<char>(c)); p != std::string_view::npos) return letter_scans[p];
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x78 + (c - '1'));
    switch (c) {
    case '0': return 0x81;
    case '-': return 0x82;
    case '=': return 0x83;
    case '[': return 0x1A;
    case ']': return 0x1B;
    case ';': return 0x27;
    case '\'': return 0x28;
    case '`': return 0x29;
    case '\\': return 0x2B;
    case ',': return 0x33;
    case '.': return 0x34;
    case '/': return 0x35;
    default: return 0;
    }
}

// Alt with a key that types `c` (or Esc, Backspace, Enter, Tab); 0 when the PC has no such key.
std::uint16_t alt_key(unsigned c) {
    switch (c) {
    case 27: return ext(0x01);
    case 8:
    case 127: return ext(0x0E);
    case 13: return ext(0x1C);
    case 9: return ext(0xA5);
    case ' ': return ' ';
    default: break;
    }
    if (c < 0x80) {
        if (std::uint8_t s = scan_of_char(static_cast<unsigned char>(c))) return ext(s);
    }
    return 0;
}

// Ctrl with a key that types `c`.
std::uint16_t ctrl_key(unsigned c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint16_t>(c - 'a' + 1);
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint16_t>(c - 'A' + 1);
    switch (c) {
    case '@':
    case '2':
    case ' ': return ext(0x03);
    case '[': return 27;
    case '\\': return 28;
    case ']': return 29;
    case '^':
    case '6': return 30;
    case '_':
    case '-': return 31;
    case 8:
    case 127: return 127;
    case 13: return 10;
    case 9: return ext(0x94);
    case 27: return 27;
    default: return 0;
    }
}

// A key reported by code point with modifiers (kitty `CSI code;mods u`, xterm `CSI 27;mods;code ~`).
std::uint16_t text_key(long code, std::uint8_t mods) {
    if (code <= 0 || code > 0x10FFFF) return 0;
    auto c = static_cast<unsigned>(code);
    // Keypad keys of the kitty protocol's private range type their characters.
    if (c >= 57399 && c <= 57408)
        c = '0' + (c - 57399);
    else if (c == 57409)
        c = '.';
    else if (c == 57410)
        c = '/';
    else if (c == 57411)
        c = '*';
    else if (c == 57412)
        c = '-';
    else if (c == 57413)
        c = '+';
    else if (c == 57414)
        c = 13;
    else if (c == 57415)
        c = '=';
    else if (c >= 57344)
        return 0;  // lock and modifier keys, media keys: nothing to deliver
    if (mods & shift_bits::alt) return alt_key(c);
    if (mods & shift_bits::ctrl) return ctrl_key(c);
    bool shift = mods & (shift_bits::left_shift | shift_bits::right_shift);
    if (c == 9) return shift ? ext(0x0F) : 9;
    if (c == 8 || c == 127) return 8;
    if (c == 13 || c == 27) return static_cast<std::uint16_t>(c);
    if (c < 0x20) return static_cast<std::uint16_t>(c);
    if (shift && c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c < 0x80) return static_cast<std::uint16_t>(c);
    return unicode_to_cp437(static_cast<char32_t>(c));
}

// The button bits of a mouse report (xterm: low two bits the button, 4 Shift,
// 8 Alt, 16 Ctrl, 32 motion, 64 wheel, 128 the extra buttons).
bool mouse_from_bits(long b, bool pressed, int row, int col, mouse_event& m) {
    if (b < 0 || (b & (32 | 128))) return false;
    m = mouse_event{};
    m.row = row;
    m.col = col;
    if (b & 4) m.shift |= shift_bits::left_shift;
    if (b & 8) m.shift |= shift_bits::alt;
    if (b & 16) m.shift |= shift_bits::ctrl;
    const int button = static_cast<int>(b & 3);
    if (b & 64) {
        if (!pressed || button > 1) return false;
        m.kind = button == 0 ? mouse_event::wheel_up : mouse_event::wheel_down;
        return true;
    }
    if (button == 3) {
        if (pressed) return false;  // the old report's release, which names no button
        m.kind = mouse_event::release;
        return true;
    }
    m.kind = pressed ? mouse_event::press : mouse_event::release;
    m.button = static_cast<std::uint8_t>(button);
    return true;
}

// A parsed control sequence: ESC [ or ESC O, private marker, numeric parameters
// (first sub-parameter of each), intermediates, final byte.
struct sequence {
    char intro = '[';
    char marker = 0;
    long params[8] = {};
    long subs[8] = {};  // second sub-parameter (kitty event type)
    int count = 0;
    bool plain_digits = true;
    char final = 0;
    long param(int i, long dflt) const { return i < count && params[i] > 0 ? params[i] : dflt; }
};

// The keys both introducers spell with one letter: the cursor keys, Home,
// End, the keypad centre and F1-F4, and rxvt's lower-case cursor letters,
// which carry `rxvt_mods`. False for any other letter; else `key` is the key
// (0 when it means nothing with these modifiers).
bool letter_key(char f, std::uint8_t rxvt_mods, std::uint8_t& mods, std::uint16_t& key) {
    if (f >= 'a' && f <= 'd') {
        mods = rxvt_mods;
        f = static_cast<char>(f - 'a' + 'A');
    }
    switch (f) {
    case 'A': key = pick(k_up, mods); return true;
    case 'B': key = pick(k_down, mods); return true;
    case 'C': key = pick(k_right, mods); return true;
    case 'D': key = pick(k_left, mods); return true;
    case 'H': key = pick(k_home, mods); return true;
    case 'F': key = pick(k_end, mods); return true;
    case 'E': key = pick(k_center, mods); return true;
    case 'P': key = pick(function_key(1), mods); return true;
    case 'Q': key = pick(function_key(2), mods); return true;
    case 'R': key = pick(function_key(3), mods); return true;
    case 'S': key = pick(function_key(4), mods); return true;
    default: return false;
    }
}

// Key of a complete CSI sequence; 0 when it means nothing here (swallowed).
std::uint16_t csi_key(const sequence& s, std::uint8_t& mods) {
    if (s.marker) return 0;  // reports and private replies
    char f = s.final;
    long n = s.param(0, 1);
    mods = shift_from_param(s.param(1, 1));
    // rxvt: Shift with the lower-case cursor letters
    if (std::uint16_t key = 0; letter_key(f, shift_bits::left_shift, mods, key)) return key;
    switch (f) {
    case 'Z': return ext(0x0F);
    case 'u':
        if (s.count >= 2 && s.subs[1] == 3) return 0;  // key release
        return text_key(s.param(0, 0), mods);
    case '~':
    case '^':
    case '$':
    case '@': break;
    default: return 0;
    }
    // rxvt puts the modifier in the final byte.
    if (f == '^')
        mods = shift_bits::ctrl;
    else if (f == '$')
        mods = shift_bits::left_shift;
    else if (f == '@')
        mods = shift_bits::ctrl | shift_bits::left_shift;
    if (n == 27 && s.count >= 3) {  // xterm modifyOtherKeys
        mods = shift_from_param(s.param(1, 1));
        return text_key(s.params[2], mods);
    }
    switch (n) {
    case 1:
    case 7: return pick(k_home, mods);
    case 2: return pick(k_ins, mods);
    case 3: return pick(k_del, mods);
    case 4:
    case 8: return pick(k_end, mods);
    case 5: return pick(k_pgup, mods);
    case 6: return pick(k_pgdn, mods);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return pick(function_key(static_cast<int>(n - 10)), mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return pick(function_key(static_cast<int>(n - 11)), mods);
    case 23:
    case 24: return pick(function_key(static_cast<int>(n - 12)), mods);
    default: break;
    }
    // F13-F20 of rxvt and the Linux console are Shift with F3-F10.
    static constexpr long shifted_f[] = {25, 26, 28, 29, 31, 32, 33, 34};
    for (int i = 0; i < 8; ++i)
        if (n == shifted_f[i]) {
            mods |= shift_bits::left_shift;
            return pick(function_key(i + 3), mods);
        }
    return 0;
}

std::uint16_t ss3_key(const sequence& s, std::uint8_t& mods) {
    // Old Konsole and friends put the modifier right after ESC O.
    mods = shift_from_param(s.param(s.count > 1 ? 1 : 0, 1));
    // rxvt: Ctrl with the lower-case cursor letters
    if (std::uint16_t key = 0; letter_key(s.final, shift_bits::ctrl, mods, key)) return key;
    switch (s.final) {
    // application keypad
    case 'M': return 13;
    case 'X': return '=';
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    default:
        if (s.final >= 'p' && s.final <= 'y') return static_cast<std::uint16_t>('0' + (s.final - 'p'));
        return 0;
    }
}

// An SGR mouse report: `CSI < b ; x ; y M` for a press (or a wheel step), `m`
// for a release; x and y count from 1. False for what the screen has no use
// for (motion, sideways wheels, extra buttons) or for a malformed report.
bool sgr_mouse(const sequence& s, mouse_event& m) {
    if (s.count != 3 || s.params[1] < 1 || s.params[2] < 1) return false;
    return mouse_from_bits(s.params[0], s.final == 'M', static_cast<int>(s.params[2]) - 1,
                           static_cast<int>(s.params[1]) - 1, m);
}

enum class scan_result { complete, incomplete, broken };

// Parses ESC [ ... or ESC O ... starting at s[0] == ESC. `used` is the length of
// the sequence (complete), or of the bytes to swallow (broken).
scan_result scan_sequence(std::string_view s, sequence& q, std::size_t& used) {
    q = sequence{};
    q.intro = s[1];
    std::size_t i = 2;
    if (q.intro == '[' && i < s.size() && s[i] == '[') {  // Linux console function keys: ESC [ [ A
        if (i + 1 >= s.size()) return scan_result::incomplete;
        q.marker = '[';
        q.final = s[i + 1];
        used = i + 2;
        return scan_result::complete;
    }
    if (i < s.size() && (s[i] == '<' || s[i] == '=' || s[i] == '>' || s[i] == '?')) q.marker = s[i++];
    long value = 0;
    bool sub = false;
    bool any = false;
    for (; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= '0' && c <= '9') {
            if (value < 1000000) value = value * 10 + (c - '0');
            any = true;
            continue;
        }
        if (c == ';' || c == ':') {
            if (q.count < 8) {
                if (sub)
                    q.subs[q.count - 1 < 0 ? 0 : q.count - 1] = value;
                else
                    q.params[q.count++] = value;
            }
            sub = (c == ':');
            if (c == ':' && q.count == 0) q.count = 1;
            value = 0;
            any = false;
            if (c == ':') q.plain_digits = false;
            continue;
        }
        if (c >= 0x3C && c <= 0x3F) {  // stray private bytes
            q.plain_digits = false;
            continue;
        }
        bool rxvt_dollar = (c == '$' && q.intro == '[' && !q.marker && q.plain_digits);
        if ((c >= 0x40 && c <= 0x7E) || rxvt_dollar) {
            if (any || q.count > 0) {
                if (q.count < 8) {
                    if (sub)
                        q.subs[q.count - 1] = value;
                    else
                        q.params[q.count++] = value;
                }
            }
            q.final = static_cast<char>(c);
            used = i + 1;
            return scan_result::complete;
        }
        if (c >= 0x20 && c <= 0x2F) {  // intermediates
            q.plain_digits = false;
            continue;
        }
        used = i;  // a control or 8-bit byte inside: the sequence is broken there
        return scan_result::broken;
    }
    return scan_result::incomplete;
}

}  // namespace

unsigned escape_delay_from_env(const char* escdelay, const char* ssh_connection) {
    if (escdelay && *escdelay) {
        char* end = nullptr;
        long v = std::strtol(escdelay, &end, 10);
        if (end && *end == 0 && v >= 0 && v <= 10000) return static_cast<unsigned>(v);
    }
    return (ssh_connection && *ssh_connection) ? 100 : 50;
}

std::u32string eight_bit_chars_of_locale() {
    // Read the user's character set without changing the program's locale.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string keep = current ? current : "C";
    std::u32string chars;
    if (std::setlocale(LC_CTYPE, "") && MB_CUR_MAX == 1) {
        bool any = false;
        chars.assign(0x80, 0);
        for (int b = 0x80; b < 0x100; ++b) {
            const char byte = static_cast<char>(b);
            wchar_t wc = 0;
            std::mbstate_t state{};
            if (std::mbrtowc(&wc, &byte, 1, &state) == 1 && wc >= 0xA0) {
                chars[static_cast<std::size_t>(b - 0x80)] = static_cast<char32_t>(wc);
                any = true;
            }
        }
        if (!any) chars.clear();
    }
    std::setlocale(LC_CTYPE, keep.c_str());
    return chars;
}

bool mouse_reports_from_env(const char* korvane_mouse, const char* sty, const char* tmux, bool linux_console) {
    const auto set = [](const char* v) { return v && *v; };
    if (linux_console) return false;
    if (korvane_mouse && std::strcmp(korvane_mouse, "0") == 0) return false;
    if (korvane_mouse && std::strcmp(korvane_mouse, "1") == 0) return true;
    return !(set(sty) && !set(tmux));
}

std::uint16_t key_with_shift(std::uint16_t key, std::uint8_t shift) {
    if (!(shift & (shift_bits::ctrl | shift_bits::alt | shift_bits::left_shift | shift_bits::right_shift))) return key;
    static constexpr key_codes all[] = {k_up, k_down, k_left, k_right, k_home, k_end, k_pgup, k_pgdn, k_ins, k_del};
    for (const auto& k : all)
        if (key == ext(k.plain)) {
            std::uint16_t r = pick(k, shift);
            return r ? r : key;
        }
    for (int n = 1; n <= 12; ++n)
        if (key == ext(function_key(n).plain)) return pick(function_key(n), shift);
    if (key == 9 && (shift & (shift_bits::left_shift | shift_bits::right_shift))) return ext(0x0F);
    return key;
}

void key_decoder::feed(const void* bytes, std::size_t n, std::uint64_t now_ms) {
    if (n == 0) return;
    buf_.append(static_cast<const char*>(bytes), n);
    last_feed_ms_ = now_ms;
}

key_decoder::parse key_decoder::decode(std::string_view s, std::size_t& used, std::uint16_t& key, std::uint8_t& mods,
                                       mouse_event& mouse, std::uint64_t held_ms) const {
    unsigned char b = static_cast<unsigned char>(s[0]);
    mods = 0;
    used = 1;
    if (b == 0x1B) return decode_escape(s, used, key, mods, mouse, held_ms);
    if (b >= 0x80) return decode_high(s, used, key, mods, held_ms);
    std::uint8_t erase = options_.erase_byte;
    if (erase != 0x08 && erase != 0x7F) erase = 0x7F;
    if (b == erase)
        key = 8;
    else if (b == 0x08 || b == 0x7F)
        key = 127;
    else if (b == 0)
        key = ext(0x03);
    else
        key = b;
    return parse::key;
}

key_decoder::parse key_decoder::decode_high(std::string_view s, std::size_t& used, std::uint16_t& key,
                                            std::uint8_t& mods, std::uint64_t held_ms) const {
    unsigned char b = static_cast<unsigned char>(s[0]);
    used = 1;
    if (options_.utf8) {
        std::size_t len = (b >= 0xC2 && b <= 0xDF)   ? 2
                          : (b >= 0xE0 && b <= 0xEF) ? 3
                          : (b >= 0xF0 && b <= 0xF4) ? 4
                                                     : 0;
        bool valid = len > 0;
        for (std::size_t i = 1; valid && i < len; ++i) {
            if (i >= s.size()) {
                if (held_ms < options_.esc_delay_ms) return parse::incomplete;
                valid = false;
                break;
            }
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) valid = false;
        }
        if (valid) {
            char32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
            for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
            used = len;
            bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
            if (overlong) return parse::skip;
            key = typed_cp437(cp);  // untypable_key_code when the PC set lacks it
            return parse::key;
        }
    } else if (options_.eight_bit_chars.size() == 0x80) {
        // An 8-bit character set: the byte is a character, typed as its PC code.
        const char32_t cp = options_.eight_bit_chars[b - 0x80];
        key = cp ? typed_cp437(cp) : untypable_key_code;
        return parse::key;
    }
    // 8-bit meta: the high bit is Alt.
    key = alt_key(b & 0x7Fu);
    mods = shift_bits::alt;
    return key ? parse::key : parse::skip;
}

key_decoder::parse key_decoder::decode_escape(std::string_view s, std::size_t& used, std::uint16_t& key,
                                              std::uint8_t& mods, mouse_event& mouse, std::uint64_t held_ms) const {
    const std::uint64_t delay = options_.esc_delay_ms;
    if (s.size() < 2) {
        if (held_ms < delay) return parse::incomplete;
        used = 1;
        key = 27;
        return parse::key;
    }
    unsigned char b1 = static_cast<unsigned char>(s[1]);
    if (b1 == '[' || b1 == 'O') {
        sequence q;
        std::size_t n = 0;
        switch (scan_sequence(s, q, n)) {
        case scan_result::incomplete:
            if (s.size() == 2) {
                // Nothing after ESC [ or ESC O: it was Alt with the bracket or letter.
                if (held_ms < delay) return parse::incomplete;
                used = 2;
                key = alt_key(b1);
                mods = shift_bits::alt;
                return parse::key;
            }
            if (held_ms < 4 * delay) return parse::incomplete;
            used = s.size();
            return parse::skip;
        case scan_result::broken: used = n; return parse::skip;
        case scan_result::complete: break;
        }
        used = n;
        if (q.intro == '[' && !q.marker && q.count == 0 && q.final == 'M' && n == 3) {
            // The old mouse report: three bytes follow, each 32 + a value.
            if (s.size() < 6) {
                if (held_ms < 4 * delay) return parse::incomplete;
                used = s.size();
                return parse::skip;
            }
            used = 6;
            const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]) - 32L; };
            if (byte(3) < 0 || byte(4) < 1 || byte(5) < 1) return parse::skip;
            if (!mouse_from_bits(byte(3), (byte(3) & 3) != 3 || (byte(3) & 64), static_cast<int>(byte(5)) - 1,
                                 static_cast<int>(byte(4)) - 1, mouse))
                return parse::skip;
            key = mouse_key_code;
            mods = mouse.shift;
            return parse::key;
        }
        if (q.intro == '[' && q.marker == '<' && (q.final == 'M' || q.final == 'm')) {
            if (!sgr_mouse(q, mouse)) return parse::skip;
            key = mouse_key_code;
            mods = mouse.shift;
            return parse::key;
        }
        if (q.marker == '[') {  // Linux console F1-F5
            if (q.final >= 'A' && q.final <= 'E') {
                key = ext(static_cast<unsigned>(0x3B + (q.final - 'A')));
                return parse::key;
            }
            return parse::skip;
        }
        key = q.intro == 'O' ? ss3_key(q, mods) : csi_key(q, mods);
        return key ? parse::key : parse::skip;
    }
    if (b1 == 0x1B) {
        // ESC ESC: Alt with a key that sends a sequence (rxvt), or two Esc presses.
        std::string_view rest = s.substr(1);
        if (rest.size() >= 2 && (rest[1] == '[' || rest[1] == 'O')) {
            std::size_t n = 0;
            std::uint16_t k = 0;
            std::uint8_t m = 0;
            mouse_event ignored;
            parse r = decode_escape(rest, n, k, m, ignored, held_ms);
            if (r == parse::incomplete) return r;
            if (r == parse::key && m == 0 && k >= 0x100 && k != mouse_key_code) {
                used = 1 + n;
                mods = shift_bits::alt;
                key = key_with_shift(k, shift_bits::alt);
                return parse::key;
            }
        } else if (rest.size() < 2 && held_ms < delay) {
            return parse::incomplete;
        }
        used = 1;
        key = 27;
        return parse::key;
    }
    if (b1 >= 0x80) {  // Esc, then typed text
        used = 1;
        key = 27;
        return parse::key;
    }
    // ESC and a character: Alt with that key.
    std::uint16_t k = alt_key(b1);
    if (!k) {  // a control character the PC has no Alt code for: Esc, then the character
        used = 1;
        key = 27;
        return parse::key;
    }
    used = 2;
    key = k;
    mods = shift_bits::alt;
    return parse::key;
}

bool key_decoder::next(std::uint16_t& key, std::uint64_t now_ms) {
    std::uint64_t held = now_ms >= last_feed_ms_ ? now_ms - last_feed_ms_ : 0;
    while (!buf_.empty()) {
        std::size_t used = 1;
        std::uint16_t k = 0;
        std::uint8_t mods = 0;
        mouse_event mouse;
        parse r = decode(buf_, used, k, mods, mouse, held);
        if (r == parse::incomplete) return false;
        buf_.erase(0, used ? used : 1);
        if (r == parse::skip) continue;
        if (k == mouse_key_code) {
            mark_double_click(mouse, now_ms);
            last_mouse_ = mouse;
        }
        key = k;
        last_shift_ = mods;
        last_key_ms_ = now_ms;
        return true;
    }
    return false;
}

int key_decoder::wait_ms(std::uint64_t now_ms) const {
    if (buf_.empty()) return -1;
    std::uint64_t held = now_ms >= last_feed_ms_ ? now_ms - last_feed_ms_ : 0;
    std::size_t used = 0;
    std::uint16_t k = 0;
    std::uint8_t m = 0;
    mouse_event mouse;
    if (decode(buf_, used, k, m, mouse, held) != parse::incomplete) return 0;
    // Still waiting: either the short delay (lone Esc, ESC [, a UTF-8 lead) or the long one.
    std::uint64_t delay = options_.esc_delay_ms;
    std::uint64_t limit = (decode(buf_, used, k, m, mouse, delay) == parse::incomplete) ? 4 * delay : delay;
    return held >= limit ? 0 : static_cast<int>(limit - held);
}

void key_decoder::mark_double_click(mouse_event& m, std::uint64_t now_ms) {
    if (m.kind != mouse_event::press) return;
    if (m.button != 0) {
        have_press_ = false;
        return;
    }
    // A third press starts a new pair rather than making a second double click.
    m.double_click = have_press_ && !press_was_double_ && m.row == press_row_ && m.col == press_col_ &&
                     now_ms - press_ms_ <= options_.double_click_ms;
    have_press_ = true;
    press_was_double_ = m.double_click;
    press_ms_ = now_ms;
    press_row_ = m.row;
    press_col_ = m.col;
}
