// msgarea.bbs: one record per message area (message board).
#pragma once

#include <cstdint>

#include "bbsdata/bytes.h"

// board_kind bits
constexpr std::uint8_t BOARD_TYPE_MASK = 0x07;
constexpr std::uint8_t BOARD_LOCAL_FILEATTACH = 0x00;
constexpr std::uint8_t BOARD_LOCAL = 0x01;
constexpr std::uint8_t BOARD_ECHOMAIL = 0x02;
constexpr std::uint8_t BOARD_NETMAIL = 0x04;
constexpr std::uint8_t BOARD_PRIVATE = 0x08;
constexpr std::uint8_t BOARD_PUBLIC = 0x10;
constexpr std::uint8_t BOARD_ALIASES = 0x20;

struct msg_area : record_bytes<119> {
    static constexpr u16_field area_number{0};
    static constexpr text_field name{2, 41};
    static constexpr u8_field board_kind{43};
    static constexpr u8_field read_priv{44};
    static constexpr u16_field read_flags{45};
    static constexpr u8_field write_priv{47};
    static constexpr u16_field write_flags{48};
    static constexpr u8_field sysop_priv{50};
    static constexpr text_field origin_line{51, 66};
    static constexpr u8_field address_index{117};
    static constexpr u8_field deleted{118};
};
static_assert(layout_is_contiguous({msg_area::area_number, msg_area::name, msg_area::board_kind, msg_area::read_priv,
                                    msg_area::read_flags, msg_area::write_priv, msg_area::write_flags,
                                    msg_area::sysop_priv, msg_area::origin_line, msg_area::address_index,
                                    msg_area::deleted},
                                   119));
static_assert(sizeof(msg_area) == 119 && msg_area::record_size == 119);

// A new area: local, public and private, no aliases, sysop level 255, the
// new-user level and flags for reading and writing.
void msg_area_init_new(msg_area& a, std::uint8_t new_user_priv, std::uint16_t new_user_flags);

// "Local", "Echomail", "Netmail", "Local Fileattach", or "" for a value never produced.
const char* msg_area_type_name(std::uint8_t board_kind);
// "Public", "Private", "Public/Private", or "" when neither bit is set.
const char* msg_area_kinds_name(std::uint8_t board_kind);
