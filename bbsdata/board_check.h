// The checks of a whole board, for every program that shows them (kvcfg
// check, the editor's problem list): values the screens would refuse, records
// cut short, area numbers given twice, paths that do not resolve, listings
// that are missing or name another area, menu lines calling menus that do not
// exist, advertisement chains that break. One problem a line:
// "file: record: field: problem".
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bbsdata/field_table.h"

// Where the editor mends a problem.
enum class mend_place : std::uint8_t {
    none,
    config_paths,  // a path of the configuration: the general paths screen
    msg_area,      // the message area, `index` in msgarea.bbs
    file_area,     // the file area, `index` in filearea.bbs
    event,         // the event, `index` in events.bbs
    user,          // the user, `index` in userlist.bbs
};

struct board_problem {
    std::string file, record, field, what;
    bool unreadable = false;  // the file could not be read (what: the reason)
    mend_place place = mend_place::none;
    std::size_t index = 0;
    std::string text() const;  // "file: record: field: problem"
};

// The record files a check knows, by the layouts of their records.
enum class board_file : std::uint8_t { config_bbs, msgarea, filearea, events, userlist, kvconf, filelist, menu };

enum class stored_read { ok, missing, failed };
// Reads a whole file by its stored (BBS) path; `error` says why it failed.
using stored_reader = std::function<stored_read(const std::string& stored, std::string& out, std::string& error)>;
// The reader over the host's file system, through the stored-path rules.
stored_read read_stored_file(const std::string& stored, std::string& out, std::string& error);

struct board_check {
    // The problems in the order found: the first `keep` in full, the rest only counted.
    std::vector<board_problem> problems;
    std::size_t keep = SIZE_MAX;
    std::size_t more = 0;
    bool failed = false;  // some file could not be read
    stored_reader read = read_stored_file;

    // A value's problem found by the walk of a later part of a file, its texts
    // built only once it is taken (such a part keeps its first problems in
    // case those before it found few, and most are never shown).
    struct value_problem {
        std::size_t before;  // the problems held in full before it
        std::size_t index;   // its record's place in the file
        const field_desc* field;
        std::int64_t value;  // the value, or for a text the place of the character refused
    };
    std::vector<value_problem> deferred;
    bool defer = false;  // the values' problems are held as value_problem

    std::size_t found() const { return problems.size() + deferred.size() + more; }
    // False once `keep` problems are held: a problem found then is counted, not built.
    bool keeping() const { return problems.size() + deferred.size() < keep; }

    void add(const std::string& file, const std::string& record, const std::string& field, const std::string& what,
             mend_place place = mend_place::none, std::size_t index = 0);
    void unreadable(const std::string& file, const std::string& error);

    // A check of a part of this one's work: the same bound and reader, nothing found yet.
    board_check part() const;

    // One record file's records: values, a trailing piece, duplicate area numbers.
    void records(board_file kind, const std::string& file, std::string_view bytes);
    // The same, read through `fd` a piece at a time by pread (the descriptor's
    // position is neither used nor moved), in up to `parts` runs of records
    // checked at once on threads of their own and taken in record order: the
    // problems, their order and the bound are those of one walk. An area file
    // is walked in one part.
    void record_file(board_file kind, const std::string& file, int fd, std::size_t parts);
    // The file areas' paths and listings (each listing read through `read`).
    void file_areas(std::string_view filearea_bytes);
    // One file area's paths and listing; `index` is its place in the file (or the editor's list).
    void file_area_record(const std::uint8_t* rec, std::size_t index);
    // The menus in the configuration's menu directory.
    void menus(std::string_view config_bytes);
    // The advertisement files (*.ad) of the data directory.
    void ads(const std::string& bbs_path);
};

// One record file checked as `records` checks it, a record at a time in file
// order, so that a large file need not be held whole: its records one by
// one, then the end of the file.
struct value_step;

class record_walk {
public:
    // `first`: the place in the file of the first record given, for a walk of
    // one part of a file; an area file is walked whole (its numbers are
    // compared across it).
    record_walk(board_check& check, board_file kind, std::string file, std::size_t first = 0);
    void next(const std::uint8_t* rec);
    // The file ends after the records given, with `rest` bytes of one more
    // record (`piece`, may be null when `rest` is 0).
    void end(const std::uint8_t* piece, std::size_t rest);
    // The place in the file of the next record.
    std::size_t count() const { return n_; }

private:
    board_check& check_;
    board_file kind_;
    std::string file_;
    const std::vector<value_step>* steps_;  // how each field is checked
    std::size_t n_ = 0;
    std::vector<std::uint32_t> first_;  // per area number: 1 + the record that has it first, or 0
};

// How many parts a walk of `records` records is worth on this host: one on a
// single core, one per core up to a few, each with enough records to pay for
// its thread.
std::size_t check_parts_for(std::size_t records);

// A check run on a thread of its own from its start until join(), which gives
// what it found; an exception the check threw comes out of join. The check
// reads only what nobody writes until then. Joined at destruction when join
// was never asked.
class check_task {
public:
    check_task(board_check part, std::function<void(board_check&)> work);
    check_task(const check_task&) = delete;
    check_task& operator=(const check_task&) = delete;
    board_check join();

private:
    board_check check_;
    std::exception_ptr error_;
    std::jthread thread_;
};
