// Where kvcfg finds each data file, and the one place it writes them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "bbsdata/file_merge.h"
#include "kvcfg/document.h"
#include "platform/file_error.h"
#include "platform/file_stamp.h"

// The data directory as the other programs find it (KORVANE, else the current directory).
struct data_dir {
    std::string bbs_path;  // empty or ending in a separator

    // Whole contents of a data-directory file read once and kept (nullptr when missing).
    const std::string* config();
    const std::string* file_areas();

    bool config_read = false, areas_read = false;
    std::string config_bytes, areas_bytes;
    bool has_config = false, has_areas = false;
};

bool data_dir_init(data_dir& dir, std::string& error);

enum class read_status { ok, missing, failed };
// Reads a whole file by its stored path; `stamp`, when given, gets what it held
// (so that a later write can tell whether another program changed it since).
read_status read_stored(const std::string& stored, std::string& out, std::string& error, file_stamp* stamp = nullptr);

// The merge's kind of a document's file: its field table and how its records
// are matched; nullptr for menus and advertisement files, which are not merged.
const record_file_kind* record_kind_of(doc_kind k);

// The stored path of a document's file: data files in the data directory, menus
// in the configuration's menu directory, a listing in its area's listing directory.
bool target_path(data_dir& dir, const doc_target& target, std::string& stored, std::string& error);

// A command-line name for a file: config.bbs ... kvconf.cfg, NAME.MNU, NAME.AD, filelist:N.
bool parse_target(const std::string& arg, doc_target& target, std::string& error);

// A menu directory or listing directory that could not be reached, and why.
struct unreached_place {
    std::string what;    // "the menus", "the listing of file area 3"
    std::string stored;  // the directory as the records name it
    std::string why;
};

// Every file of the data directory that has a document: the data files that
// exist, each menu of the menu directory, each area's listing, each .ad file.
// The menu and listing directories that cannot be reached go to `unreached`.
std::vector<doc_target> all_targets(data_dir& dir, std::vector<unreached_place>* unreached = nullptr);

// The directory part of a stored path: C:\MENUS of C:\MENUS\MAIN.MNU.
std::string stored_directory(const std::string& stored);

struct pending_write {
    doc_target target;
    std::string stored;
    std::string bytes;     // what the file is to hold
    bool existed = false;  // the file was there when it was read, holding `before`
    std::string before;
    file_stamp read;
    // For a file the BBS writes all the time: when it was written since it was
    // read, the bytes to write instead, made from what it holds now under the
    // lock (false with the reason: nothing is then written).
    std::function<bool(const std::string& now, std::string& bytes, std::string& why)> merge_again;
};

// Why the files were not written: the file layer's error (path, step, errno),
// or what stood in the way (the file, and "is in use by another program").
struct write_failure {
    file_error error;
    std::string file, why;
    bool pending = false;  // committed, not all written yet
    explicit operator bool() const { return error || !why.empty(); }
    std::string message() const;
    // What the files hold now: "nothing written", or that the rest comes at the next program's look.
    const char* outcome() const;
};

// Writes every file, all or none, also across a full disk and a kill. First
// each file that exists is locked whole (waiting briefly for another
// program's lock, with the wait said on standard error) and found to hold
// still what it held when it was read. Then every new file is made whole and
// flushed (userlist.bbs and listings in a record of intent in the data
// directory: they are written in place, never renamed over; the others
// beside their names) before any takes its place, and they are committed
// together: a kill after the commit is finished by the next program that
// looks at the data directory, one before it leaves every file as it was.
write_failure write_files(const std::vector<pending_write>& writes);

// One record of a file the BBS writes all the time (userlist.bbs, a listing),
// written in place as the editor does: its bytes alone locked (waiting
// briefly, said on standard error), read again under the lock, `change` laid
// onto those fresh bytes, then written back (update_record). `change` returns
// why the value is refused ("" when it is not); the refusal goes to `refused`
// and nothing is written.
struct record_write {
    doc_target target;
    std::string stored;
    std::size_t index = 0, size = 0;
};
using record_change = std::function<std::string(std::string& record)>;
write_failure write_record(const record_write& w, const record_change& change, std::string& refused);
