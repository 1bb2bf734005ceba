// config.bbs: the BBS's main configuration, one 2043-byte record and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbsdata/bytes.h"
#include "bbsdata/packed_date.h"

// option_flags bits. Bits 0x10, 0x20 and 0x80 are not ours: they are kept as read.
constexpr std::uint8_t OPT_SLOW_MODEM = 0x01;
// These are masks for the whole option_flags byte, not bit numbers, so they cannot be passed to
// bit() or set_bit(), which take a shift count: this one is bit 1.
constexpr std::uint8_t OPT_PREREG_ONLY = 0x02;
constexpr std::uint8_t OPT_NO_LOCAL_KEYBOARD = 0x04;
constexpr std::uint8_t OPT_LOCKED_BAUD = 0x08;
// The masks are not a continuous run: this one is bit 6, after two bits that must be preserved.
// Change single bits in option_flags rather than storing a byte built from these constants alone.
constexpr std::uint8_t OPT_CROSS_AREA_DL = 0x40;

// Archiver slots, the record's order (the screens show ARC, ZIP, LZH, ZOO, ARJ).
constexpr int ARC_SLOT_ARC = 0;
constexpr int ARC_SLOT_ZIP = 1;
// ZOO comes before LZH in the record but after it on the screens, so a screen row is not a slot
// number: the third row shown, LZH, is slot 3.
constexpr int ARC_SLOT_ZOO = 2;
constexpr int ARC_SLOT_LZH = 3;
constexpr int ARC_SLOT_ARJ = 4;
// Five slots of 61 bytes make the 305 bytes of each command array. The array sizes are written as
// literals, so they do not follow a change here.
constexpr int ARC_SLOTS = 5;

// Five two-byte words fill the 10 bytes of each aka array.
constexpr int AKA_COUNT = 5;
// Sizes config_speeds and the first dimension of connect_strings: 7 speeds of 2 strings of 21
// bytes are 294 bytes.
constexpr int SPEED_COUNT = 7;  // 300, 1200, 2400, 4800, 9600, 19200, 38400

// The seven line speeds, in the order of connect_strings.
extern const std::uint16_t config_speeds[SPEED_COUNT];

// The offsets are the file format itself, so moving or resizing a field makes existing
// configuration files read wrongly. The members are only descriptors and take no space in the
// object; the bytes live in the inherited raw array.
struct bbs_config : record_bytes<2043> {
    // Holds the speed itself, not an index into config_speeds. The word has to be unsigned, as
    // 38400 is above the signed limit of 32767.
    static constexpr u16_field max_baud{0};
    static constexpr u16_field com_port{2};
    // Text sizes include the terminating NUL, so this field takes 60 characters; set() drops the
    // rest without reporting it.
    static constexpr text_field modem_init{4, 61};
    static constexpr text_field ok_response{65, 21};
    static constexpr text_field dial_prefix{86, 21};
    static constexpr text_field dial_postfix{107, 21};
    // Declared as raw bytes because it holds 14 separate strings; connect_string() gives the text
    // field for one of them.
    static constexpr bytes_field connect_strings{128, 294};  // [7][2][21]
    static constexpr text_field ring_string{422, 21};
    static constexpr text_field answer_string{443, 21};
    static constexpr text_field hangup_string{464, 21};
    static constexpr text_field busy_string{485, 21};
    static constexpr u8_field option_flags{506};
    // Reserved bytes are named so that the layout check sees no gap and code can reach them
    // without a bare offset.
    static constexpr bytes_field reserved_507{507, 1};
    // A net of 0 marks the whole address as unset, whatever zone and node hold.
    static constexpr u16_field zone{508};
    static constexpr u16_field net{510};
    static constexpr u16_field node{512};
    static constexpr bytes_field reserved_514{514, 2};
    // The three aka arrays are parallel: address i is spread over the same index in each. For i =
    // 2 the zone is at 520, the net at 530 and the node at 540.
    static constexpr bytes_field aka_zone{516, 10};  // uint16[5]
    static constexpr bytes_field aka_net{526, 10};   // uint16[5]
    static constexpr bytes_field aka_node{536, 10};  // uint16[5]
    static constexpr bytes_field reserved_546{546, 10};
    static constexpr text_field sysop_name{556, 41};
    static constexpr text_field bbs_name{597, 61};
    static constexpr text_field origin{658, 66};
    // Eight characters and the NUL.
    static constexpr text_field qwk_name{724, 9};
    static constexpr text_field menu_path{733, 61};
    static constexpr text_field screen_path{794, 61};
    static constexpr text_field nodelist_path{855, 61};
    static constexpr text_field attach_path{916, 61};
    static constexpr text_field matrix_path{977, 61};
    static constexpr text_field inbound_path{1038, 61};
    static constexpr text_field outbound_path{1099, 61};
    static constexpr text_field packet_path{1160, 61};
    static constexpr text_field badmsg_path{1221, 61};
    // The unpacking commands come before the packing ones, and both arrays use the same ARC_SLOT_
    // order.
    static constexpr bytes_field unarc_commands{1282, 305};  // [5][61]
    static constexpr bytes_field arc_commands{1587, 305};    // [5][61]
    static constexpr u8_field new_user_priv{1892};
    // The single byte before it puts this word at an odd offset, as happens to several later ones.
    // Use get() and set(), which work byte by byte, rather than a pointer cast to a wider type.
    static constexpr u16_field new_user_flags{1893};
    static constexpr u16_field new_user_credit{1895};
    static constexpr u16_field new_user_minutes{1897};
    static constexpr u8_field ask_full_address{1899};
    static constexpr u8_field ask_home_phone{1900};
    static constexpr u8_field ask_data_phone{1901};
    static constexpr u16_field min_baud{1902};
    static constexpr u16_field min_ansi_baud{1904};
    static constexpr u8_field status_line_color{1906};
    static constexpr u8_field entry_field_color{1907};
    static constexpr u8_field submenu_color{1908};
    static constexpr u8_field password_tries{1909};
    static constexpr u8_field inactivity_minutes{1910};
    static constexpr u8_field yells_per_session{1911};
    static constexpr u8_field yell_seconds{1912};
    // The four time fields hold packed values, so build them with make_packed_time instead of
    // storing plain hours or minutes.
    static constexpr u16_field yell_start{1913};      // packed_time
    static constexpr u16_field yell_end{1915};        // packed_time
    static constexpr u16_field download_start{1917};  // packed_time
    static constexpr u16_field download_end{1919};    // packed_time
    static constexpr text_field welcome_program{1921, 61};
    static constexpr text_field virus_checker{1982, 61};

    // Elements of the array fields.
    static constexpr text_field connect_string(int speed, int which) {
        // A speed row is 42 bytes, two strings of 21. Speed 4 with which 1 gives 128 + 168 + 21 =
        // 317. Indexes are not checked: speed 7 would give 422, which is ring_string.
        return {connect_strings.off + static_cast<std::size_t>(42 * speed + 21 * which), 21};
    }
    // The index must be 0 to 4 in these three accessors; here 5 would give 526, the first word of
    // aka_net.
    static constexpr u16_field aka_zone_at(int i) { return {aka_zone.off + static_cast<std::size_t>(2 * i)}; }
    static constexpr u16_field aka_net_at(int i) { return {aka_net.off + static_cast<std::size_t>(2 * i)}; }
    static constexpr u16_field aka_node_at(int i) { return {aka_node.off + static_cast<std::size_t>(2 * i)}; }
    // Slot 1 gives 1587 + 61 = 1648. Slot 5 would land on new_user_priv at 1892, so keep the slot
    // below ARC_SLOTS.
    static constexpr text_field arc_command(int slot) {
        return {arc_commands.off + static_cast<std::size_t>(61 * slot), 61};
    }
    // Slot 3 gives 1282 + 183 = 1465, while slot 5 would reach the first packing command at 1587.
    static constexpr text_field unarc_command(int slot) {
        return {unarc_commands.off + static_cast<std::size_t>(61 * slot), 61};
    }
};

// Shows that the object is exactly its byte array, with no padding or added data members, so it
// can be transferred whole as one record.
static_assert(sizeof(bbs_config) == 2043 && bbs_config::record_size == 2043);
// The list must stay in offset order and name every stored field. Leaving out reserved_507, for
// example, stops the build, because the running offset would be 507 while zone starts at 508. The
// last field closes the sum: 1982 + 61 = 2043.
static_assert(layout_is_contiguous({bbs_config::max_baud,
                                    bbs_config::com_port,
                                    bbs_config::modem_init,
                                    bbs_config::ok_response,
                                    bbs_config::dial_prefix,
                                    bbs_config::dial_postfix,
                                    bbs_config::connect_strings,
                                    bbs_config::ring_string,
                                    bbs_config::answer_string,
                                    bbs_config::hangup_string,
                                    bbs_config::busy_string,
                                    bbs_config::option_flags,
                                    bbs_config::reserved_507,
                                    bbs_config::zone,
                                    bbs_config::net,
                                    bbs_config::node,
                                    bbs_config::reserved_514,
                                    bbs_config::aka_zone,
                                    bbs_config::aka_net,
                                    bbs_config::aka_node,
                                    bbs_config::reserved_546,
                                    bbs_config::sysop_name,
                                    bbs_config::bbs_name,
                                    bbs_config::origin,
                                    bbs_config::qwk_name,
                                    bbs_config::menu_path,
                                    bbs_config::screen_path,
                                    bbs_config::nodelist_path,
                                    bbs_config::attach_path,
                                    bbs_config::matrix_path,
                                    bbs_config::inbound_path,
                                    bbs_config::outbound_path,
                                    bbs_config::packet_path,
                                    bbs_config::badmsg_path,
                                    bbs_config::unarc_commands,
                                    bbs_config::arc_commands,
                                    bbs_config::new_user_priv,
                                    bbs_config::new_user_flags,
                                    bbs_config::new_user_credit,
                                    bbs_config::new_user_minutes,
                                    bbs_config::ask_full_address,
                                    bbs_config::ask_home_phone,
                                    bbs_config::ask_data_phone,
                                    bbs_config::min_baud,
                                    bbs_config::min_ansi_baud,
                                    bbs_config::status_line_color,
                                    bbs_config::entry_field_color,
                                    bbs_config::submenu_color,
                                    bbs_config::password_tries,
                                    bbs_config::inactivity_minutes,
                                    bbs_config::yells_per_session,
                                    bbs_config::yell_seconds,
                                    bbs_config::yell_start,
                                    bbs_config::yell_end,
                                    bbs_config::download_start,
                                    bbs_config::download_end,
                                    bbs_config::welcome_program,
                                    bbs_config::virus_checker},
                                   2043));

// An address counts as set when its net is not 0.
constexpr bool address_is_set(std::uint16_t net) { return net != 0; }

// Gives a zero-filled record the values of a new configuration.
void config_set_defaults(bbs_config& cfg);
