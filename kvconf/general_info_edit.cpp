// General BBS information: names, origin line, QWK name, the primary network
// address and the five alias addresses.
#include <iterator>

#include "kvconf/config_screen.h"
#include "kvconf/screens.h"
#include "tui/colors.h"
#include "tui/window.h"

namespace {

using c = bbs_config;

// The value is a u16_field, so 0 to 65535 is all it can hold; the text names that same span.
constexpr const char* net_error = "Invalid number!  Net numbers are between 0 and 65535!";
constexpr const char* node_error = "Invalid number!  Node numbers are between 0 and 65535!";

// Numbers keep one blank before the next label: a zone may take 4 cells.
constexpr form_field zone_at(int row, u16_field v) {
    return {.kind = FORM_NUMBER, .pos = make_pos(row, 24), .width = 3, .room = 4, .value = v};
}
// Five cells from column 35 hold the widest value, 65535, and end at column 39, clear of "[Node]"
// at 42.
constexpr form_field net_at(int row, u16_field v) {
    return {.kind = FORM_NUMBER, .pos = make_pos(row, 35), .width = 5, .value = v, .range = {.error = net_error}};
}
constexpr form_field node_at(int row, u16_field v) {
    return {.kind = FORM_NUMBER, .pos = make_pos(row, 49), .width = 5, .value = v, .range = {.error = node_error}};
}
// For rows whose label ends at column 11. The number in `picture` repeats `width` ("F065" with
// 65), so change both together. `hook` may be null, as for the sysop name.
constexpr form_field text_at(int row, std::uint16_t width, text_field v, const char* picture, field_hook hook) {
    return {.kind = FORM_TEXT,
            .pos = make_pos(row, 13),
            .width = width,
            .value = v,
            .text = {.picture = picture, .hook = hook}};
}

// Four texts, then zone, net and node for the primary address and each alias. Alias i sits on row
// 10 + i, matching its AKA_LABELS row.
const form_field fields[] = {
    text_at(3, 60, c::bbs_name, "F060", text_char_filter),
    text_at(4, 40, c::sysop_name, "FPC40", nullptr),
    text_at(5, 65, c::origin, "F065", text_char_filter),
    text_at(6, 8, c::qwk_name, "FA8", basename_char_filter),
    zone_at(8, c::zone),
    net_at(8, c::net),
    node_at(8, c::node),
    zone_at(10, c::aka_zone_at(0)),
    net_at(10, c::aka_net_at(0)),
    node_at(10, c::aka_node_at(0)),
    zone_at(11, c::aka_zone_at(1)),
    net_at(11, c::aka_net_at(1)),
    node_at(11, c::aka_node_at(1)),
    zone_at(12, c::aka_zone_at(2)),
    net_at(12, c::aka_net_at(2)),
    node_at(12, c::aka_node_at(2)),
    zone_at(13, c::aka_zone_at(3)),
    net_at(13, c::aka_net_at(3)),
    node_at(13, c::aka_node_at(3)),
    zone_at(14, c::aka_zone_at(4)),
    net_at(14, c::aka_net_at(4)),
    node_at(14, c::aka_node_at(4)),
};
// 4 texts + 6 addresses x 3 numbers = 22. Another alias needs three fields, a label row and a new
// count here, and row 15 is the last one above the help frame.
static_assert(std::size(fields) == 22);

// Expands to four array elements, so one use labels a whole alias row. The columns must stay in
// step with zone_at, net_at and node_at.
#define AKA_LABELS(row)                                                                                \
    {make_pos(row, 3), "AKA Address:"}, {make_pos(row, 17), "[Zone]"}, {make_pos(row, 29), "[Net]"}, { \
        make_pos(row, 42), "[Node]"                                                                    \
    }

const form_label labels[] = {
    {make_pos(3, 3), "BBS Name:"},
    {make_pos(4, 6), "Sysop:"},
    {make_pos(5, 5), "Origin:"},
    {make_pos(6, 3), "QWK Name:"},
    {make_pos(6, 23), "<--- Used for QWK (Offline Reader) Filename"},
    {make_pos(8, 4), "Net Address: [Zone]"},
    {make_pos(8, 29), "[Net]"},
    {make_pos(8, 42), "[Node]"},
    AKA_LABELS(10),
    AKA_LABELS(11),
    AKA_LABELS(12),
    AKA_LABELS(13),
    AKA_LABELS(14),
};
#undef AKA_LABELS

void draw_help() {
    // The frame starts on row 16, below the last alias on row 14, and leaves rows 17 to 22 for
    // text.
    draw_frame(make_pos(16, 2), make_pos(23, 77), color_box1_normal, 0);
    const struct {
        int row;
        const char* text;
    } lines[] = {
        {17, "Including the sysop's login name ensures that mail addressed to \"SYSOP\""},
        {18, "will be converted to the sysop's real name."},
        {20, "It is important to include your zone number if you are configuring this"},
        {21, "program for Netmail.  While some systems allow you to avoid entering the"},
        {22, "zone, Korvane enforces its use."},
    };
    // Centring over all 80 columns also centres in the frame, which leaves two columns free on
    // either side. A line may have at most 74 characters or it overwrites the border.
    for (const auto& l : lines) scr_put_centered(make_pos(l.row, 0), 80, color_box1_normal, l.text);
}

}  // namespace

void general_info_edit(editor_session& s) {
    config_screen_run(
        s, {" General BBS Information ", labels, std::size(labels), fields, std::size(fields), draw_help, false});
}
