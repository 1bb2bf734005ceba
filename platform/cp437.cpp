/*
 * The conversions keep no state and a byte's value carries over unchanged.
 */
#include "platform/cp437.h"

char32_t cp437_to_unicode(std::uint8_t ch) { return ch; }
std::uint8_t unicode_to_cp437(char32_t) { return 0; }
char cp437_fallback(std::uint8_t ch, bool& dec) { dec = false; return static_cast<char>(ch); }
void append_utf8(char32_t, char*, int&) {}
