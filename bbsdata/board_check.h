// The checks of a whole board, for every program that shows them (kvcfg
// check, the editor's problem list): values the screens would refuse, records
// cut short, area numbers given twice, paths that do not resolve, listings
// that are missing or name another area, menu lines calling menus that do not
// exist, advertisement chains that break. One problem a line:
// "file: record: field: problem".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

    std::size_t found() const { return problems.size() + more; }
    // False once `keep` problems are held: a problem found then is counted, not built.
    bool keeping() const { return problems.size() < keep; }

    void add(const std::string& file, const std::string& record, const std::string& field, const std::string& what,
             mend_place place = mend_place::none, std::size_t index = 0);
    void unreadable(const std::string& file, const std::string& error);

    // One record file's records: values, a trailing piece, duplicate area numbers.
    void records(board_file kind, const std::string& file, std::string_view bytes);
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
class record_walk {
public:
    record_walk(board_check& check, board_file kind, std::string file);
    void next(const std::uint8_t* rec);
    // The file ends after the records given, with `rest` bytes of one more
    // record (`piece`, may be null when `rest` is 0).
    void end(const std::uint8_t* piece, std::size_t rest);
    // The whole records given so far.
    std::size_t count() const { return n_; }

private:
    board_check& check_;
    board_file kind_;
    std::string file_;
    std::size_t n_ = 0;
    std::vector<std::uint32_t> first_;  // per area number: 1 + the record that has it first, or 0
};
