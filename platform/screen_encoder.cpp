#include "platform/screen_encoder.h"

void terminal_view::invalidate() { valid = false; }
void encode_update(terminal_view&, const screen_cells&, int, int, const cursor_type_info&, const encode_options&,
                   std::string&) {}
std::string terminal_enter_bytes(const encode_options&) { return {}; }
std::string terminal_leave_bytes(const encode_options&) { return {}; }
std::string sgr_for_attr(std::uint8_t) { return {}; }
