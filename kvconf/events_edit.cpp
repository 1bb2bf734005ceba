// The event editor: one event of event_list at a time, paged with PgUp and
// PgDn, with a new event after the last. Stored events stay in memory until
// the exit save, which leaves out those marked deleted.
#include <algorithm>
#include <iterator>

#include "kvconf/editor_session.h"
#include "kvconf/exit_save.h"
#include "kvconf/record_fields.h"
#include "kvconf/record_list_screen.h"
#include "kvconf/screens.h"
#include "tui/colors.h"
#include "tui/menus.h"
#include "tui/window.h"

namespace {

const char* const day_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const day_prompts[7] = {"Sun?", "Mon?", "Tue?", "Wed?", "Thu?", "Fri?", "Sat?"};
// Each day field carries a pointer to its entry here as custom data, so the numbers need static
// storage.
const unsigned day_numbers[7] = {0, 1, 2, 3, 4, 5, 6};

// Sunday's value stands in column 24 and Saturday's in 24 + 7 * 6 = 66; the day's name follows two
// columns further on.
int day_col(unsigned day) { return 24 + 7 * static_cast<int>(day); }

// All seven day fields share the one byte event_rec::days, and the custom data tells which bit of
// it this field shows.
void day_show(form& f, const form_field& fld) {
    const unsigned day = *static_cast<const unsigned*>(fld.custom.data);
    const bool on = (f.record[fld.value.off] & event_day_bit(day)) != 0;
    scr_put_text(fld.pos, 1, f.style.value_attr, on ? "Y" : "N");
}

// Every choice counts as a change, even one that leaves the day as it was.
std::uint16_t day_edit(form& f, const form_field& fld) {
    const unsigned day = *static_cast<const unsigned*>(fld.custom.data);
    const std::uint16_t r =
        popup_menu(make_pos(11, 23 + 7 * static_cast<int>(day)), f.style.popup_title_attr, f.style.popup_normal_attr,
                   day_prompts[day], 2, form_yes_no_items, f.style.popup_shadow, f.style.popup_spaced,
                   f.style.show_clock, f.style.clock_pos, f.style.clock_attr);
    if (r == 0) return EDIT_ABORT;  // no window for the popup: asking again would fail the same way
    // Any other result is a way of leaving the field: it goes back to the form unchanged and the
    // record is not touched.
    if (r != 'Y' && r != 'N') return r;
    // Only the low seven bits are kept, so a choice on one day also clears bit 7: a byte read as
    // 0x85 enters the change as 0x05.
    std::uint8_t days = static_cast<std::uint8_t>(f.record[fld.value.off] & 0x7F);
    if (r == 'Y')
        days = static_cast<std::uint8_t>(days | event_day_bit(day));
    else
        days = static_cast<std::uint8_t>(days & ~event_day_bit(day));
    f.record[fld.value.off] = days;
    form_show_field(f, f.index);
    return EDIT_ACCEPT;
}

constexpr form_field day_field(unsigned day) {
    return {.kind = FORM_CUSTOM,
            .pos = make_pos(10, 24 + 7 * static_cast<int>(day)),
            .width = 1,
            .value = event_rec::days,
            .custom = {.edit = day_edit, .show = day_show, .data = &day_numbers[day]}};
}

// The popup's position is one row above the field, in column 32: the switch on row 13 gives it row
// 12.
constexpr form_field switch_field(int row, u8_field v, const char* prompt) {
    return {.kind = FORM_CHOICE,
            .pos = make_pos(row, 24),
            .width = 1,
            .value = v,
            .options = FORM_BOOL | FORM_SAME_IS_NEXT,
            .popup = form_yes_no_popup(make_pos(row - 1, 32), prompt),
            .shown = {.names = form_names_yn, .count = 2}};
}

const form_field fields[] = {
    {.kind = FORM_TEXT, .pos = make_pos(9, 24), .width = 20, .value = event_rec::title, .text = {.picture = "FPC20"}},
    day_field(0),
    day_field(1),
    day_field(2),
    day_field(3),
    day_field(4),
    day_field(5),
    day_field(6),
    {.kind = FORM_TIME, .pos = make_pos(11, 24), .width = 5, .value = event_rec::time, .options = FORM_NOTICE_NO_CLOCK},
    {.kind = FORM_NUMBER, .pos = make_pos(12, 24), .width = 3, .value = event_rec::errorlevel},
    switch_field(13, event_rec::enabled, "Enable Event?"),
    switch_field(14, event_rec::forced, "Force Event?"),
    switch_field(15, event_rec::deleted, "Delete Event?"),
};

const form_label labels[] = {
    {make_pos(9, 8), "Event Title:"},
    {make_pos(10, 8), "Event Days:"},
    {make_pos(11, 8), "Event Time:"},
    {make_pos(12, 8), "Errorlevel:"},
    {make_pos(12, 29), "(6 -> 255)"},
    {make_pos(13, 8), "Event Enabled?"},
    {make_pos(14, 8), "Force Event?"},
    {make_pos(15, 8), "Event Deleted?"},
    {make_pos(15, 27), "<--- If set, this will be purged"},
};

// An index equal to the count means the new event past the last one, which is appended; a lower
// index overwrites the stored event. The caller must not pass a higher one.
void store(editor_session& s, const event_rec& work, std::size_t index) {
    if (index == s.event_list.count()) {
        const event_rec* added = s.event_list.append(work);
        if (!added)
            error_box(ERROR_BOX_FATAL, 0, "Error: Out of memory to allocate structures!", REC_CLOCK_POS,
                      color_box1_normal);
        // The note takes the address of the record in the list, not of `work`, because the save
        // looks records up by the list's own pointers.
        exit_save_note_added(s.events_file, added);
    } else {
        // This must come before the assignment, since it copies the bytes still in the list. Only
        // the first copy is kept, so storing an event twice still leaves the record as read for
        // the merge.
        exit_save_note_store(s.events_file, s.event_list[index]);
        *s.event_list[index] = work;
    }
}

}  // namespace

void events_edit(editor_session& s) { events_edit_at(s, 0); }

void events_edit_at(editor_session& s, int at) {
    WINDOW* w = record_window_open(" Edit Event Configuration ", make_pos(23, 50));
    if (!w) return;
    draw_frame(make_pos(7, 6), make_pos(17, 72), color_box1_normal, 0);
    form_draw_labels(labels, std::size(labels), color_box1_normal);
    for (unsigned d = 0; d < 7; ++d) scr_put_text(make_pos(10, day_col(d) + 2), 3, color_box1_normal, day_names[d]);

    bool stored = false;
    // With 3 events, a start of 7 is cut to 3, which is the new event; zero and negative values
    // start at the first event.
    std::size_t index = at > 0 ? std::min(static_cast<std::size_t>(at), s.event_list.count()) : 0;
    event_rec work;
    for (;;) {
        if (index < s.event_list.count())
            work = *s.event_list[index];
        else
            event_init_new(work);
        // The form edits `work` in place, so the list keeps its old record until store() runs.
        form f = form_make(fields, std::size(fields), work.data(), form_style_box2(), &event_layout);
        f.leave_on |= form_result_bit(EDIT_PGDN) | form_result_bit(EDIT_PGUP);
        form_draw_values(f);
        std::uint16_t r;
        // Ctrl-End with nothing changed edits the same field again.
        while ((r = form_run(f)) == EDIT_SAVE_EXIT && !f.changed) {}
        // Leaving this way drops the edits to the event on screen, while events stored on earlier
        // passes stay in the list.
        if (r == EDIT_ABORT) break;
        // Storing comes before the paging below, because store() needs the index of the event just
        // edited and the paging needs the new count.
        if (f.changed) {
            store(s, work, index);
            stored = true;
        }
        // The new event counts as one more page in the ring. With 3 events, PgDn on an untouched
        // new event at index 3 wraps to 0; had it been stored, the count would be 4 and PgDn would
        // go on to index 4, another new event. PgUp from 0 goes to the new event.
        if (r == EDIT_PGDN)
            index = index >= s.event_list.count() ? 0 : index + 1;
        else if (r == EDIT_PGUP)
            index = index == 0 ? s.event_list.count() : index - 1;
        // Ctrl-End after a change: the stored event is shown again from its first field.
    }
    if (stored) s.session_changed = 1;
    win_close(w);
}
