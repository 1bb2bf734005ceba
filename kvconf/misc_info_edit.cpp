// Miscellaneous information: the BBS's own screen colours, yes/no options,
// new-user defaults, limits and the two daily time frames.
#include <iterator>

#include "kvconf/config_screen.h"
#include "kvconf/screens.h"

namespace {

using c = bbs_config;

// The BBS's colour codes (not PC attributes) and what the popups store.
const POPUP_ITEM status_items[] = {{'1', "Blue"}, {'2', "Red"}, {'3', "Brown"}, {'4', "Cyan"}, {'5', "White"}};
const std::uint32_t status_codes[] = {1, 2, 3, 4, 0};
const char* const status_names[] = {"White", "Blue", "Red", "Brown", "Cyan"};

const std::uint32_t field_codes[] = {1, 2, 3, 4};
const char* const field_names[] = {"Blue", "Blue", "Red", "Brown", "Cyan"};  // 0 is never stored, shown as Blue

const POPUP_ITEM submenu_items[] = {{'1', "Green"}, {'2', "Cyan"}, {'3', "Magenta"}, {'4', "Yellow"}, {'5', "White"}};
const std::uint32_t submenu_codes[] = {1, 4, 2, 3, 0};
const char* const submenu_names[] = {"White", "Green", "Magenta", "Yellow", "Cyan"};

constexpr form_field yes_no(int row, int col, u8_field v, std::uint32_t mask, int prow, int pcol, const char* prompt) {
    return form_with(form_yes_no(make_pos(row, col), 1, v, mask, make_pos(prow, pcol), prompt, form_names_yn),
                     FORM_SAME_IS_NEXT);
}

const form_field fields[] = {
    form_named(form_choice(make_pos(3, 32), 7, c::status_line_color, make_pos(1, 42), "Status Color?", status_items,
                           5, status_codes),
               status_names, 5, "White"),
    form_named(form_choice(make_pos(4, 32), 7, c::entry_field_color, make_pos(2, 44), "Field Color?", status_items,
                           4, field_codes),
               field_names, 5, "Blue"),
    form_named(form_choice(make_pos(5, 32), 7, c::submenu_color, make_pos(3, 46), "Menu Color?", submenu_items, 5,
                           submenu_codes),
               submenu_names, 5, "White"),
    yes_no(9, 32, c::option_flags, OPT_PREREG_ONLY, 7, 39, "Only Preregistered Use?"),
    yes_no(10, 32, c::option_flags, OPT_NO_LOCAL_KEYBOARD, 8, 41, "Disable Keyboard?"),
    form_number(make_pos(12, 32), 3, c::new_user_priv, 1, 255),
    form_flags(make_pos(12, 60), c::new_user_flags),
    form_digits(make_pos(13, 32), 4, "F04", c::new_user_credit),
    form_digits(make_pos(14, 32), 2, "F02", c::new_user_minutes),
    yes_no(15, 32, c::ask_home_phone, 0, 12, 34, "Home #?"),
    yes_no(15, 60, c::ask_data_phone, 0, 12, 62, "Data #?"),
    yes_no(16, 32, c::ask_full_address, 0, 13, 34, "Full Address?"),
    yes_no(17, 32, c::option_flags, OPT_CROSS_AREA_DL, 14, 38, "X-Area D/L?"),
    form_number(make_pos(18, 32), 1, c::password_tries, 1, 9),
    form_number(make_pos(19, 32), 2, c::inactivity_minutes, 1, 60),
    form_number(make_pos(20, 32), 2, c::yells_per_session, 1, 99),
    form_number(make_pos(20, 60), 2, c::yell_seconds, 1, 90),
    form_time(make_pos(21, 32), c::yell_start),
    form_time(make_pos(21, 46), c::yell_end),
    form_time(make_pos(22, 32), c::download_start),
    form_time(make_pos(22, 46), c::download_end),
};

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

void misc_info_edit() {
    config_screen_run({" Miscellaneous Information ", labels, std::size(labels), fields, std::size(fields), nullptr,
                       false});
}
