#include "bbsdata/record_merge.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "bbsdata/bbs_config.h"
#include "bbsdata/color_cfg.h"
#include "bbsdata/event_rec.h"
#include "bbsdata/file_area.h"
#include "bbsdata/file_entry.h"
#include "bbsdata/menu_file.h"
#include "bbsdata/msg_area.h"
#include "bbsdata/user_rec.h"

namespace {

bool numeric(const merge_field& f) { return f.size <= 4 && f.kind != merge_kind::text; }

std::uint32_t load(const merge_field& f, const std::uint8_t* rec) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < f.size; ++i) v |= static_cast<std::uint32_t>(rec[f.off + i]) << (8 * i);
    return v;
}

void store(const merge_field& f, std::uint8_t* rec, std::uint32_t v) {
    for (std::size_t i = 0; i < f.size; ++i) rec[f.off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t mask_of(const merge_field& f) {
    if (f.mask) return f.mask;
    return f.size >= 4 ? 0xFFFFFFFFu : (1u << (8 * f.size)) - 1;
}

std::string_view text_of(const merge_field& f, const std::uint8_t* rec) {
    const char* p = reinterpret_cast<const char*>(rec + f.off);
    const void* nul = std::memchr(p, 0, f.size);
    return {p, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : f.size};
}

merge_choice choice_at(const std::vector<merge_choice>& choices, std::size_t i) {
    return i < choices.size() ? choices[i] : merge_choice::undecided;
}

}  // namespace

bool merge_field_same(const merge_layout& layout, std::size_t i, const std::uint8_t* a, const std::uint8_t* b) {
    const merge_field& f = layout.fields[i];
    if (f.kind == merge_kind::text) return text_of(f, a) == text_of(f, b);
    if (numeric(f)) return (load(f, a) & mask_of(f)) == (load(f, b) & mask_of(f));
    return std::memcmp(a + f.off, b + f.off, f.size) == 0;
}

std::vector<merge_conflict> merge_record(const merge_layout& layout, const std::uint8_t* original,
                                         const std::uint8_t* edited, const std::uint8_t* fresh, std::uint8_t* out,
                                         const std::vector<merge_choice>& choices) {
    std::vector<merge_conflict> conflicts;
    std::memcpy(out, fresh, layout.record_size);
    std::vector<bool> covered(layout.record_size, false);
    for (std::size_t i = 0; i < layout.count; ++i) {
        const merge_field& f = layout.fields[i];
        for (std::size_t b = f.off; b < f.off + f.size && b < layout.record_size; ++b) covered[b] = true;
        if (merge_field_same(layout, i, original, edited)) continue;  // not changed here: disk wins
        const bool theirs_changed = !merge_field_same(layout, i, original, fresh);
        if (f.kind == merge_kind::bits) {
            // Every bit changed here is taken; one bit changed on both sides has the same value on both.
            const std::uint32_t m = mask_of(f);
            const std::uint32_t o = load(f, original), e = load(f, edited), r = load(f, fresh);
            const std::uint32_t mine = (o ^ e) & m;
            store(f, out, (r & ~mine) | (e & mine));
            continue;
        }
        bool take_mine = true;
        if (theirs_changed && !merge_field_same(layout, i, edited, fresh)) {
            conflicts.push_back({i, merge_field_title(f)});
            take_mine = choice_at(choices, i) == merge_choice::mine;
        }
        if (!take_mine) continue;
        if (numeric(f)) {
            const std::uint32_t m = mask_of(f);
            store(f, out, (load(f, out) & ~m) | (load(f, edited) & m));
        } else {
            std::memcpy(out + f.off, edited + f.off, f.size);
        }
    }
    // Bytes no field names merge one by one.
    for (std::size_t b = 0; b < layout.record_size; ++b) {
        if (covered[b] || edited[b] == original[b]) continue;
        bool take_mine = true;
        if (fresh[b] != original[b] && fresh[b] != edited[b]) {
            conflicts.push_back({layout.count + b, nullptr});
            take_mine = choice_at(choices, layout.count + b) == merge_choice::mine;
        }
        if (take_mine) out[b] = edited[b];
    }
    return conflicts;
}

void merge_take_field(const merge_layout& layout, std::size_t i, const std::uint8_t* from, std::uint8_t* to) {
    const merge_field& f = layout.fields[i];
    if (numeric(f)) {
        const std::uint32_t m = mask_of(f);
        store(f, to, (load(f, to) & ~m) | (load(f, from) & m));
    } else {
        std::memcpy(to + f.off, from + f.off, f.size);
    }
}

namespace {

// Each field: where it lies, how it merges, the form's label and the document's name.
template <typename F>
constexpr merge_field value(F f, const char* label, const char* name, std::uint32_t mask = 0) {
    return {f.off, F::size, merge_kind::value, mask, label, name};
}
constexpr merge_field text(text_field f, const char* label, const char* name) {
    return {f.off, f.size, merge_kind::text, 0, label, name};
}
constexpr merge_field raw(bytes_field f, const char* name) {
    return {f.off, f.size, merge_kind::value, 0, nullptr, name};
}
template <typename F>
constexpr merge_field date(F f, const char* label, const char* name) {
    return {f.off, F::size, merge_kind::value, 0, label, name, field_show::date};
}
template <typename F>
constexpr merge_field time_of_day(F f, const char* label, const char* name) {
    return {f.off, F::size, merge_kind::value, 0, label, name, field_show::time};
}
template <typename F>
constexpr merge_field bits(F f, const char* label, const char* name, std::uint32_t mask = 0) {
    return {f.off, F::size, merge_kind::bits, mask, label, name};
}

// Labels as the forms show them; the yes/no switches are fields of their own.
constexpr merge_field user_fields[] = {
    text(user_rec::user_name, "User Name", "user_name"),
    text(user_rec::address1, "Address", "address1"),
    text(user_rec::address2, "Address (second line)", "address2"),
    text(user_rec::city, "City", "city"),
    text(user_rec::state, "State", "state"),
    text(user_rec::zip, "Zip", "zip"),
    text(user_rec::password, "Password", "password"),
    text(user_rec::home_phone, "Home Phone", "home_phone"),
    text(user_rec::data_phone, "Data Phone", "data_phone"),
    value(user_rec::std_priv, "Std Priv", "std_priv"),
    bits(user_rec::std_flags, "Std Flags", "std_flags"),
    value(user_rec::spec_priv, "Spec Priv", "spec_priv"),
    bits(user_rec::spec_flags, "Spec Flags", "spec_flags"),
    date(user_rec::expire_date, "Expires", "expire_date"),
    value(user_rec::screen_length, "Screen Len", "screen_length"),
    value(user_rec::net_credits, "Net Credits", "net_credits"),
    value(user_rec::user_options, "Clear Screen", "user_options.clear_screen", UOPT_CLEAR_SCREEN),
    value(user_rec::user_options, "Page Pause", "user_options.page_pause", UOPT_PAGE_PAUSE),
    value(user_rec::user_options, "Ansi Mode", "user_options.ansi", UOPT_ANSI),
    value(user_rec::user_options, "Editor Type", "user_options.full_screen_editor", UOPT_FULL_SCREEN_EDITOR),
    value(user_rec::user_options, "Expert Menu Mode", "user_options.expert", UOPT_EXPERT),
    value(user_rec::user_options, "Allow Net Fattach", "user_options.net_fattach", UOPT_NET_FATTACH),
    value(user_rec::user_options, "Guest Login", "user_options.guest", UOPT_GUEST),
    value(user_rec::user_options, "Options", "user_options.unused_bits", 0x80),
    value(user_rec::user_status, "Deleted User", "user_status.deleted", USTAT_DELETED),
    bits(user_rec::user_status, "Status", "user_status.unused_bits", 0x7F),  // the other bits, as the BBS keeps them
    date(user_rec::first_call, "First Call", "first_call"),
    date(user_rec::last_call, "Last Call", "last_call"),
    raw(user_rec::reserved1, "reserved1"),
    value(user_rec::uploads, "UL's", "uploads"),
    value(user_rec::upload_bytes, "UL bytes", "upload_bytes"),
    value(user_rec::downloads, "DL's", "downloads"),
    value(user_rec::download_bytes, "DL bytes", "download_bytes"),
    value(user_rec::msgs_sent, "Msgs Sent", "msgs_sent"),
    value(user_rec::msgs_read, "Msgs Read", "msgs_read"),
    raw(user_rec::reserved2, "reserved2"),
};

constexpr merge_field entry_fields[] = {
    text(file_entry::file_name, "Filename", "file_name"),
    value(file_entry::area_number, "Filearea", "area_number"),
    text(file_entry::description, "Descrip", "description"),
    raw(file_entry::reserved_1, "reserved_1"),
    text(file_entry::uploader, "U/L By", "uploader"),
    date(file_entry::upload_date, "U/L Date", "upload_date"),
    date(file_entry::download_date, "D/L Date", "download_date"),
    value(file_entry::download_count, "D/Ls", "download_count"),
    value(file_entry::view_priv, "View Prv", "view_priv"),
    bits(file_entry::view_flags, "View Flags", "view_flags"),
    raw(file_entry::reserved_2, "reserved_2"),
};

using c = bbs_config;
#define KV_CONNECT(s, speed)                                               \
    text(c::connect_string(s, 0), nullptr, "connect_strings." speed "_1"), \
        text(c::connect_string(s, 1), nullptr, "connect_strings." speed "_2")
#define KV_AKA(part, i) value(c::aka_##part##_at(i - 1), nullptr, "aka_" #part "." #i)
#define KV_ARC(group, slot, name) text(c::group##_command(slot), nullptr, #group "_commands." name)

constexpr merge_field config_fields[] = {
    value(c::max_baud, "Maximum Baud", "max_baud"),
    value(c::com_port, "Com Port", "com_port"),
    text(c::modem_init, "Modem Init", "modem_init"),
    text(c::ok_response, "OK Response", "ok_response"),
    text(c::dial_prefix, "Dial Prefix", "dial_prefix"),
    text(c::dial_postfix, "Dial Postfix", "dial_postfix"),
    KV_CONNECT(0, "300"),
    KV_CONNECT(1, "1200"),
    KV_CONNECT(2, "2400"),
    KV_CONNECT(3, "4800"),
    KV_CONNECT(4, "9600"),
    KV_CONNECT(5, "19200"),
    KV_CONNECT(6, "38400"),
    text(c::ring_string, "Ring String", "ring_string"),
    text(c::answer_string, "Answer String", "answer_string"),
    text(c::hangup_string, "Hangup String", "hangup_string"),
    text(c::busy_string, "Busy String", "busy_string"),
    value(c::option_flags, "Modem Slow", "option_flags.slow_modem", OPT_SLOW_MODEM),
    value(c::option_flags, "Preregistered BBS use only", "option_flags.prereg_only", OPT_PREREG_ONLY),
    value(c::option_flags, "Disable local keyboard", "option_flags.no_local_keyboard", OPT_NO_LOCAL_KEYBOARD),
    value(c::option_flags, "Locked Baud", "option_flags.locked_baud", OPT_LOCKED_BAUD),
    value(c::option_flags, "Allow cross-area downloads", "option_flags.cross_area_dl", OPT_CROSS_AREA_DL),
    bits(c::option_flags, nullptr, "option_flags.unused_bits", 0xB0),
    raw(c::reserved_507, "reserved_507"),
    value(c::zone, "Zone", "zone"),
    value(c::net, "Net", "net"),
    value(c::node, "Node", "node"),
    raw(c::reserved_514, "reserved_514"),
    KV_AKA(zone, 1),
    KV_AKA(zone, 2),
    KV_AKA(zone, 3),
    KV_AKA(zone, 4),
    KV_AKA(zone, 5),
    KV_AKA(net, 1),
    KV_AKA(net, 2),
    KV_AKA(net, 3),
    KV_AKA(net, 4),
    KV_AKA(net, 5),
    KV_AKA(node, 1),
    KV_AKA(node, 2),
    KV_AKA(node, 3),
    KV_AKA(node, 4),
    KV_AKA(node, 5),
    raw(c::reserved_546, "reserved_546"),
    text(c::sysop_name, "Sysop Name", "sysop_name"),
    text(c::bbs_name, "BBS Name", "bbs_name"),
    text(c::origin, "Origin Line", "origin"),
    text(c::qwk_name, "QWK Name", "qwk_name"),
    text(c::menu_path, "Menu Path", "menu_path"),
    text(c::screen_path, "Screen Path", "screen_path"),
    text(c::nodelist_path, "Nodelist Path", "nodelist_path"),
    text(c::attach_path, "Attach Path", "attach_path"),
    text(c::matrix_path, "Matrix Path", "matrix_path"),
    text(c::inbound_path, "Inbound Path", "inbound_path"),
    text(c::outbound_path, "Outbound Path", "outbound_path"),
    text(c::packet_path, "Packet Path", "packet_path"),
    text(c::badmsg_path, "Bad Message Path", "badmsg_path"),
    KV_ARC(unarc, ARC_SLOT_ARC, "ARC"),
    KV_ARC(unarc, ARC_SLOT_ZIP, "ZIP"),
    KV_ARC(unarc, ARC_SLOT_ZOO, "ZOO"),
    KV_ARC(unarc, ARC_SLOT_LZH, "LZH"),
    KV_ARC(unarc, ARC_SLOT_ARJ, "ARJ"),
    KV_ARC(arc, ARC_SLOT_ARC, "ARC"),
    KV_ARC(arc, ARC_SLOT_ZIP, "ZIP"),
    KV_ARC(arc, ARC_SLOT_ZOO, "ZOO"),
    KV_ARC(arc, ARC_SLOT_LZH, "LZH"),
    KV_ARC(arc, ARC_SLOT_ARJ, "ARJ"),
    value(c::new_user_priv, "New User Priv", "new_user_priv"),
    bits(c::new_user_flags, "New User Flags", "new_user_flags"),
    value(c::new_user_credit, "New User Credit", "new_user_credit"),
    value(c::new_user_minutes, "New User Minutes", "new_user_minutes"),
    value(c::ask_full_address, "Ask Full Address", "ask_full_address"),
    value(c::ask_home_phone, "Ask Home Phone", "ask_home_phone"),
    value(c::ask_data_phone, "Ask Data Phone", "ask_data_phone"),
    value(c::min_baud, "Minimum Baud", "min_baud"),
    value(c::min_ansi_baud, "Minimum ANSI Baud", "min_ansi_baud"),
    value(c::status_line_color, "Status Line Color", "status_line_color"),
    value(c::entry_field_color, "Entry Field Color", "entry_field_color"),
    value(c::submenu_color, "Submenu Color", "submenu_color"),
    value(c::password_tries, "Password Tries", "password_tries"),
    value(c::inactivity_minutes, "Inactivity Minutes", "inactivity_minutes"),
    value(c::yells_per_session, "Yells Per Session", "yells_per_session"),
    value(c::yell_seconds, "Yell Seconds", "yell_seconds"),
    time_of_day(c::yell_start, "Yell Start", "yell_start"),
    time_of_day(c::yell_end, "Yell End", "yell_end"),
    time_of_day(c::download_start, "Download Start", "download_start"),
    time_of_day(c::download_end, "Download End", "download_end"),
    text(c::welcome_program, "Welcome Program", "welcome_program"),
    text(c::virus_checker, "Virus Checker", "virus_checker"),
};
#undef KV_CONNECT
#undef KV_AKA
#undef KV_ARC

constexpr merge_field msg_area_fields[] = {
    value(msg_area::area_number, "Area Number", "area_number"),
    text(msg_area::name, "Area Name", "name"),
    value(msg_area::board_kind, "Board Type", "board_kind.type", BOARD_TYPE_MASK),
    value(msg_area::board_kind, "Message Kinds", "board_kind.messages", BOARD_PRIVATE | BOARD_PUBLIC),
    value(msg_area::board_kind, "Allow Aliases", "board_kind.aliases", BOARD_ALIASES),
    bits(msg_area::board_kind, nullptr, "board_kind.unused_bits", 0xC0),
    value(msg_area::read_priv, "Read Priv", "read_priv"),
    bits(msg_area::read_flags, "Read Flags", "read_flags"),
    value(msg_area::write_priv, "Write Priv", "write_priv"),
    bits(msg_area::write_flags, "Write Flags", "write_flags"),
    value(msg_area::sysop_priv, "Sysop Priv", "sysop_priv"),
    text(msg_area::origin_line, "Origin Line", "origin_line"),
    value(msg_area::address_index, "Address", "address_index"),
    value(msg_area::deleted, "Deleted", "deleted"),
};

constexpr merge_field file_area_fields[] = {
    value(file_area::area_number, "Area Number", "area_number"),
    text(file_area::name, "Area Name", "name"),
    text(file_area::path, "Download Path", "path"),
    text(file_area::list_path, "Listing Path", "list_path"),
    value(file_area::access_priv, "Access Priv", "access_priv"),
    bits(file_area::access_flags, "Access Flags", "access_flags"),
    value(file_area::deleted, "Deleted", "deleted"),
};

constexpr merge_field event_fields[] = {
    value(event_rec::enabled, "Event Enabled", "enabled"),
    value(event_rec::forced, "Force Event", "forced"),
    value(event_rec::days, "Sunday", "days.sun", event_day_bit(0)),
    value(event_rec::days, "Monday", "days.mon", event_day_bit(1)),
    value(event_rec::days, "Tuesday", "days.tue", event_day_bit(2)),
    value(event_rec::days, "Wednesday", "days.wed", event_day_bit(3)),
    value(event_rec::days, "Thursday", "days.thu", event_day_bit(4)),
    value(event_rec::days, "Friday", "days.fri", event_day_bit(5)),
    value(event_rec::days, "Saturday", "days.sat", event_day_bit(6)),
    bits(event_rec::days, nullptr, "days.unused_bits", 0x80),
    time_of_day(event_rec::time, "Event Time", "time"),
    value(event_rec::errorlevel, "Errorlevel", "errorlevel"),
    text(event_rec::title, "Event Title", "title"),
    value(event_rec::deleted, "Deleted", "deleted"),
};

constexpr merge_field color_fields[] = {
    value(color_cfg::color_box1_normal, "Box 1 Normal Color", "color_box1_normal"),
    value(color_cfg::color_box1_hilite, "Box 1 Hilite Color", "color_box1_hilite"),
    value(color_cfg::color_error_box, "Error Box Color", "color_error_box"),
    value(color_cfg::color_box2_normal, "Box 2 Normal Color", "color_box2_normal"),
    value(color_cfg::color_box2_hilite, "Box 2 Hilite Color", "color_box2_hilite"),
    value(color_cfg::color_help_normal, "Help Normal Color", "color_help_normal"),
    value(color_cfg::color_help_hilite, "Help Hilite Color", "color_help_hilite"),
    value(color_cfg::snow_check, "Enable Snow Checking", "snow_check"),
};

constexpr merge_field menu_header_fields[] = {
    value(menu_header::magic, nullptr, "magic"),
    value(menu_header::color, "Normal Color", "color"),
    value(menu_header::hilite_color, "Highlight Color", "hilite_color"),
    text(menu_header::prompt, "Prompt String", "prompt"),
};

constexpr merge_field menu_line_fields[] = {
    value(menu_line::line_number, "Line Number", "line_number"),
    value(menu_line::type, "Menu type", "type"),
    value(menu_line::hot_key, "Hot key", "hot_key"),
    value(menu_line::priv, "Privilege", "priv"),
    bits(menu_line::flags, "Flags", "flags"),
    value(menu_line::autoexec, "Autoexecute", "autoexec"),
    value(menu_line::color, "Menu color", "color"),
    value(menu_line::hilite_color, "Menu hilite", "hilite_color"),
    value(menu_line::expert, "Expert mode", "expert"),
    text(menu_line::text, "Menu line", "text"),
    text(menu_line::data, "Menu data", "data"),
    value(menu_line::deleted, "Delete line", "deleted"),
};

template <std::size_t N>
merge_layout layout_of(const merge_field (&fields)[N], std::size_t record_size) {
    return {fields, N, record_size};
}

}  // namespace

const merge_layout& user_rec_merge_layout() {
    static const merge_layout l = layout_of(user_fields, user_rec::record_size);
    return l;
}
const merge_layout& file_entry_merge_layout() {
    static const merge_layout l = layout_of(entry_fields, file_entry::record_size);
    return l;
}
const merge_layout& bbs_config_merge_layout() {
    static const merge_layout l = layout_of(config_fields, bbs_config::record_size);
    return l;
}
const merge_layout& msg_area_merge_layout() {
    static const merge_layout l = layout_of(msg_area_fields, msg_area::record_size);
    return l;
}
const merge_layout& file_area_merge_layout() {
    static const merge_layout l = layout_of(file_area_fields, file_area::record_size);
    return l;
}
const merge_layout& event_rec_merge_layout() {
    static const merge_layout l = layout_of(event_fields, event_rec::record_size);
    return l;
}
const merge_layout& color_cfg_merge_layout() {
    static const merge_layout l = layout_of(color_fields, color_cfg::record_size);
    return l;
}
const merge_layout& menu_header_merge_layout() {
    static const merge_layout l = layout_of(menu_header_fields, menu_header::record_size);
    return l;
}
const merge_layout& menu_line_merge_layout() {
    static const merge_layout l = layout_of(menu_line_fields, menu_line::record_size);
    return l;
}
