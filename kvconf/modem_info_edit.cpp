// Modem information: port, line speeds, two options and the modem's command
// and response strings, two connect responses per speed.
#include <iterator>

#include "kvconf/config_screen.h"
#include "kvconf/screens.h"

namespace {

using c = bbs_config;

const POPUP_ITEM port_items[] = {{'1', "Com1"}, {'2', "Com2"}, {'3', "Com3"}, {'4', "Com4"},
                                 {'5', "Com5"}, {'6', "Com6"}, {'7', "Com7"}, {'8', "Com8"}};
// Stored ports count from 0 while the popup counts from 1: item '3' stores 2, and the field's
// offset of 1 shows it as Com3.
const std::uint32_t port_codes[] = {0, 1, 2, 3, 4, 5, 6, 7};

const POPUP_ITEM speed_items[] = {{'1', "300"},  {'2', "1200"},  {'3', "2400"}, {'4', "4800"},
                                  {'5', "9600"}, {'6', "19200"}, {'7', "38400"}};
// The rate itself is stored, not an index, and in a u16 field: 38400 fits, but a rate above 65535
// would not.
const std::uint32_t speed_codes[] = {300, 1200, 2400, 4800, 9600, 19200, 38400};

// There is no name table: the stored number is printed with %u, so a rate from the file that the
// popup does not offer is still shown as it is. Five cells hold the largest u16, 65535.
constexpr form_field speed(int row, u16_field v, int prow, int pcol, const char* prompt) {
    return {.kind = FORM_CHOICE,
            .pos = make_pos(row, 18),
            .width = 5,
            .value = v,
            .popup =
                {.pos = make_pos(prow, pcol), .prompt = prompt, .items = speed_items, .count = 7, .codes = speed_codes},
            .shown = {.format = "%u"}};
}
// The value is fixed to option_flags and only `mask` differs, so this helper cannot serve a
// setting kept in another field. Yes/no rows of the miscellaneous screen share that field.
constexpr form_field option(int row, int col, std::uint32_t mask, int prow, int pcol, const char* prompt) {
    return {.kind = FORM_CHOICE,
            .pos = make_pos(row, col),
            .width = 3,
            .value = c::option_flags,
            .options = FORM_BOOL,
            .popup = form_yes_no_popup(make_pos(prow, pcol), prompt, mask),
            .shown = {.names = form_names_yes_no_, .count = 2}};
}
// Only widths 60 and 20 are served: any width other than 60 gets the 20-character picture, so a
// new size needs its own picture here as well.
constexpr form_field command(int row, int col, std::uint16_t width, text_field v) {
    return {.kind = FORM_TEXT,
            .pos = make_pos(row, col),
            .width = width,
            .value = v,
            .text = {.picture = width == 60 ? "FPU60" : "FPU20", .hook = first_char_filter}};
}
// `speed_index` runs from 0 to 6 in the order of speed_items and sets both the row and the string:
// connects(3, 1) is row 15, column 40, the second response for 4800. The first response ends at
// column 37, clear of the second.
constexpr form_field connects(int speed_index, int which) {
    return command(12 + speed_index, which ? 40 : 18, 20, c::connect_string(speed_index, which));
}

const form_field fields[] = {
    // The port may be any number in the file: "Com65536" takes 8 cells, and the row is free behind it.
    {.kind = FORM_CHOICE,
     .pos = make_pos(3, 18),
     .width = 4,
     .room = 8,
     .value = c::com_port,
     .popup = {.pos = make_pos(2, 25), .prompt = "Com Port", .items = port_items, .count = 8, .codes = port_codes},
     .shown = {.format = "Com%u", .offset = 1}},
    speed(4, c::max_baud, 3, 26, "Max Baud"),
    option(4, 42, OPT_LOCKED_BAUD, 3, 47, "Lock Baud?"),
    speed(5, c::min_baud, 4, 27, "Min Baud"),
    speed(6, c::min_ansi_baud, 5, 28, "Min Baud/ANSI"),
    option(7, 18, OPT_SLOW_MODEM, 6, 32, "Slow Modem?"),
    command(8, 18, 60, c::modem_init),
    command(9, 18, 20, c::ok_response),
    command(10, 18, 20, c::dial_prefix),
    command(11, 18, 20, c::dial_postfix),
    connects(0, 0),
    connects(0, 1),
    connects(1, 0),
    connects(1, 1),
    connects(2, 0),
    connects(2, 1),
    connects(3, 0),
    connects(3, 1),
    connects(4, 0),
    connects(4, 1),
    connects(5, 0),
    connects(5, 1),
    connects(6, 0),
    connects(6, 1),
    command(19, 18, 20, c::ring_string),
    command(20, 18, 20, c::answer_string),
    command(21, 18, 20, c::hangup_string),
    command(22, 18, 20, c::busy_string),
};
// One port, three speeds, two options and 22 strings, 14 of them connect responses. Adding or
// dropping a row stops the build until the count here is changed too.
static_assert(std::size(fields) == 28);

// Rows 12 to 18 name the speeds in the order in which connects() computes its rows, so a changed
// order has to be made in both places.
const form_label labels[] = {
    {make_pos(3, 8), "Com Port:"},
    {make_pos(4, 4), "Maximum Baud:"},
    {make_pos(4, 29), "Locked Baud?"},
    {make_pos(5, 4), "Minimum Baud:"},
    {make_pos(6, 3), "Min ANSI Baud:"},
    {make_pos(7, 6), "Modem Slow?"},
    {make_pos(7, 22), "<--- only if modem is slow to accept commands"},
    {make_pos(8, 6), "Modem Init:"},
    {make_pos(9, 5), "Ok Response:"},
    {make_pos(10, 5), "Dial Prefix:"},
    {make_pos(11, 4), "Dial Postfix:"},
    {make_pos(12, 5), "300 Connect:"},
    {make_pos(13, 4), "1200 Connect:"},
    {make_pos(14, 4), "2400 Connect:"},
    {make_pos(15, 4), "4800 Connect:"},
    {make_pos(16, 4), "9600 Connect:"},
    {make_pos(17, 3), "19200 Connect:"},
    {make_pos(18, 3), "38400 Connect:"},
    {make_pos(19, 5), "Ring String:"},
    {make_pos(20, 3), "Answer String:"},
    {make_pos(21, 3), "Hangup String:"},
    {make_pos(21, 40), "<-- used only if dropping DTR fails"},
    {make_pos(22, 5), "Busy String:"},
    {make_pos(22, 40), "<-- used to make BBS look busy"},
};

}  // namespace

void modem_info_edit(editor_session& s) {
    config_screen_run(s, {" Modem Information ", labels, std::size(labels), fields, std::size(fields), nullptr, false});
}
