// The record editors' own routines (the screens themselves are in screens.h):
// the forms, the searches and the patterns they keep.
#pragma once

#include <cstdint>

#include "bbsdata/event_rec.h"
#include "bbsdata/file_area.h"
#include "bbsdata/file_entry.h"
#include "bbsdata/msg_area.h"
#include "bbsdata/user_rec.h"
#include "kvconf/record_list_screen.h"

// Message areas (msg_area_list, in memory until the exit save).
extern char area_pattern[SEARCH_PATTERN_SIZE];
int msg_area_form(msg_area& rec, int index);  // 1 when a field was accepted
// The system's six addresses as "%u:%u/%u", or "Unknown" when not set.
extern char address_labels[6][24];
void address_labels_build();
int msg_area_search();
int msg_area_search_next(int from);

// File areas (file_area_list); the pattern is shared with the listing area choice.
extern char file_area_pattern[SEARCH_PATTERN_SIZE];
int file_area_form(file_area& rec, int index);
int file_area_search();
int file_area_search_next(int from);

// File listings: one area's filelist.bbs, written at once.
extern char entry_pattern[SEARCH_PATTERN_SIZE];  // kept for the whole run
void listing_editor(const file_area& area);
// 1 to store; `unsaved`: the record holds edits not stored yet (a store
// failed), so leaving with Alt-X stores them too.
int file_entry_form(file_entry& rec, int index, bool unsaved = false);
int entry_search();
int entry_search_next(int from);
// The name shown for an entry's area number: `own` when it matches, else the
// first area of file_area_list with that number, else "<Unknown File Area>".
const char* entry_area_name(unsigned number, const file_area* own);

// Users: userlist.bbs, one record in place.
extern char user_pattern[SEARCH_PATTERN_SIZE];
int user_form(user_rec& rec, int index, bool unsaved = false);  // 1 to store; as file_entry_form
int user_search();
int user_search_next(int from);

// Events (event_list, in memory until the exit save): events_edit in screens.h.
