// What a save will change, told field by field before the sysop agrees to
// it: one line a change ("msgarea.bbs area 12 "General": Read Priv: 10 -> 20"),
// read off the records' field tables. Changes another program made meanwhile
// that the save keeps are lines of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/file_merge.h"
#include "bbsdata/record_merge.h"

struct review_line {
    std::string file;    // "msgarea.bbs"
    std::string record;  // "area 12 \"General\"", "event 2"; "" for a file's one record
    std::string field;   // the form's label; "" for a record added or deleted as a whole
    std::string before, after;
    bool kept = false;  // made by another program, kept by the save
    std::string text() const;
};

// A field's value as the review tells it, from its kind: a text between double
// quotes, a choice by its name, a switch as Yes/No, a flag set as its letters,
// a date as the screens show it (MMDDYY), a time as HH:MM.
std::string review_value(const field_desc& f, const std::uint8_t* rec);

// The record as the review names it.
std::string review_record_title(const record_file_kind& kind, const std::uint8_t* rec, std::size_t place);

// The lines for one record the sysop changed: `before` null for a record
// added, `after` null for one deleted.
void review_record(std::vector<review_line>& out, const char* file, const record_layout& layout,
                   const std::string& record, const std::uint8_t* before, const std::uint8_t* after);

// What another program wrote to the file since it was read (`base`) that the
// save keeps: fields it changed that the sysop left alone (in `wanted`), and
// records it added or removed.
void review_kept(std::vector<review_line>& out, const record_file_kind& kind, std::string_view base,
                 std::string_view now, std::string_view wanted);
