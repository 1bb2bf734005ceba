// The form for one message board.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "kvconf/editor_session.h"
#include "kvconf/record_editors.h"
#include "kvconf/record_fields.h"
#include "tui/colors.h"

void address_labels_build(editor_session& s) {
    for (int i = 0; i < 6; ++i) {
        unsigned zone, net, node;
        if (i == 0) {
            zone = s.config.get(bbs_config::zone);
            net = s.config.get(bbs_config::net);
            node = s.config.get(bbs_config::node);
        } else {
            zone = s.config.get(bbs_config::aka_zone_at(i - 1));
            net = s.config.get(bbs_config::aka_net_at(i - 1));
            node = s.config.get(bbs_config::aka_node_at(i - 1));
        }
        if (address_is_set(static_cast<std::uint16_t>(net)))
            std::snprintf(s.address_labels[i], sizeof s.address_labels[i], "%u:%u/%u", zone, net, node);
        else
            std::snprintf(s.address_labels[i], sizeof s.address_labels[i], "Unknown");
    }
}

namespace {

const POPUP_ITEM type_items[] = {{'L', "Local"}, {'E', "Echomail"}, {'N', "Netmail"}, {'F', "Local Fileattach"}};
const std::uint8_t type_codes[] = {BOARD_LOCAL, BOARD_ECHOMAIL, BOARD_NETMAIL, BOARD_LOCAL_FILEATTACH};
// Type, message kind and alias permission share the one byte board_kind. The mask confines this
// choice to the type bits, so the other two survive a change.
const bits_choice type_choice = {make_pos(6, 37), "Type of Board", type_items,        4,
                                 type_codes,      BOARD_TYPE_MASK, msg_area_type_name};

const POPUP_ITEM kind_items[] = {{'1', "Public and Private"}, {'2', "Public Only"}, {'3', "Private Only"}};
// Public and private are two bits, not three values: the first item sets both, and "Public Only"
// sets one and clears the other through the mask.
const std::uint8_t kind_codes[] = {BOARD_PUBLIC | BOARD_PRIVATE, BOARD_PUBLIC, BOARD_PRIVATE};
const bits_choice kind_choice = {
    make_pos(7, 39), "Message Type", kind_items, 3, kind_codes, BOARD_PUBLIC | BOARD_PRIVATE, msg_area_kinds_name};

const char* const no_yes[2] = {"No", "Yes"};

constexpr form_field priv_at(int row, u8_field v) {
    return {.kind = FORM_NUMBER, .pos = make_pos(row, 31), .width = 3, .value = v};
}
constexpr form_field flags_at(int row, u16_field v) {
    return {.kind = FORM_FLAGS, .pos = make_pos(row, 55), .width = 16, .value = v};
}

const form_label labels[] = {
    {make_pos(5, 5), "Message board number:"},
    {make_pos(6, 5), "Message board name:"},
    {make_pos(8, 5), "Type of message board:"},
    {make_pos(9, 5), "Type of messages allowed:"},
    {make_pos(10, 5), "Permit alias postings?"},
    {make_pos(12, 5), "Read privilege level:"},
    {make_pos(12, 43), "Read flags:"},
    {make_pos(13, 5), "Write privilege level:"},
    {make_pos(13, 42), "Write flags:"},
    {make_pos(14, 5), "Sysop privilege level:"},
    {make_pos(16, 5), "Special origin line (if Echomail area):"},
    {make_pos(18, 5), "Address for this area:"},
    {make_pos(18, 49), "<- only if echo or net area"},
    {make_pos(20, 5), "Message board deleted?"},
};

}  // namespace

int msg_area_form(editor_session& s, msg_area& rec, int index) {
    WINDOW* w = record_form_window_open("Message Board", index, s.msg_area_list.count());
    if (!w) return 0;
    draw_frame(make_pos(3, 2), make_pos(22, 77), color_box1_normal, 0);
    form_draw_labels(labels, std::size(labels), color_box1_normal);

    // The popup lists each address whole; the form's place shows at most 15 columns of it.
    POPUP_ITEM address_items[6];
    char address_shown[6][16];
    const char* address_names[6];
    for (int i = 0; i < 6; ++i) {
        address_items[i] = {static_cast<char>('0' + i), s.address_labels[i]};
        const std::size_t n = std::min<std::size_t>(std::strlen(s.address_labels[i]), sizeof address_shown[i] - 1);
        std::memcpy(address_shown[i], s.address_labels[i], n);
        address_shown[i][n] = 0;
        address_names[i] = address_shown[i];
    }
    const area_number_rule number_rule = {
        "Message area 0 is not a valid message area choice!",
        "There is already another message area with number %u!  Choose another.",
        [&s](unsigned number, int except) { return find_area_number(s.msg_area_list, number, except); }};
    const form_field fields[] = {
        // A number from the file may take 5 cells: the row is free behind the place.
        {.kind = FORM_CUSTOM,
         .pos = make_pos(5, 31),
         .width = 4,
         .room = 5,
         .value = msg_area::area_number,
         .custom = {.edit = area_number_edit, .show = area_number_show, .data = &number_rule}},
        {.kind = FORM_TEXT, .pos = make_pos(6, 31), .width = 40, .value = msg_area::name, .text = {.picture = "FPC40"}},
        {.kind = FORM_CUSTOM,
         .pos = make_pos(8, 31),
         .width = 16,
         .value = msg_area::board_kind,
         .custom = {.edit = bits_choice_edit, .show = bits_choice_show, .data = &type_choice}},
        {.kind = FORM_CUSTOM,
         .pos = make_pos(9, 31),
         .width = 15,
         .value = msg_area::board_kind,
         .custom = {.edit = bits_choice_edit, .show = bits_choice_show, .data = &kind_choice}},
        {.kind = FORM_CHOICE,
         .pos = make_pos(10, 31),
         .width = 1,
         .value = msg_area::board_kind,
         .options = FORM_BOOL,
         .popup = form_yes_no_popup(make_pos(8, 33), "Permit Aliases", BOARD_ALIASES),
         .shown = {.names = form_names_yn, .count = 2}},
        priv_at(12, msg_area::read_priv),
        flags_at(12, msg_area::read_flags),
        priv_at(13, msg_area::write_priv),
        flags_at(13, msg_area::write_flags),
        priv_at(14, msg_area::sysop_priv),
        {.kind = FORM_TEXT,
         .pos = make_pos(17, 5),
         .width = 65,
         .value = msg_area::origin_line,
         .text = {.picture = "F065", .hook = text_char_filter}},
        {.kind = FORM_CHOICE,
         .pos = make_pos(18, 31),
         .width = 16,
         .value = msg_area::address_index,
         .popup = {.pos = make_pos(13, 48), .prompt = "Source Address", .items = address_items, .count = 6},
         .shown = {.names = address_names, .count = 6, .other = "Unknown"}},
        {.kind = FORM_CHOICE,
         .pos = make_pos(20, 31),
         .width = 3,
         .value = msg_area::deleted,
         .options = FORM_BOOL | FORM_SAME_IS_NEXT,
         .popup = form_yes_no_popup(make_pos(16, 35), "Delete Area"),
         .shown = {.names = no_yes, .count = 2}},
    };
    form f = form_make(fields, std::size(fields), rec.data(), form_style_box2(), &msg_area_layout);
    f.record_index = index;
    form_draw_values(f);
    const int store = area_form_run(f, 0);
    if (store) s.session_changed = 1;
    win_close(w);
    return store;
}
