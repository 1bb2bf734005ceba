#include "platform/key_decoder.h"

unsigned escape_delay_from_env(const char*, const char*) { return 50; }
void key_decoder::feed(const void*, std::size_t, std::uint64_t) {}
bool key_decoder::next(std::uint16_t&, std::uint64_t) { return false; }
int key_decoder::wait_ms(std::uint64_t) const { return -1; }
