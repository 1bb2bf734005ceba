// Miscellaneous information: the BBS's own screen colours, yes/no options,
// new-user defaults, limits and the two daily time frames.
#include <iterator>

#include "kvconf/config_screen.h"
#include "kvconf/screens.h"

namespace {

using c = bbs_config;

// The BBS's colour codes (not PC attributes) and what the popups store.
const POPUP_ITEM status_items[] = {{'1', "Blue"}, {'2', "Red"}, {'3', "Brown"}, {'4', "Cyan"}, {'5', "White"}};
// Entry i here is the code for item i of status_items, so both arrays keep the same order. White
// is the fifth item but stores 0: picking '5' gives status_codes[4] = 0, and status_names[0] reads
// "White" again.
const std::uint32_t status_codes[] = {1, 2, 3, 4, 0};
const char* const status_names[] = {"White", "Blue", "Red", "Brown", "Cyan"};

// One code short of status_items: this popup is given a count of 4, so White, whose code is 0, is
// not offered.
const std::uint32_t field_codes[] = {1, 2, 3, 4};
const char* const field_names[] = {"Blue", "Blue", "Red", "Brown", "Cyan"};  // 0 is never stored, shown as Blue

const POPUP_ITEM submenu_items[] = {{'1', "Green"}, {'2', "Cyan"}, {'3', "Magenta"}, {'4', "Yellow"}, {'5', "White"}};
// The submenu colours are numbered differently from the status ones. Cyan is item '2' yet has code
// 4, so submenu_names is ordered by code and not by popup position; reordering one array without
// the others would show a wrong colour.
const std::uint32_t submenu_codes[] = {1, 4, 2, 3, 0};
const char* const submenu_names[] = {"White", "Green", "Magenta", "Yellow", "Cyan"};

constexpr form_field colour(int row, u8_field v, form_popup popup, const char* const* names, const char* other) {
    return {.kind = FORM_CHOICE,
            .pos = make_pos(row, 32),
            .width = 7,
            .value = v,
            .popup = popup,
            .shown = {.names = names, .count = 5, .other = other}};
}
constexpr form_field yes_no(int row, int col, u8_field v, std::uint32_t mask, int prow, int pcol, const char* prompt) {
    return {.kind = FORM_CHOICE,
            .pos = make_pos(row, col),
            .width = 1,
            .value = v,
            .options = FORM_BOOL | FORM_SAME_IS_NEXT,
            .popup = form_yes_no_popup(make_pos(prow, pcol), prompt, mask),
            .shown = {.names = form_names_yn, .count = 2}};
}
// `room`: the place and the blanks behind it that a number read from the file
// may take, one blank short of the next label.
constexpr form_field number(int row, int col, std::uint16_t width, std::uint16_t room, u8_field v) {
    return {.kind = FORM_NUMBER, .pos = make_pos(row, col), .width = width, .room = room, .value = v};
}
constexpr form_field digits(int row, std::uint16_t width, std::uint16_t room, u16_field v, const char* picture) {
    return {.kind = FORM_DIGITS,
            .pos = make_pos(row, 32),
            .width = width,
            .room = room,
            .value = v,
            .text = {.picture = picture}};
}
constexpr form_field time_at(int row, int col, u16_field v) {
    return {.kind = FORM_TIME, .pos = make_pos(row, col), .width = 5, .value = v};
}

const form_field fields[] = {
    colour(
        3, c::status_line_color,
        {.pos = make_pos(1, 42), .prompt = "Status Color?", .items = status_items, .count = 5, .codes = status_codes},
        status_names, "White"),
    colour(4, c::entry_field_color,
           {.pos = make_pos(2, 44), .prompt = "Field Color?", .items = status_items, .count = 4, .codes = field_codes},
           field_names, "Blue"),
    colour(
        5, c::submenu_color,
        {.pos = make_pos(3, 46), .prompt = "Menu Color?", .items = submenu_items, .count = 5, .codes = submenu_codes},
        submenu_names, "White"),
    yes_no(9, 32, c::option_flags, OPT_PREREG_ONLY, 7, 39, "Only Preregistered Use?"),
    yes_no(10, 32, c::option_flags, OPT_NO_LOCAL_KEYBOARD, 8, 41, "Disable Keyboard?"),
    number(12, 32, 3, 3, c::new_user_priv),
    {.kind = FORM_FLAGS, .pos = make_pos(12, 60), .width = 16, .value = c::new_user_flags},
    digits(13, 4, 4, c::new_user_credit, "F04"),
    digits(14, 2, 3, c::new_user_minutes, "F02"),
    yes_no(15, 32, c::ask_home_phone, 0, 12, 34, "Home #?"),
    yes_no(15, 60, c::ask_data_phone, 0, 12, 62, "Data #?"),
    yes_no(16, 32, c::ask_full_address, 0, 13, 34, "Full Address?"),
    yes_no(17, 32, c::option_flags, OPT_CROSS_AREA_DL, 14, 38, "X-Area D/L?"),
    number(18, 32, 1, 3, c::password_tries),
    number(19, 32, 2, 2, c::inactivity_minutes),
    number(20, 32, 2, 3, c::yells_per_session),
    number(20, 60, 2, 2, c::yell_seconds),
    time_at(21, 32, c::yell_start),
    time_at(21, 46, c::yell_end),
    time_at(22, 32, c::download_start),
    time_at(22, 46, c::download_end),
};

// Labels are not linked to fields; only the positions match. Those in the left column end at
// column 30, leaving one blank before the values at 32, so a longer text must start further left.
const form_label labels[] = {
    {make_pos(3, 8), "Status line background:"},
    {make_pos(4, 8), "Entry field background:"},
    {make_pos(5, 16), "Sub menu color:"},
    {make_pos(9, 4), "Preregistered BBS use only?"},
    {make_pos(10, 8), "Disable local keyboard?"},
    {make_pos(12, 7), "Priv level for new user:"},
    {make_pos(12, 44), "New user flags:"},
    {make_pos(13, 7), "Net credit for new user:"},
    {make_pos(13, 37), "cents"},
    {make_pos(14, 13), "Time for new user:"},
    {make_pos(14, 36), "minutes"},
    {make_pos(15, 11), "Ask for home number?"},
    {make_pos(15, 39), "Ask for data number?"},
    {make_pos(16, 10), "Ask for full address?"},
    {make_pos(17, 4), "Allow cross-area downloads?"},
    {make_pos(18, 7), "Total tries at password:"},
    {make_pos(19, 3), "Inactive time before logoff:"},
    {make_pos(19, 35), "minutes"},
    {make_pos(20, 3), "Number of yells per session:"},
    {make_pos(20, 37), "Duration of yell bell:"},
    {make_pos(20, 63), "seconds"},
    {make_pos(21, 6), "Time frame for yell bell:"},
    {make_pos(21, 38), "through"},
    {make_pos(22, 4), "Time frame for downloading:"},
    {make_pos(22, 38), "through"},
};

}  // namespace

void misc_info_edit(editor_session& s) {
    config_screen_run(
        s, {" Miscellaneous Information ", labels, std::size(labels), fields, std::size(fields), nullptr, false});
}
