// Writes of one file or of several together that stay all-or-nothing across
// a kill or a power cut, without renaming over the files the BBS keeps open.
//
//   intent_file f{.host_path = listing, .in_place = true, .fd = fd, .keep = at, .contents = pieces};
//   commit_result r = commit_files(data_dir, {&f, 1}, wait);
//
// Before the first byte of any file changes, a record of intent is on the
// disk in the data directory ("kvintent.dat"): for each file written in place
// (it keeps its inode: userlist.bbs, filelist.bbs, files.bbs, and any file a
// rename would give another owner) the new bytes and where they go; for each
// file replaced, the name of its new file, already whole and flushed beside
// it. Only then is the record marked committed, and the files written. A
// program killed before the mark leaves the files as they were (the next one
// removes the record and the new files); after it, whichever program looks at
// the data next (finish_interrupted_writes, run before it reads a file)
// writes the rest again, so every file ends up new. Commits are taken one at
// a time, under a lock on the record's directory.
#pragma once

#include <sys/types.h>

#include <span>
#include <string>

#include "platform/file_error.h"
#include "platform/file_lock.h"
#include "platform/file_replace.h"

extern const char* const INTENT_FILE_NAME;  // "kvintent.dat"

struct intent_file {
    std::string host_path;
    // Never renamed over: when the file exists, its bytes are written in
    // place (through `fd` when given, which the caller holds locked whole,
    // else opened by name), the first `keep` of them left as they are.
    bool in_place = false;
    int fd = -1;
    off_t keep = 0;
    // The bytes from `keep` on (in place), else the whole new file.
    std::span<const content_piece> contents;
    mode_t new_bits = 0;  // a file made new: its permission bits (0: new_file_bits())
};

struct commit_result {
    file_error error;             // set when not every file is written
    bool nothing_written = true;  // every file holds what it held
    // The intent stands: every file will be new once the next program has
    // looked at the data directory (said with the error).
    bool pending = false;
    bool ok() const { return !error; }
};

// Writes every file, all or none. The record goes in `intent_dir` (the data
// directory), else, when that cannot take it, beside the first file.
commit_result commit_files(const std::string& intent_dir, std::span<const intent_file> files, lock_wait& wait);

// Completes or undoes what a killed program left in `intent_dir`. Cheap when
// there is nothing (one stat); a record a running program is still writing
// is left to it. An error when a file could not be finished.
file_error finish_interrupted_writes(const std::string& intent_dir, lock_wait& wait);

// The host directory of the data directory `bbs_path` ("." when it is empty).
std::string data_dir_host(const std::string& bbs_path);

// What every program does once it knows its data directory, before it reads
// a data file: files it makes get the bits of config.bbs (new_files.h), and a
// write a killed program left is finished or undone. False with the message
// ("An interrupted write could not be finished: ...") when it could not be.
bool settle_data_dir(const std::string& bbs_path, lock_wait& wait, std::string& message);
