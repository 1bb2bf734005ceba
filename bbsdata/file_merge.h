// One merge of three versions of a whole record file, for every writer: what
// was read (the base), what the file holds now (another program may have
// written it since), and what the sysop wants. Records are matched by what
// they are - an area by its number, a listing entry by its file name, a user
// by name, an event by its place, the configuration as its one record - so a
// record that moved is found and one that is gone is said to be gone, never
// written over another. Within a matched record the fields merge one by one
// over the record's field table (merge_record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/record_merge.h"

enum class record_identity : std::uint8_t {
    one_record,   // the file holds one record (config.bbs, kvconf.cfg)
    area_number,  // the 16-bit number at offset 0 (msgarea.bbs, filearea.bbs)
    file_name,    // the listing entry's file name, case folded (filelist.bbs)
    user_name,    // the user's name, case folded (userlist.bbs)
    place,        // the record's position (events.bbs)
};

struct record_file_kind {
    const char* file;  // "msgarea.bbs"
    const record_layout* table;
    record_identity identity;
    const record_layout& layout() const { return *table; }
};

// The kinds of the record files the programs write whole or record by record.
const record_file_kind& config_bbs_kind();
const record_file_kind& msgarea_bbs_kind();
const record_file_kind& filearea_bbs_kind();
const record_file_kind& events_bbs_kind();
const record_file_kind& userlist_bbs_kind();
const record_file_kind& filelist_bbs_kind();
const record_file_kind& kvconf_cfg_kind();

// A record as told to the sysop: "area 3", "PMCLOCK.ZIP", "user Ann Caller",
// "event 2" (1-based); "" for the one record of a one-record file.
std::string record_title(const record_file_kind& kind, const std::uint8_t* rec, std::size_t place);

// The whole record, where a field index is expected: deleted on one side and
// changed on the other.
constexpr std::size_t whole_record = static_cast<std::size_t>(-1);

// Something both sides changed, differently.
struct file_conflict {
    std::string key;            // the record's identity (the key of `file_merge_choices`)
    std::string record;         // record_title
    std::size_t field;          // index in the table, fields.size() + byte for an unnamed byte, or whole_record
    std::string field_name;     // as documents name it ("" for the whole record)
    std::string field_title;    // as the forms name it
    bool deleted_here = false;  // whole record: the sysop deleted it (else the other program did)
    std::string theirs;         // what the file holds now in that place (the field's bytes, or the record)
};

// The sysop's decisions, by record key and field. A choice holds only for
// the value on disk it was made against (`theirs`).
struct file_merge_choice {
    merge_choice choice = merge_choice::undecided;
    std::string theirs;
};
using file_merge_choices = std::map<std::pair<std::string, std::size_t>, file_merge_choice>;

// What becomes of each record the file holds now, for the writers that write
// record by record in place.
enum class slot_fate : std::uint8_t { kept, changed, removed };

struct file_merge_result {
    std::string bytes;                     // the merged file
    std::vector<file_conflict> conflicts;  // every conflict; the open ones decide nothing
    std::vector<file_conflict> open;       // conflicts without a choice: `bytes` keeps the file's side
    std::vector<slot_fate> now_slots;      // one per record the file holds now
    std::vector<std::size_t> now_places;   // the place of each kept or changed slot in `bytes`
    std::size_t appended = 0;              // records added after the file's own (at the end of `bytes`)
    bool wanted_as_is = false;             // the file was as read: `bytes` is the wanted file itself
    bool changes() const;
};

// Merges `wanted` onto `now`, both taken as changes from `base`. A trailing
// part-record counts as a record padded with zeros, as the loaders read it.
// When `now` equals `base` the result is `wanted` itself, record order and
// all. Otherwise the records keep the file's order as it is now: the ones the
// sysop changed are merged field by field, the ones the sysop removed are left
// out, and those the sysop added follow at the end in the sysop's order.
// `removed_here` (optional, one per wanted record) marks records the sysop
// removed that still hold their place among the wanted ones (events by place).
file_merge_result merge_record_file(const record_file_kind& kind, std::string_view base, std::string_view now,
                                    std::string_view wanted, const file_merge_choices& choices = {},
                                    const std::vector<bool>* removed_here = nullptr);

// What a record is, without which of that identity it is (an area's number,
// a listing entry's or user's name folded; "" for one-record files and events).
std::string record_identity_of(const record_file_kind& kind, const std::uint8_t* rec);

// A record's place in a key: "[12]" (an area's number), "[5]" (any other
// record's place, counted from 1), "" (a file's one record).
std::string record_place_key(const record_file_kind& kind, std::string_view rec, std::size_t place);

// The records of a file, split as the merge reads them.
std::vector<std::string> split_records(std::string_view bytes, std::size_t record_size);
// The identity key of each record (its identity and which of that identity it is).
std::vector<std::string> record_keys(const record_file_kind& kind, const std::vector<std::string>& records);

// How a record differs between two versions of a file.
enum class record_difference : std::uint8_t { added, removed, changed };
using record_difference_step = std::function<void(record_difference difference, const std::string& key,
                                                  const std::string& was, const std::string& is)>;

// Calls `step` for each record that differs between `before` and `after` (as
// split_records gives them), with its record_place_key; `was` is empty for an
// added record and `is` for a removed one. By place, record i stays record i
// and places count from `first`; by identity, records are matched by their
// keys (record_keys): the added and changed ones in the new order, then the
// removed ones in the old.
void for_each_record_change(const record_file_kind& kind, const std::vector<std::string>& before,
                            const std::vector<std::string>& after, std::size_t first, bool by_identity,
                            const record_difference_step& step);
