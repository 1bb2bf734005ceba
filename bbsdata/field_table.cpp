/*
 * Describes where each value lies in the fixed-size records of the data files, and reads, writes,
 * checks and words values from those descriptions. Small constexpr builders make the descriptors,
 * the tables list them record by record, and the layouts join each table to its record's name and
 * size. The functions below the layouts take a descriptor and, where they touch data, a pointer to
 * the record's first byte; they cannot check its length, so the caller must supply a full record.
 * A value should pass field_in_range before store_field_value, which cuts what does not fit
 * without a word.
 */
#include "bbsdata/field_table.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bbsdata/records.h"

namespace {

using c = bbs_config;

// Signedness follows from the field's type, so a table row need not state it. It matters when the
// value is read: the bytes FF FF are 65535 in an unsigned word and -1 in a signed one.
constexpr bool signed_of(u8_field) { return false; }
constexpr bool signed_of(u16_field) { return false; }
constexpr bool signed_of(u32_field) { return false; }
constexpr bool signed_of(s16_field) { return true; }
constexpr bool signed_of(s32_field) { return true; }

// What every descriptor has: what it is, where its bytes are, and its screen's name.
template <typename F>
constexpr field_desc field(const char* group, const char* name, const char* label, value_kind kind, F f,
                           std::uint32_t mask = 0) {
    // Place and size are narrowed to 16 bits, so both must stay below 65536. A mask of 0 means
    // that the value fills all the field's bytes.
    field_desc d{group, name, kind, static_cast<std::uint16_t>(f.off), static_cast<std::uint16_t>(f.size), mask};
    d.label = label;
    return d;
}

// The default limits, 0 and -1, are an empty range on purpose: field_in_range and field_range_text
// take lo > hi to mean that the bytes themselves set the limits.
template <typename F>
constexpr field_desc num(const char* name, const char* label, F f, std::int64_t lo = 0, std::int64_t hi = -1) {
    field_desc d = field(nullptr, name, label, value_kind::number, f);
    d.is_signed = signed_of(f);
    d.lo = lo;
    d.hi = hi;
    return d;
}
constexpr field_desc txt(const char* name, const char* label, text_field f) {
    return field(nullptr, name, label, value_kind::text, f);
}
// The character class is what refused_char judges a text by, and text_chars_text words the same
// rule for the user.
constexpr field_desc txt_as(const char* name, const char* label, text_field f, text_chars chars) {
    field_desc d = txt(name, label, f);
    d.chars = chars;
    return d;
}
constexpr field_desc txt_in(const char* group, const char* name, const char* label, text_field f) {
    return field(group, name, label, value_kind::text, f);
}
constexpr field_desc flg(const char* name, const char* label, u16_field f) {
    return field(nullptr, name, label, value_kind::flags, f);
}
// A date may sit in a signed word. One with the top bit set then reads as a negative number, and
// the cast to 16 bits in field_in_range brings the stored pattern back before it is checked.
template <typename F>
constexpr field_desc date(const char* name, const char* label, F f) {
    static_assert(F::size == 2);
    field_desc d = field(nullptr, name, label, value_kind::date, f);
    d.is_signed = signed_of(f);
    return d;
}
constexpr field_desc tim(const char* name, const char* label, u16_field f) {
    return field(nullptr, name, label, value_kind::time, f);
}
// One bit of a bit set, as a named boolean.
constexpr field_desc bit(const char* group, const char* name, const char* label, u8_field f, std::uint32_t mask) {
    return field(group, name, label, value_kind::boolean, f, mask);
}
// A switch byte: 0 or 1 as the programs write it.
constexpr field_desc sw(const char* name, const char* label, u8_field f) {
    return field(nullptr, name, label, value_kind::boolean, f);
}
// Bits nobody names: carried when set.
constexpr field_desc unused(const char* group, u8_field f, std::uint32_t mask) {
    field_desc d = field(group, "unused_bits", nullptr, value_kind::number, f, mask);
    d.hidden = true;
    return d;
}
// Having no label, such a field is titled by its key, and being hidden it is passed over by
// table_field_at. It still has a row, so code that walks the table, such as review_record, notices
// when its bytes change.
constexpr field_desc reserved(const char* name, bytes_field f) {
    field_desc d = field(nullptr, name, nullptr, value_kind::hex, f);
    d.hidden = true;
    return d;
}
template <typename F>
constexpr field_desc pick(const char* group, const char* name, const char* label, F f,
                          std::span<const choice_name> names, std::uint32_t mask = 0) {
    field_desc d = field(group, name, label, value_kind::choice, f, mask);
    d.choices = names;
    return d;
}
// num is called without limits, so the list alone decides which numbers are taken. field_in_range
// looks at the list before it looks at lo and hi.
template <typename F>
constexpr field_desc one_of(const char* name, const char* label, F f, std::span<const std::uint32_t> values) {
    field_desc d = num(name, label, f);
    d.allowed = values;
    return d;
}
// One CP437 character, 0 for none.
constexpr field_desc keyed(const char* name, const char* label, u8_field f) {
    return field(nullptr, name, label, value_kind::key, f);
}
// Admits one value outside lo to hi. The user's spec_priv takes 1 to 255 and also 0, which
// field_range_text words as "1-255 or 0".
constexpr field_desc with_also(field_desc d, std::int64_t v) {
    d.also = v;
    return d;
}

constexpr std::uint32_t speeds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400};
constexpr choice_name com_ports[] = {{0, "Com1"}, {1, "Com2"}, {2, "Com3"}, {3, "Com4"},
                                     {4, "Com5"}, {5, "Com6"}, {6, "Com7"}, {7, "Com8"}};
// The number is what the file stores, so changing one changes the meaning of existing files. The
// order of the entries is free: it is the order in which field_range_text lists the names.
constexpr choice_name status_colors[] = {{1, "Blue"}, {2, "Red"}, {3, "Brown"}, {4, "Cyan"}, {0, "White"}};
// There is no entry for 0 here, so field_in_range refuses a 0 that the status line's table would
// take as White.
constexpr choice_name field_colors[] = {{1, "Blue"}, {2, "Red"}, {3, "Brown"}, {4, "Cyan"}};
constexpr choice_name submenu_colors[] = {{1, "Green"}, {4, "Cyan"}, {2, "Magenta"}, {3, "Yellow"}, {0, "White"}};
constexpr choice_name board_types[] = {{1, "Local"}, {2, "Echomail"}, {4, "Netmail"}, {0, "Local Fileattach"}};
// These are the values left once the mask is applied and shifted down, not the bits as they lie in
// the board_kind byte. A board with neither bit set reads as 0, which has no name and is out of
// range.
constexpr choice_name message_kinds[] = {{3, "Public and Private"}, {2, "Public Only"}, {1, "Private Only"}};

// Gives two table rows joined by a comma, with none at the end, so a use reads like an ordinary
// row. `speed` must be a string literal because it is pasted to its neighbours: "300" gives the
// names "300_1" and "300_2".
#define CONNECT(s, speed)                                                             \
    txt_in("connect_strings", speed "_1", speed " Connect", c::connect_string(s, 0)), \
        txt_in("connect_strings", speed "_2", speed " Connect (second)", c::connect_string(s, 1))

// Alias addresses: zones 0-255 like the main one, nets and nodes any 16-bit number.
constexpr field_desc aka(const char* group, const char* name, const char* label, u16_field f) {
    field_desc d = num(name, label, f);
    d.group = group;
    // The fifth letter tells the groups apart: "aka_zone" has 'z' there, while "aka_net" and
    // "aka_node" have 'n'. A zone thus gets 0-255, and the others keep the empty range and so the
    // full 0-65535. A group name passed here needs at least five characters.
    if (group[4] == 'z') d.hi = 255;
    return d;
}

// The order of the rows is the order in which review_record reports changes. Rows of the
// option_flags group share one byte, each with its own mask, and can be stored one after another
// because store_field_value leaves the bits outside the mask alone.
const field_desc config_fields[] = {
    one_of("max_baud", "Maximum Baud", c::max_baud, speeds),
    pick(nullptr, "com_port", "Com Port", c::com_port, com_ports),
    txt("modem_init", "Modem Init", c::modem_init),
    txt("ok_response", "Ok Response", c::ok_response),
    txt("dial_prefix", "Dial Prefix", c::dial_prefix),
    txt("dial_postfix", "Dial Postfix", c::dial_postfix),
    CONNECT(0, "300"),
    CONNECT(1, "1200"),
    CONNECT(2, "2400"),
    CONNECT(3, "4800"),
    CONNECT(4, "9600"),
    CONNECT(5, "19200"),
    CONNECT(6, "38400"),
    txt("ring_string", "Ring String", c::ring_string),
    txt("answer_string", "Answer String", c::answer_string),
    txt("hangup_string", "Hangup String", c::hangup_string),
    txt("busy_string", "Busy String", c::busy_string),
    bit("option_flags", "slow_modem", "Modem Slow", c::option_flags, OPT_SLOW_MODEM),
    bit("option_flags", "prereg_only", "Preregistered BBS use only", c::option_flags, OPT_PREREG_ONLY),
    bit("option_flags", "no_local_keyboard", "Disable local keyboard", c::option_flags, OPT_NO_LOCAL_KEYBOARD),
    bit("option_flags", "locked_baud", "Locked Baud", c::option_flags, OPT_LOCKED_BAUD),
    bit("option_flags", "cross_area_dl", "Allow cross-area downloads", c::option_flags, OPT_CROSS_AREA_DL),
    unused("option_flags", c::option_flags, 0xB0),
    reserved("reserved_507", c::reserved_507),
    num("zone", "Zone", c::zone, 0, 255),
    num("net", "Net", c::net),
    num("node", "Node", c::node),
    reserved("reserved_514", c::reserved_514),
    aka("aka_zone", "1", "Zone (alias 1)", c::aka_zone_at(0)),
    aka("aka_zone", "2", "Zone (alias 2)", c::aka_zone_at(1)),
    aka("aka_zone", "3", "Zone (alias 3)", c::aka_zone_at(2)),
    aka("aka_zone", "4", "Zone (alias 4)", c::aka_zone_at(3)),
    aka("aka_zone", "5", "Zone (alias 5)", c::aka_zone_at(4)),
    aka("aka_net", "1", "Net (alias 1)", c::aka_net_at(0)),
    aka("aka_net", "2", "Net (alias 2)", c::aka_net_at(1)),
    aka("aka_net", "3", "Net (alias 3)", c::aka_net_at(2)),
    aka("aka_net", "4", "Net (alias 4)", c::aka_net_at(3)),
    aka("aka_net", "5", "Net (alias 5)", c::aka_net_at(4)),
    aka("aka_node", "1", "Node (alias 1)", c::aka_node_at(0)),
    aka("aka_node", "2", "Node (alias 2)", c::aka_node_at(1)),
    aka("aka_node", "3", "Node (alias 3)", c::aka_node_at(2)),
    aka("aka_node", "4", "Node (alias 4)", c::aka_node_at(3)),
    aka("aka_node", "5", "Node (alias 5)", c::aka_node_at(4)),
    reserved("reserved_546", c::reserved_546),
    txt("sysop_name", "Sysop", c::sysop_name),
    txt("bbs_name", "BBS Name", c::bbs_name),
    txt("origin", "Origin", c::origin),
    txt_as("qwk_name", "QWK Name", c::qwk_name, text_chars::base_name),
    txt_as("menu_path", "Menu Dir", c::menu_path, text_chars::path),
    txt_as("screen_path", "Screen Dir", c::screen_path, text_chars::path),
    txt_as("nodelist_path", "Nodelist Dir", c::nodelist_path, text_chars::path),
    txt_as("attach_path", "File-Attach and QWK Dir", c::attach_path, text_chars::path),
    txt_as("matrix_path", "Matrix Dir", c::matrix_path, text_chars::path),
    txt_as("inbound_path", "Inbound Dir", c::inbound_path, text_chars::path),
    txt_as("outbound_path", "Outbound Dir", c::outbound_path, text_chars::path),
    txt_as("packet_path", "Packet Dir", c::packet_path, text_chars::path),
    txt_as("badmsg_path", "BadMsg Dir", c::badmsg_path, text_chars::path),
    txt_in("unarc_commands", "ARC", "UnARC Command", c::unarc_command(ARC_SLOT_ARC)),
    txt_in("unarc_commands", "ZIP", "UnZIP Command", c::unarc_command(ARC_SLOT_ZIP)),
    txt_in("unarc_commands", "ZOO", "UnZOO Command", c::unarc_command(ARC_SLOT_ZOO)),
    txt_in("unarc_commands", "LZH", "UnLZH Command", c::unarc_command(ARC_SLOT_LZH)),
    txt_in("unarc_commands", "ARJ", "UnARJ Command", c::unarc_command(ARC_SLOT_ARJ)),
    txt_in("arc_commands", "ARC", "ARC Command", c::arc_command(ARC_SLOT_ARC)),
    txt_in("arc_commands", "ZIP", "ZIP Command", c::arc_command(ARC_SLOT_ZIP)),
    txt_in("arc_commands", "ZOO", "ZOO Command", c::arc_command(ARC_SLOT_ZOO)),
    txt_in("arc_commands", "LZH", "LZH Command", c::arc_command(ARC_SLOT_LZH)),
    txt_in("arc_commands", "ARJ", "ARJ Command", c::arc_command(ARC_SLOT_ARJ)),
    num("new_user_priv", "Priv level for new user", c::new_user_priv, 1, 255),
    flg("new_user_flags", "New user flags", c::new_user_flags),
    num("new_user_credit", "Net credit for new user", c::new_user_credit, 0, 9999),
    num("new_user_minutes", "Time for new user", c::new_user_minutes, 0, 99),
    sw("ask_full_address", "Ask for full address", c::ask_full_address),
    sw("ask_home_phone", "Ask for home number", c::ask_home_phone),
    sw("ask_data_phone", "Ask for data number", c::ask_data_phone),
    one_of("min_baud", "Minimum Baud", c::min_baud, speeds),
    one_of("min_ansi_baud", "Min ANSI Baud", c::min_ansi_baud, speeds),
    pick(nullptr, "status_line_color", "Status line background", c::status_line_color, status_colors),
    pick(nullptr, "entry_field_color", "Entry field background", c::entry_field_color, field_colors),
    pick(nullptr, "submenu_color", "Sub menu color", c::submenu_color, submenu_colors),
    num("password_tries", "Total tries at password", c::password_tries, 1, 9),
    num("inactivity_minutes", "Inactive time before logoff", c::inactivity_minutes, 1, 60),
    num("yells_per_session", "Number of yells per session", c::yells_per_session, 1, 99),
    num("yell_seconds", "Duration of yell bell", c::yell_seconds, 1, 90),
    tim("yell_start", "Time frame for yell bell", c::yell_start),
    tim("yell_end", "Time frame for yell bell (through)", c::yell_end),
    tim("download_start", "Time frame for downloading", c::download_start),
    tim("download_end", "Time frame for downloading (through)", c::download_end),
    txt("welcome_program", "Welcome Prog", c::welcome_program),
    txt("virus_checker", "Virus Checkr", c::virus_checker),
};
#undef CONNECT

using m = msg_area;
// Four rows divide up the board_kind byte: the type, the messages allowed, the alias switch and
// the unnamed bits. Their masks must not overlap, or storing one part would change another.
const field_desc msg_area_fields[] = {
    num("area_number", "Message board number", m::area_number, 1, 9999),
    txt("name", "Message board name", m::name),
    pick("board_kind", "type", "Type of message board", m::board_kind, board_types, BOARD_TYPE_MASK),
    pick("board_kind", "messages", "Type of messages allowed", m::board_kind, message_kinds,
         BOARD_PRIVATE | BOARD_PUBLIC),
    bit("board_kind", "aliases", "Permit alias postings", m::board_kind, BOARD_ALIASES),
    unused("board_kind", m::board_kind, 0xC0),
    num("read_priv", "Read privilege level", m::read_priv, 1, 255),
    flg("read_flags", "Read flags", m::read_flags),
    num("write_priv", "Write privilege level", m::write_priv, 1, 255),
    flg("write_flags", "Write flags", m::write_flags),
    num("sysop_priv", "Sysop privilege level", m::sysop_priv, 1, 255),
    txt("origin_line", "Special origin line", m::origin_line),
    num("address_index", "Address for this area", m::address_index, 0, 5),
    sw("deleted", "Message board deleted", m::deleted),
};

using fa = file_area;
const field_desc file_area_fields[] = {
    num("area_number", "File board number", fa::area_number, 1, 9999),
    txt("name", "File board name", fa::name),
    txt_as("path", "File board path", fa::path, text_chars::path),
    txt_as("list_path", "Location of \"filelist.bbs\" ONLY if different from above", fa::list_path, text_chars::path),
    num("access_priv", "Access priv level", fa::access_priv, 1, 255),
    flg("access_flags", "Access flags", fa::access_flags),
    sw("deleted", "File board deleted", fa::deleted),
};

using e = event_rec;
// The seven day bits and the unused 0x80 make up the whole `days` byte. A byte of 0x41 reads as
// Sunday (0x40) and Saturday (0x01), with the other days off.
const field_desc event_fields[] = {
    sw("enabled", "Event Enabled", e::enabled),
    sw("forced", "Force Event", e::forced),
    bit("days", "sun", "Sun", e::days, event_day_bit(0)),
    bit("days", "mon", "Mon", e::days, event_day_bit(1)),
    bit("days", "tue", "Tue", e::days, event_day_bit(2)),
    bit("days", "wed", "Wed", e::days, event_day_bit(3)),
    bit("days", "thu", "Thu", e::days, event_day_bit(4)),
    bit("days", "fri", "Fri", e::days, event_day_bit(5)),
    bit("days", "sat", "Sat", e::days, event_day_bit(6)),
    unused("days", e::days, 0x80),
    tim("time", "Event Time", e::time),
    num("errorlevel", "Errorlevel", e::errorlevel, EVENT_MIN_ERRORLEVEL, 255),
    txt("title", "Event Title", e::title),
    sw("deleted", "Event Deleted", e::deleted),
};

using u = user_rec;
// Bits without a name are listed too, so nothing in the option and status bytes goes unseen. A
// status byte of 0x05 reads as unused_bits 5, its bits in their own places.
const field_desc user_fields[] = {
    txt("user_name", "User Name", u::user_name),
    txt("address1", "Address", u::address1),
    txt("address2", "Address (second line)", u::address2),
    txt("city", "City", u::city),
    txt("state", "State", u::state),
    txt("zip", "Zip", u::zip),
    txt("password", "Password", u::password),
    txt("home_phone", "Home Phone", u::home_phone),
    txt("data_phone", "Data Phone", u::data_phone),
    num("std_priv", "Std Priv", u::std_priv, 1, 255),
    flg("std_flags", "Std Flags", u::std_flags),
    with_also(num("spec_priv", "Spec Priv", u::spec_priv, 1, 255), 0),
    flg("spec_flags", "Spec Flags", u::spec_flags),
    date("expire_date", "Expires", u::expire_date),
    num("screen_length", "Screen Len", u::screen_length, 9, 66),
    num("net_credits", "Net Credits", u::net_credits, 0, 9999),
    bit("user_options", "clear_screen", "Clear Screen", u::user_options, UOPT_CLEAR_SCREEN),
    bit("user_options", "page_pause", "Page Pause", u::user_options, UOPT_PAGE_PAUSE),
    bit("user_options", "ansi", "Ansi Mode", u::user_options, UOPT_ANSI),
    bit("user_options", "full_screen_editor", "Editor Type", u::user_options, UOPT_FULL_SCREEN_EDITOR),
    bit("user_options", "expert", "Expert Menu Mode", u::user_options, UOPT_EXPERT),
    bit("user_options", "net_fattach", "Allow Net Fattach", u::user_options, UOPT_NET_FATTACH),
    bit("user_options", "guest", "Guest Login", u::user_options, UOPT_GUEST),
    unused("user_options", u::user_options, 0x80),
    bit("user_status", "deleted", "Deleted User", u::user_status, USTAT_DELETED),
    unused("user_status", u::user_status, 0x7F),
    date("first_call", "First Call", u::first_call),
    date("last_call", "Last Call", u::last_call),
    reserved("reserved1", u::reserved1),
    num("uploads", "UL's", u::uploads),
    num("upload_bytes", "UL bytes", u::upload_bytes),
    num("downloads", "DL's", u::downloads),
    num("download_bytes", "DL bytes", u::download_bytes),
    num("msgs_sent", "Msgs Sent", u::msgs_sent),
    num("msgs_read", "Msgs Read", u::msgs_read),
    reserved("reserved2", u::reserved2),
};

// Colour words: the attribute in the low byte, the high byte 0.
const field_desc color_fields[] = {
    num("color_box1_normal", "Box 1 Normal Color", color_cfg::color_box1_normal, 0, 255),
    num("color_box1_hilite", "Box 1 Hilite Color", color_cfg::color_box1_hilite, 0, 255),
    num("color_error_box", "Error Box Color", color_cfg::color_error_box, 0, 255),
    num("color_box2_normal", "Box 2 Normal Color", color_cfg::color_box2_normal, 0, 255),
    num("color_box2_hilite", "Box 2 Hilite Color", color_cfg::color_box2_hilite, 0, 255),
    num("color_help_normal", "Help Normal Color", color_cfg::color_help_normal, 0, 255),
    num("color_help_hilite", "Help Hilite Color", color_cfg::color_help_hilite, 0, 255),
    num("snow_check", "Enable Snow Checking", color_cfg::snow_check, 0, 1),
};

// Equal limits for `magic` make its one right value the whole range, so field_in_range refuses a
// header with any other.
const field_desc menu_header_fields[] = {
    num("magic", nullptr, menu_header::magic, MENU_FILE_MAGIC, MENU_FILE_MAGIC),
    num("color", "Normal Color", menu_header::color),
    num("hilite_color", "Highlight Color", menu_header::hilite_color),
    txt("prompt", "Prompt String", menu_header::prompt),
};

// Makes a choice table from menu_types, so menu types are named in one place. The names are
// pointers to the descriptions and not copies.
std::vector<choice_name> menu_type_names() {
    std::vector<choice_name> v;
    for (const menu_type_entry& t : menu_types) v.push_back({t.code, t.description});
    return v;
}
// Must stay above menu_line_fields: objects in one file are initialised from top to bottom, and a
// span taken earlier would see an empty vector. The vector must not change afterwards either,
// since the span points at its elements. As it is filled at start-up, other files' static
// initialisers cannot count on it.
const std::vector<choice_name> line_types = menu_type_names();

using ml = menu_line;
const field_desc menu_line_fields[] = {
    num("line_number", "Line Number", ml::line_number, 1, 9999),
    pick(nullptr, "type", "Menu type", ml::type, line_types),
    keyed("hot_key", "Hot key", ml::hot_key),
    with_also(num("priv", "Privilege", ml::priv, 1, 255), 0),
    flg("flags", "Flags", ml::flags),
    sw("autoexec", "Autoexecute", ml::autoexec),
    num("color", "Menu color", ml::color),
    num("hilite_color", "Menu hilite", ml::hilite_color),
    sw("expert", "Expert mode", ml::expert),
    txt("text", "Menu line", ml::text),
    txt("data", "Menu data", ml::data),
    sw("deleted", "Delete line", ml::deleted),
};

using fe = file_entry;
const field_desc file_entry_fields[] = {
    txt_as("file_name", "Filename", fe::file_name, text_chars::file_name),
    num("area_number", "Filearea", fe::area_number, 1, 9999),
    txt("description", "Descrip", fe::description),
    reserved("reserved_1", fe::reserved_1),
    txt("uploader", "U/L By", fe::uploader),
    date("upload_date", "U/L Date", fe::upload_date),
    date("download_date", "D/L Date", fe::download_date),
    num("download_count", "D/Ls", fe::download_count, 0, 32000),
    num("view_priv", "View Prv", fe::view_priv, 0, 255),
    flg("view_flags", "View Flags", fe::view_flags),
    reserved("reserved_2", fe::reserved_2),
};

// A document gives the body itself beside these, its trailing zeros left out.
const field_desc ad_entry_fields[] = {
    {nullptr, "ad_data", value_kind::hex, static_cast<std::uint16_t>(ad_entry::ad_data.off),
     static_cast<std::uint16_t>(ad_entry::ad_data.size)},
    date("expire_date", nullptr, ad_entry::expire_date),
    bit("ad_flags", "deleted", nullptr, ad_entry::ad_flags, 1u << AD_DELETED_BIT),
    unused("ad_flags", ad_entry::ad_flags, 0xFE),
    reserved("ad_reserved", ad_entry::ad_reserved),
    num("prev_offset", nullptr, ad_entry::prev_offset),
    num("next_offset", nullptr, ad_entry::next_offset),
    num("body_length", nullptr, ad_entry::body_length, 0, INT32_MAX),
};

}  // namespace

// The size given here is also the step by which review_kept has a file split into records, so it
// must be the exact size on disk. Each layout stands below its table because it refers to the
// rows.
const record_layout config_layout{"bbs_config", bbs_config::record_size, config_fields};
const record_layout msg_area_layout{"msg_area", msg_area::record_size, msg_area_fields};
const record_layout file_area_layout{"file_area", file_area::record_size, file_area_fields};
const record_layout event_layout{"event_rec", event_rec::record_size, event_fields};
const record_layout user_layout{"user_rec", user_rec::record_size, user_fields};
const record_layout color_layout{"color_cfg", color_cfg::record_size, color_fields};
const record_layout menu_header_layout{"menu_header", menu_header::record_size, menu_header_fields};
const record_layout menu_line_layout{"menu_line", menu_line::record_size, menu_line_fields};
const record_layout file_entry_layout{"file_entry", file_entry::record_size, file_entry_fields};
const record_layout ad_entry_layout{"ad_entry", ad_entry::record_size, ad_entry_fields, "body"};

namespace {
// Unused bits keep their place in the byte (0x80 reads as 128), so a document
// says which bits they are; a named part of a byte is shifted down to its value.
unsigned mask_shift(const field_desc& f) {
    // Hidden fields are not shifted on reading, on storing or in their limits, so all three agree:
    // mask 0xB0 has a maximum of 176.
    if (f.hidden) return 0;
    std::uint32_t mask = f.mask;
    unsigned s = 0;
    // Counts the zero bits below the mask's lowest set bit: 0x40 gives 6. Testing the mask itself
    // as well ends the loop for a mask of 0, which gives 0.
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++s;
    }
    return s;
}
// Puts the value together byte by byte, lowest first, so neither the host's byte order nor the
// record's alignment matters: 34 12 gives 0x1234. `n` may be 8 at most, since a longer shift is
// undefined in a 64-bit value.
std::uint64_t load_le(const std::uint8_t* p, unsigned n) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}
}  // namespace

// Takes the start of the record, not of the field. Texts and long byte runs must be kept away from
// it, as review_value does by handling them first.
std::int64_t field_value(const field_desc& f, const std::uint8_t* rec) {
    std::uint64_t raw = load_le(rec + f.off, f.size);
    if (f.mask) return static_cast<std::int64_t>((raw & f.mask) >> mask_shift(f));
    if (f.is_signed) {
        unsigned bits = 8u * f.size;
        std::uint64_t sign = 1ull << (bits - 1);
        // Widens the sign without a branch: flipping the sign bit and then subtracting it leaves
        // positive values as they were and wraps negative ones. For the word 0xFFFE, 0x7FFE less
        // 0x8000 is -2.
        return static_cast<std::int64_t>((raw ^ sign) - sign);
    }
    return static_cast<std::int64_t>(raw);
}

// The old bytes are read first because a masked field owns part of them. Switching Tuesday (mask
// 0x10, shift 4) on in a `days` byte of 0x41 gives 0x51, with Sunday and Saturday kept. Without a
// mask the value replaces all the bytes, and bits that do not fit are lost: 300 put in one byte
// becomes 44.
void store_field_value(const field_desc& f, std::uint8_t* rec, std::int64_t v) {
    std::uint64_t raw = load_le(rec + f.off, f.size);
    std::uint64_t bits = static_cast<std::uint64_t>(v);
    if (f.mask)
        raw = (raw & ~static_cast<std::uint64_t>(f.mask)) | ((bits << mask_shift(f)) & f.mask);
    else
        raw = bits;
    for (unsigned i = 0; i < f.size; ++i) rec[f.off + i] = static_cast<std::uint8_t>(raw >> (8 * i));
}

// The largest value the bytes or the masked bits can hold, whatever limits the table sets. One
// masked bit gives 1, an unsigned byte 255 and a signed word 32767. The sums are done in 64 bits
// so that a four-byte unsigned field comes out as 4294967295.
std::int64_t field_layout_max(const field_desc& f) {
    if (f.size > 4) return 0;  // texts and byte runs are no numbers
    if (f.mask) return static_cast<std::int64_t>(f.mask >> mask_shift(f));
    unsigned bits = 8u * f.size;
    if (f.is_signed) return (std::int64_t{1} << (bits - 1)) - 1;
    return static_cast<std::int64_t>((std::uint64_t{1} << bits) - 1);
}

// Below zero for signed whole fields, such as -32768 for a signed word. A masked part is read
// without a sign, so it starts at 0.
std::int64_t field_layout_min(const field_desc& f) {
    if (f.size > 4 || f.mask || !f.is_signed) return 0;
    return -(std::int64_t{1} << (8u * f.size - 1));
}

// Null when the number has no entry, and so for a field without choices. Callers use that both as
// the range check and as the sign to show the plain number.
const char* choice_label(const field_desc& f, std::int64_t v) {
    for (const choice_name& ch : f.choices)
        if (ch.value == v) return ch.name;
    return nullptr;
}

bool field_in_range(const field_desc& f, std::int64_t v) {
    // What the bytes can hold is tested before anything else, so neither `also` nor a list can let
    // through a value that storing would cut short.
    if (v < field_layout_min(f) || v > field_layout_max(f)) return false;
    if (v == f.also) return true;
    if (f.kind == value_kind::choice) return choice_label(f, v) != nullptr;
    // A masked boolean needs no test here: its single bit already holds it to 0 or 1. A whole
    // switch byte could hold up to 255.
    if (f.kind == value_kind::boolean && !f.mask) return v == 0 || v == 1;
    if (f.kind == value_kind::date) return v == 0 || packed_date_is_valid(static_cast<std::uint16_t>(v));
    if (f.kind == value_kind::time) return packed_time_is_valid(static_cast<std::uint16_t>(v));
    // A list is final: a number not in it is refused here and lo and hi are not consulted.
    if (!f.allowed.empty()) {
        for (std::uint32_t a : f.allowed)
            if (a == v) return true;
        return false;
    }
    if (f.lo <= f.hi) return v >= f.lo && v <= f.hi;
    return true;
}

bool packed_date_is_valid(std::uint16_t d) {
    unsigned y = packed_date_year(d), m = packed_date_month(d), day = packed_date_day(d);
    static const unsigned days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked first because it indexes `days`; a month of 0 would otherwise read
    // before the array.
    if (m < 1 || m > 12 || day < 1 || day > days[m - 1]) return false;
    // The table grants February 29 days in any year, and this line takes the 29th back when the
    // year does not divide by 4.
    return !(m == 2 && day == 29 && y % 4 != 0);
}

bool packed_time_is_valid(std::uint16_t t) {
    // The low five bits must be zero too, so a word with a good hour and minute is still refused
    // when any of them is set.
    return packed_time_hours(t) < 24 && packed_time_minutes(t) < 60 && (t & 0x1F) == 0;
}

// Words the rule that field_in_range applies, so the two must change together. The kinds are told
// apart first, then a list, then the numeric limits.
std::string field_range_text(const field_desc& f) {
    std::string s;
    if (f.kind == value_kind::date) return "a date YYYY-MM-DD or null";
    if (f.kind == value_kind::time) return "a time 00:00-23:59";
    if (f.kind == value_kind::boolean) return "true or false";
    if (f.kind == value_kind::choice) {
        if (f.choices.size() > 8) return "one of the " + std::to_string(f.choices.size()) + " names kvcfg schema lists";
        // An empty `s` marks the first name and brings in the opening words, giving: one of
        // "Blue", "Red", "Brown", "Cyan".
        for (const choice_name& ch : f.choices) s += (s.empty() ? "one of \"" : ", \"") + std::string(ch.name) + "\"";
        return s;
    }
    if (!f.allowed.empty()) {
        for (std::uint32_t a : f.allowed) s += (s.empty() ? "one of " : ", ") + std::to_string(a);
        return s;
    }
    // Without limits in the table the text gives those of the bytes, so an alias net reads
    // "0-65535".
    std::int64_t lo = f.lo <= f.hi ? f.lo : field_layout_min(f);
    std::int64_t hi = f.lo <= f.hi ? f.hi : field_layout_max(f);
    s = std::to_string(lo) + "-" + std::to_string(hi);
    if (f.also >= 0) s += " or " + std::to_string(f.also);
    return s;
}

// Gives the index of the first character the field does not take, or -1 when all are taken, as for
// an empty text. For a path "C:\BBS" gives -1 and "C:\bbs" gives 3, the place of the first small
// letter.
long refused_char(const field_desc& f, std::string_view text) {
    // Indexed by the value of text_chars, so the order must follow that enum; the first entry is a
    // placeholder, since printable text does not use the list. Paths may hold a backslash and a
    // colon, and file names differ from base names in taking a dot.
    static const char* const refused[] = {"", ".\"/[]|?<>+=;,*", ".\"/\\?*[]:|<>+=;,", "\"/\\?*[]:|<>+=;,"};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Made unsigned so that characters from 0x80 up count as large and not negative. Printable
        // text takes them, while paths and names stop below 0x7F.
        auto c = static_cast<unsigned char>(text[i]);
        // For names the test c > 0x20 also keeps a NUL away from strchr, which would find it at
        // the end of the list.
        bool ok = f.chars == text_chars::printable ? c >= 0x20 && c != 0x7F
                                                   : c > 0x20 && c < 0x7F && !(c >= 'a' && c <= 'z') &&
                                                         !std::strchr(refused[static_cast<int>(f.chars)], c);
        if (!ok) return static_cast<long>(i);
    }
    return -1;
}

// These sentences repeat the lists in refused_char by hand, so a character added to or taken from
// one must be changed in the other.
const char* text_chars_text(const field_desc& f) {
    switch (f.chars) {
    case text_chars::path: return "a path is upper case, without spaces or . \" / [ ] | ? < > + = ; , *";
    case text_chars::base_name: return "a name is upper case, without spaces or . \" / \\ ? * [ ] : | < > + = ; ,";
    case text_chars::file_name: return "a file name is upper case, without spaces or \" / \\ ? * [ ] : | < > + = ; ,";
    default: return "control characters are not taken";
    }
}

// The group keeps apart rows that share a name: "1" occurs under aka_zone, aka_net and aka_node,
// and "unused_bits" under several bytes. The result reads like "aka_zone.1".
std::string field_key(const field_desc& f) {
    return f.group ? std::string(f.group) + "." + f.name : std::string(f.name);
}

std::string field_title(const field_desc& f) { return f.label ? std::string(f.label) : field_key(f); }

// Bit 0 is A and bit 15 is P, so 0x8005 gives "ACP". Higher bits are ignored, and no bits give an
// empty string, which review_value turns into "none".
std::string flag_letters(std::uint32_t v) {
    std::string s;
    for (unsigned b = 0; b < 16; ++b)
        if (v & (1u << b)) s += static_cast<char>('A' + b);
    return s;
}

// The result is a view into the record, so it holds while the record's bytes stay put and
// unchanged. A text that fills its field has no NUL and gets the full size; whatever follows a NUL
// is left out.
std::string_view stored_text(const std::uint8_t* rec, std::size_t off, std::size_t size) {
    const char* p = reinterpret_cast<const char*>(rec + off);
    const void* nul = std::memchr(p, 0, size);
    return {p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : size};
}

std::string time_of_day_text(std::uint16_t t) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u:%02u", packed_time_hours(t), packed_time_minutes(t));
    return buf;
}

// Place and size must both match. Masked rows are passed over because several can share the same
// byte, which would make the answer depend on their order. Null means that no visible whole field
// lies exactly there.
const field_desc* table_field_at(const record_layout& layout, std::size_t off, std::size_t size) {
    for (const field_desc& f : layout.fields)
        if (f.off == off && f.size == size && f.mask == 0 && !f.hidden) return &f;
    return nullptr;
}
