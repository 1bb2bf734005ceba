#include "platform/cp437.h"

namespace {

// The PC's glyph for every byte.
constexpr char32_t glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Without UTF-8: '\x01' + c marks c as a DEC special graphics character.
constexpr const char* fallback_high =
    // 80-8F
    "CueaaaaceeeiiiAA"
    // 90-9F
    "EaAooouuyOUc\x01}YPf"
    // A0-AF
    "aiounNao?--%%!<>"
    // B0-BF
    "\x01"
    "a\x01"
    "a\x01"
    "a\x01"
    "x\x01"
    "u\x01"
    "u\x01"
    "u\x01"
    "k\x01"
    "k\x01"
    "u\x01"
    "x\x01"
    "k\x01"
    "j\x01"
    "j\x01"
    "j\x01"
    "k"
    // C0-CF
    "\x01"
    "m\x01"
    "v\x01"
    "w\x01"
    "t\x01"
    "q\x01"
    "n\x01"
    "t\x01"
    "t\x01"
    "m\x01"
    "l\x01"
    "v\x01"
    "w\x01"
    "t\x01"
    "q\x01"
    "n\x01"
    "v"
    // D0-DF
    "\x01"
    "v\x01"
    "w\x01"
    "w\x01"
    "m\x01"
    "m\x01"
    "l\x01"
    "l\x01"
    "n\x01"
    "n\x01"
    "j\x01"
    "l\x01"
    "0####"
    // E0-EF
    "aBG\x01{SsutFTOd8oen"
    // F0-FF
    "=\x01g\x01z\x01y||/~\x01"
    "f\x01~\x01~vn2# ";

// Same packing as fallback_high: 32 entries, but more than 32 characters because of the marks, so
// it cannot be indexed by byte. A hex escape swallows every hex digit after it, so a mark followed
// by 0-9, a-f or A-F must end its literal first, as the split strings above do.
constexpr const char* fallback_low =
    // 00-1F
    " oo*\x01`**\x01~#oo*****><|!PS-|^v><L-^v";

// Lower and upper case of the letters above 0x7F that have both in the set.
constexpr std::uint8_t case_pairs[][2] = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                          {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};

}  // namespace

std::uint8_t typed_cp437(char32_t cp) {
    // A failed lookup gives 0, which the test below folds into the same answer as a control code:
    // U+00A7 is found at 0x15 and so also comes back as 0.
    const std::uint8_t ch = unicode_to_cp437(cp);
    return ch < 0x20 || ch == 0x7F ? 0 : ch;
}

bool cp437_is_letter(std::uint8_t ch) {
    // The first accented range stops at 0x9A because 0x9B starts the currency signs; the second
    // stops at 0xA5, before the ordinal signs.
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= 0x80 && ch <= 0x9A) ||
           (ch >= 0xA0 && ch <= 0xA5) || ch == 0xE1;
}

std::uint8_t cp437_upper(std::uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') return static_cast<std::uint8_t>(ch - 'a' + 'A');
    // Column 0 holds the lower case, column 1 the upper: 0x82 gives 0x90. 0x83 is in no pair and
    // falls through unchanged.
    for (const auto& p : case_pairs)
        if (ch == p[0]) return p[1];
    return ch;
}

std::uint8_t cp437_lower(std::uint8_t ch) {
    if (ch >= 'A' && ch <= 'Z') return static_cast<std::uint8_t>(ch - 'A' + 'a');
    // The same pairs read the other way. No byte occurs twice in the list, so a paired letter
    // survives a trip through both functions.
    for (const auto& p : case_pairs)
        if (ch == p[1]) return p[0];
    return ch;
}

char32_t cp437_to_unicode(std::uint8_t ch) { return glyphs[ch]; }

// 0 can stand for "none" because no successful path returns it.
std::uint8_t unicode_to_cp437(char32_t cp) {
    if (cp >= 0x20 && cp < 0x7F) return static_cast<std::uint8_t>(cp);
    // Control codes and 0x7F have no glyph of their own in Unicode, so they are refused before the
    // search.
    if (cp < 0x80) return 0;
    // The upper half is searched before the look-alikes, so an exact match wins over a substitute.
    for (int i = 0x80; i < 256; ++i)
        if (glyphs[i] == cp) return static_cast<std::uint8_t>(i);
    // Look-alikes a keyboard or paste may give for the PC's characters.
    switch (cp) {
    case 0x03B2: return 0xE1;  // beta for sharp s
    case 0x03BC: return 0xE6;  // mu for micro
    case 0x2211: return 0xE4;  // n-ary sum for Sigma
    case 0x2126: return 0xEA;  // ohm for Omega
    case 0x00F8:
    case 0x2205: return 0xED;
    case 0x2208: return 0xEE;
    default: break;
    }
    // Starts at 1 because entry 0 is a space, already answered as 0x20 above.
    for (int i = 1; i < 0x20; ++i)
        if (glyphs[i] == cp) return static_cast<std::uint8_t>(i);
    // The glyph of 0x7F lies outside both searched ranges, so it needs its own test.
    if (cp == 0x2302) return 0x7F;
    return 0;
}

char cp437_fallback(std::uint8_t ch, bool& dec) {
    dec = false;
    if (ch >= 0x20 && ch < 0x7F) return static_cast<char>(ch);
    // Belongs to neither table: its index would be -1, the walk would not move, and the entry for
    // 0x80 would come back.
    if (ch == 0x7F) return '^';
    const char* table = ch < 0x20 ? fallback_low : fallback_high;
    int index = ch < 0x20 ? ch : ch - 0x80;
    // Walk the table: a DEC entry takes two characters.
    const char* p = table;
    // For byte 0x05 the walk passes four single characters and one marked pair, ending at offset 6
    // rather than 5.
    for (int i = 0; i < index; ++i) p += (*p == '\x01') ? 2 : 1;
    if (*p == '\x01') {
        dec = true;
        return p[1];
    }
    return *p;
}

// Writes one to four bytes at out[n] and moves n past them, with no terminator. The caller
// provides the room and a code point no higher than 0x10FFFF.
void append_utf8(char32_t cp, char* out, int& n) {
    if (cp < 0x80) {
        out[n++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        out[n++] = static_cast<char>(0xC0 | (cp >> 6));
        out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+2592 becomes E2 96 92: the top 4 bits go in the lead byte, then two groups of 6.
        out[n++] = static_cast<char>(0xE0 | (cp >> 12));
        out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out[n++] = static_cast<char>(0xF0 | (cp >> 18));
        out[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
}
