// The checks of a whole board, for every program that shows them (kvcfg
// check, the editor's problem list): values the screens would refuse, records
// cut short, area numbers given twice, paths that do not resolve, listings
// that are missing or name another area, menu lines calling menus that do not
// exist, advertisement chains that break. One problem a line:
// "file: record: field: problem".
#pragma once

#include <cstddef>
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
    std::vector<board_problem> problems;
    bool failed = false;  // some file could not be read
    stored_reader read = read_stored_file;

    void add(const std::string& file, const std::string& record, const std::string& field, const std::string& what,
             mend_place place = mend_place::none, std::size_t index = 0);
    void unreadable(const std::string& file, const std::string& error);

    // One record file's records: values, a trailing piece, duplicate area numbers.
    void records(board_file kind, const std::string& file, std::string_view bytes);
    // The file areas' paths and listings (each listing read through `read`).
    void file_areas(std::string_view filearea_bytes);
    // The menus in the configuration's menu directory.
    void menus(std::string_view config_bytes);
    // The advertisement files (*.ad) of the data directory.
    void ads(const std::string& bbs_path);
};
