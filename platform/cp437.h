// The PC character set (code page 437) against Unicode, for showing cells on a
// terminal and for reading typed text back into PC characters.
#pragma once

#include <cstdint>

// The glyph the PC shows for a byte: 0x00 and 0xFF are blanks, 0x01-0x1F and
// 0x7F the dingbats, 0xB0-0xDF shading and box drawing.
char32_t cp437_to_unicode(std::uint8_t ch);
// The PC character for a code point, 0 when code page 437 has none.
std::uint8_t unicode_to_cp437(char32_t cp);
// Stand-in for a terminal without UTF-8: a printable ASCII character, or, when
// `dec` is set on return, a character of the DEC special graphics set.
char cp437_fallback(std::uint8_t ch, bool& dec);
// The PC character a typed code point gives, 0 when there is none to type:
// code page 437 lacks it, or its PC code is a control code (the dingbats of
// 0x01-0x1F and 0x7F would arrive as Ctrl keys).
std::uint8_t typed_cp437(char32_t cp);
// Letters of the PC set: A-Z, a-z and the accented Western European letters
// (0x80-0x9A, 0xA0-0xA5) and the sharp s (0xE1).
bool cp437_is_letter(std::uint8_t ch);
// Case pairs the PC set has (e and E acute, u and U umlaut, ...); a letter
// without its other case in the set is given back as it is.
std::uint8_t cp437_upper(std::uint8_t ch);
std::uint8_t cp437_lower(std::uint8_t ch);
// Appends the UTF-8 form of a code point.
void append_utf8(char32_t cp, char* out, int& n);
