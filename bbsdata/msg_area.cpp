/*
 * Sets up new message area records and turns their kind byte, which packs a type in its low three
 * bits and separate public and private flags above, into display texts.
 */
#include "bbsdata/msg_area.h"

void msg_area_init_new(msg_area& a, std::uint8_t new_user_priv, std::uint16_t new_user_flags) {
    a.clear();
    a.set(msg_area::board_kind, static_cast<std::uint8_t>(BOARD_LOCAL | BOARD_PUBLIC | BOARD_PRIVATE));
    a.set(msg_area::read_priv, new_user_priv);
    a.set(msg_area::write_priv, new_user_priv);
    a.set(msg_area::read_flags, new_user_flags);
    a.set(msg_area::write_flags, new_user_flags);
    a.set(msg_area::sysop_priv, 255);
}

// A new area's 0x19 masks to 1, "Local"; combined type bits such as 3 give the empty text.
const char* msg_area_type_name(std::uint8_t board_kind) {
    switch (board_kind & BOARD_TYPE_MASK) {
    case BOARD_LOCAL: return "Local";
    case BOARD_ECHOMAIL: return "Echomail";
    case BOARD_NETMAIL: return "Netmail";
    case BOARD_LOCAL_FILEATTACH: return "Local Fileattach";
    default: return "";
    }
}

const char* msg_area_kinds_name(std::uint8_t board_kind) {
    switch (board_kind & (BOARD_PUBLIC | BOARD_PRIVATE)) {
    case BOARD_PUBLIC: return "Public";
    case BOARD_PRIVATE: return "Private";
    case BOARD_PUBLIC | BOARD_PRIVATE: return "Public/Private";
    default: return "";
    }
}
