// The save at exit: only the files the sysop changed are written, each merged
// with what other programs wrote to it since it was read (merge_record_file):
// their changes to other records and fields stay, the sysop's are laid on,
// and a field both changed is put to the sysop.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "bbsdata/change_review.h"

#include "kvconf/editor_session.h"

// A screen tells the save what it changes in a whole-file list: before it
// overwrites a record (the record as read is kept for the merge), and after
// it appended one.
void exit_save_note_store(editor_file& f, const void* rec, std::size_t size);
void exit_save_note_added(editor_file& f, const void* rec);
template <typename T>
void exit_save_note_store(editor_file& f, const T* rec) {
    exit_save_note_store(f, rec->data(), T::record_size);
}

// True when the sysop changed a file of session `s` that the save writes.
bool exit_save_needed(const editor_session& s);

// What the save would write, one line a change, file by file; then the
// changes other programs made since the files were read that it keeps.
std::vector<review_line> exit_save_review(const editor_session& s);

// Writes every changed file; false with the message (file, step, reason) of
// the first that could not be written. The files written before it stay
// written and are not written again by the next try.
bool exit_save(editor_session& s, std::string& error);
