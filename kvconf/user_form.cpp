// The form for one user record.
#include <cstdio>
#include <iterator>

#include "kvconf/record_editors.h"
#include "kvconf/record_fields.h"
#include "tui/color_date.h"
#include "tui/colors.h"

namespace {

// The name for a clear bit comes first and the one for a set bit second; editor_kinds keeps the
// same order, so a set UOPT_FULL_SCREEN_EDITOR reads "Full-screen".
const char* const no_yes[2] = {"No", "Yes"};
const char* const editor_kinds[2] = {"Line", "Full-screen"};

// One bit of a byte as a two-way choice. Many of these fields share user_options and differ only
// in mask, so a wrong mask would edit another field's option. The default width of 3 fits "Yes";
// other names need their own width, as the editor type does with 12 for the 11 letters of
// "Full-screen". prow and pcol place the popup, not the field.
constexpr form_field yes_no(int row, int col, u8_field v, std::uint8_t mask, int prow, int pcol, const char* prompt,
                            const char* const* names = no_yes, std::uint16_t width = 3) {
    return {.kind = FORM_CHOICE,
            .pos = make_pos(row, col),
            .width = width,
            .value = v,
            .options = FORM_BOOL,
            .popup = form_yes_no_popup(make_pos(prow, pcol), prompt, mask),
            .shown = {.names = names, .count = 2}};
}
// Without a hook the picture alone governs what is typed; the phone fields add text_char_filter.
constexpr form_field text_at(int row, int col, std::uint16_t width, text_field v, const char* picture,
                             field_hook hook = nullptr) {
    return {.kind = FORM_TEXT,
            .pos = make_pos(row, col),
            .width = width,
            .value = v,
            .text = {.picture = picture, .hook = hook}};
}
// v is auto because the number fields have different types in the record. width and room are
// separate: the screen length has width 2 and room 3, so from column 16 it reaches at most column
// 18 and column 19 stays blank before the note at column 20.
constexpr form_field number_at(int row, int col, std::uint16_t width, std::uint16_t room, auto v) {
    return {.kind = FORM_NUMBER, .pos = make_pos(row, col), .width = width, .room = room, .value = v};
}
// The width of 16 gives one position to each bit of the 16-bit value. Both flag rows share column
// 35, one blank after their labels, which end at column 33.
constexpr form_field flags_at(int row, u16_field v) {
    return {.kind = FORM_FLAGS, .pos = make_pos(row, 35), .width = 16, .value = v};
}

// The phones and the password take every printable character as typed: a
// digit picture with text_char_filter, which stores letters without any
// change of case.
const form_field fields[] = {
    text_at(3, 16, 40, user_rec::user_name, "FPC40"),
    text_at(4, 16, 30, user_rec::address1, "FPC30"),
    text_at(5, 16, 30, user_rec::address2, "FPC30"),
    text_at(6, 16, 30, user_rec::city, "FPC30"),
    text_at(7, 16, 15, user_rec::state, "FPC15"),
    text_at(8, 16, 15, user_rec::zip, "FPC15"),
    text_at(7, 62, 14, user_rec::home_phone, "F014", text_char_filter),
    text_at(8, 62, 14, user_rec::data_phone, "F014", text_char_filter),
    yes_no(9, 62, user_rec::user_status, USTAT_DELETED, 7, 38, "Deleted?"),
    yes_no(10, 62, user_rec::user_options, UOPT_GUEST, 8, 40, "Guest Login?"),
    {.kind = FORM_CUSTOM,
     .pos = make_pos(10, 16),
     .width = 15,
     .value = user_rec::password,
     .custom = {.edit = password_field_edit, .show = password_field_show}},
    number_at(12, 16, 3, 3, user_rec::std_priv),
    flags_at(12, user_rec::std_flags),
    number_at(13, 16, 3, 3, user_rec::spec_priv),
    flags_at(13, user_rec::spec_flags),
    {.kind = FORM_CUSTOM,
     .pos = make_pos(13, 65),
     .width = 8,
     .value = user_rec::expire_date,
     .custom = {.edit = date_field_edit, .show = date_field_show}},
    // One blank is kept before "(9->66 lines)".
    number_at(15, 16, 2, 3, user_rec::screen_length),
    yes_no(16, 16, user_rec::user_options, UOPT_CLEAR_SCREEN, 14, 21, "CLS?"),
    yes_no(17, 16, user_rec::user_options, UOPT_PAGE_PAUSE, 15, 23, "More?"),
    yes_no(18, 16, user_rec::user_options, UOPT_ANSI, 16, 25, "ANSI?"),
    yes_no(15, 62, user_rec::user_options, UOPT_FULL_SCREEN_EDITOR, 14, 38, "ANSI Editor?", editor_kinds, 12),
    yes_no(16, 62, user_rec::user_options, UOPT_NET_FATTACH, 15, 40, "CF/Att?"),
    yes_no(17, 62, user_rec::user_options, UOPT_EXPERT, 16, 42, "Expert?"),
    number_at(18, 62, 4, 5, user_rec::net_credits),
};

// Labels are right-aligned against their values: in the left column the start is 15 minus the
// length, so "City:" with 5 characters starts at column 10 and ends at 14, before the value at 16.
// In the right column most starts are 61 minus the length. "Address:" serves both address rows, 4
// and 5. The labels on rows 20 to 22 have no entry in fields; draw_counters puts their values
// beside them, so the two must be moved together.
const form_label labels[] = {
    {make_pos(3, 5), "User Name:"},
    {make_pos(4, 7), "Address:"},
    {make_pos(6, 10), "City:"},
    {make_pos(7, 9), "State:"},
    {make_pos(8, 11), "Zip:"},
    {make_pos(7, 50), "Home Phone:"},
    {make_pos(8, 50), "Data Phone:"},
    {make_pos(9, 48), "Deleted User?"},
    {make_pos(10, 49), "Guest Login?"},
    {make_pos(10, 6), "Password:"},
    {make_pos(12, 6), "Std Priv:"},
    {make_pos(12, 24), "Std Flags:"},
    {make_pos(13, 5), "Spec Priv:"},
    {make_pos(13, 23), "Spec Flags:"},
    {make_pos(13, 56), "Expires:"},
    {make_pos(15, 4), "Screen Len:"},
    {make_pos(15, 20), "(9->66 lines)"},
    {make_pos(16, 2), "Clear Screen?"},
    {make_pos(17, 4), "Page Pause?"},
    {make_pos(17, 21), "(More)"},
    {make_pos(18, 5), "Ansi Mode?"},
    {make_pos(15, 49), "Editor Type:"},
    {make_pos(16, 43), "Allow Net Fattach?"},
    {make_pos(17, 44), "Expert Menu Mode?"},
    {make_pos(18, 49), "Net Credits:"},
    {make_pos(20, 4), "First Call:"},
    {make_pos(20, 31), "UL's:"},
    {make_pos(20, 56), "DL's:"},
    {make_pos(21, 5), "Last Call:"},
    {make_pos(21, 27), "UL bytes:"},
    {make_pos(21, 52), "DL bytes:"},
    {make_pos(22, 26), "Msgs Sent:"},
    {make_pos(22, 51), "Msgs Read:"},
};

// The counters the BBS keeps: shown, not edited.
void draw_counters(const user_rec& u) {
    const std::uint16_t at = color_box2_normal;
    date_show(make_pos(20, 16), u.get(user_rec::first_call), at);
    date_show(make_pos(21, 16), u.get(user_rec::last_call), at);
    // The numbers go through variable arguments, so each is cast to exactly the type its format
    // names; a changed format needs a changed cast.
    scr_printf(make_pos(20, 37), 5, at, "%u", static_cast<unsigned>(u.get(user_rec::uploads)));
    scr_printf(make_pos(20, 62), 5, at, "%u", static_cast<unsigned>(u.get(user_rec::downloads)));
    // Twelve cells leave room for the largest 32-bit count, 4294967295, which has 10 digits.
    scr_printf(make_pos(21, 37), 12, at, "%lu", static_cast<unsigned long>(u.get(user_rec::upload_bytes)));
    scr_printf(make_pos(21, 62), 12, at, "%lu", static_cast<unsigned long>(u.get(user_rec::download_bytes)));
    scr_printf(make_pos(22, 37), 12, at, "%lu", static_cast<unsigned long>(u.get(user_rec::msgs_sent)));
    scr_printf(make_pos(22, 62), 12, at, "%lu", static_cast<unsigned long>(u.get(user_rec::msgs_read)));
}

}  // namespace

// Edits rec in place and returns 1 when it should be stored, 0 when not. After a 0 rec may still
// differ from what was passed in, so the caller must drop it, as the user list does with its
// working copy. Nothing is written to the file here. The caller stores the record and, if that
// fails, calls again with the same rec and unsaved set.
int user_form(user_rec& rec, int index, std::size_t count, bool unsaved) {
    WINDOW* w = record_form_window_open("Userlist", index, count);
    // Without a window nothing was edited in this call, and the caller takes the 0 as nothing to
    // store.
    if (!w) return 0;
    form_draw_labels(labels, std::size(labels), color_box1_normal);
    // Drawn once, before the form runs: no field covers the counters, so editing does not make
    // them stale.
    draw_counters(rec);
    // The form works directly on the record's bytes through rec.data(), so there is no copying
    // back afterwards.
    form f = form_make(fields, std::size(fields), rec.data(), form_style_box2(), &user_layout);
    f.changed = unsaved;  // edits a failed store kept are still to be stored
    form_draw_values(f);
    const std::uint16_t r = form_run(f);
    win_close(w);
    // Leaving with Esc wins over any change. Otherwise the changed mark decides: on a retry it
    // starts out true, so leaving the form normally without another edit still returns 1 and the
    // store is tried again.
    return r == EDIT_ABORT || !f.changed ? 0 : 1;
}
