// The files the BBS shares (userlist.bbs, the listings, the advertisement
// files and the rest of the data directory) are opened, locked and read one
// way by every program: lock first, then make sure the name still holds the
// file that was locked (another program may have put a new copy under it
// while this one waited), and only then size or read it. Writing one record
// in place lives here too: lock its bytes, read it again, lay the changes on,
// write. Every failure is a file_error value (path, step, errno).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "bbsdata/file_merge.h"
#include "bbsdata/record_merge.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"

// The step of a file_error for a lock another program kept past the wait (or
// a wait given up); err is then EWOULDBLOCK.
inline constexpr const char* STEP_LOCK = "lock";
// The step when another program put a new file under the name and that one
// could not be opened: a change made to the old one would go where nobody reads it.
inline constexpr const char* STEP_REOPEN = "reopen";

// Does the name `host` still hold the file open as `fd`? When another program
// put a new file under it, `fd` becomes a descriptor of that one, opened with
// `flags` (the same number, so every holder of `fd` follows).
enum class name_check { same, moved, lost };
name_check follow_name(int fd, const std::string& host, int flags, file_error& error);

// A lock of `type` on [offset, offset + length) (length 0: to the end, however
// long the file grows) of the file the name `host` holds, had only once the
// name is found to hold the locked file still; when another program replaced
// it meanwhile, `fd` follows it (follow_name, opened with `flags`) and the new
// file is locked. Not held: `error` says why.
struct lock_place {
    int fd;
    const std::string& host;
    const std::string& name;  // bare name, for the wait's message
    int flags = O_RDWR;
    short type = F_WRLCK;
};
file_lock lock_named(const lock_place& where, off_t offset, off_t length, lock_wait& wait, file_error& error);
inline file_lock lock_named_whole(const lock_place& where, lock_wait& wait, file_error& error) {
    return lock_named(where, 0, 0, wait, error);
}

// A shared file opened and locked whole, its state taken under the lock.
struct locked_file {
    std::string host;
    io_fd fd;
    file_lock lock;  // declared after fd: released before the descriptor closes
    struct stat st {};
    bool writable = false;  // opened for writing; else read-only with a read lock
};

// Opens `host` for reading and writing (or read-only, locked for reading, where
// this account may not write it, with `read_only_ok`), locks it whole, makes
// sure the name still holds it, then takes its size and kind (fstat). A file
// that is not there: step "open", ENOENT; one that is not a regular file (a
// FIFO, a device: refused before any wait): step "open", EINVAL (EISDIR for a
// directory).
file_error open_locked(const std::string& host, const std::string& name, lock_wait& wait, locked_file& out,
                       bool read_only_ok = true);

// The whole of a locked file as it is now (its size taken again, so what was
// added since open_locked counts too).
file_error read_locked_file(const locked_file& file, std::string& bytes);

// What is said of a record that another program removed meanwhile:
// "PMCLOCK.ZIP is no longer in the listing", "Ann Caller is no longer in the user list".
std::string record_gone_message(const record_file_kind& kind, const std::uint8_t* rec);

// A record file the BBS writes in place (userlist.bbs, filelist.bbs).
struct shared_records {
    int fd;                   // open for reading and writing
    const std::string& host;  // where it was opened
    const std::string& name;  // bare name, for messages and waits
    std::size_t record_size;
    lock_wait& wait;
};

enum class store_status { stored, gone, failed };
struct store_result {
    store_status status = store_status::failed;
    long index = -1;   // stored: where the record is
    std::string gone;  // gone: what is said of it (record_gone_message)
    file_error error;  // failed: why nothing was written
};

// The user's answer for one field changed both here and by another program;
// asked with no lock held, so the BBS never waits on the sysop.
using conflict_question = std::function<merge_choice(const merge_conflict&)>;

// Stores one edited record of `kind` (its field table and its identity):
// under a lock on its bytes the record is read again and `edited`'s changes
// from `original` laid onto it (a field changed on disk as well is put to
// `ask`). The record is the one of `original`'s identity (a listing entry's
// file name, a user's name): when `index` now holds another, it is found where
// it is now, or said to be gone (nothing written). A new record (`adding`)
// goes after the last whole record the file holds now, under a lock on the
// whole file. `written` gets the record as stored.
store_result store_record(const shared_records& file, const record_file_kind& kind, std::size_t index, bool adding,
                          const std::uint8_t* original, const std::uint8_t* edited, std::uint8_t* written,
                          const conflict_question& ask);

// One record changed in place by `change` over what it holds now (read again
// under the lock on its bytes); `change` returns false to write nothing. A
// record the file no longer holds whole is gone.
using in_place_change = std::function<bool(std::uint8_t* record)>;
store_result change_record(const shared_records& file, std::size_t index, const in_place_change& change);
