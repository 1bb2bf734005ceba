// The record editors' own routines (the screens themselves are in screens.h):
// the forms and the searches (their patterns are the session's).
#pragma once

#include <cstdint>
#include <string>

#include "bbsdata/event_rec.h"
#include "bbsdata/file_area.h"
#include "bbsdata/file_entry.h"
#include "bbsdata/msg_area.h"
#include "bbsdata/record_list.h"
#include "bbsdata/user_rec.h"
#include "kvconf/record_list_screen.h"

struct editor_session;

// Message areas (the session's msg_area_list, in memory until the exit save).
int msg_area_form(editor_session& s, msg_area& rec, int index);  // 1 when a field was accepted
// The session's address_labels from its configuration.
void address_labels_build(editor_session& s);
int msg_area_search(editor_session& s);
int msg_area_search_next(editor_session& s, int from);

// File areas (file_area_list); the pattern is shared with the listing area choice.
int file_area_form(editor_session& s, file_area& rec, int index);
int file_area_search(editor_session& s);
int file_area_search_next(editor_session& s, int from);

// File listings: one area's filelist.bbs, written at once.
void listing_editor(editor_session& s, const file_area& area);
// 1 to store; `unsaved`: the record holds edits not stored yet (a store
// failed), so leaving with Alt-X stores them too. `areas` name the entry's area.
int file_entry_form(const record_list<file_area>& areas, file_entry& rec, int index, bool unsaved = false);
// The name shown for an entry's area number: `own` when it matches, else the
// first area of `areas` with that number, else "<Unknown File Area>".
std::string entry_area_name(const record_list<file_area>& areas, unsigned number, const file_area* own);

// Users: userlist.bbs, one record in place.
// 1 to store; as file_entry_form. `count`: the users listed (index == count is a new one).
int user_form(user_rec& rec, int index, std::size_t count, bool unsaved = false);
int user_search(editor_session& s);
int user_search_next(editor_session& s, int from);

// Events (event_list, in memory until the exit save): events_edit in screens.h.
