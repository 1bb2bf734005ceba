// Editing while the BBS runs: the files the editor writes are shared with the
// BBS and its doors. Records written in place are read again under a lock on
// their byte range and only the fields the sysop changed are laid onto them;
// whole files are checked for changes made since they were read before they
// are replaced, under a lock on the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bbsdata/record_merge.h"
#include "platform/file_lock.h"
#include "platform/file_stamp.h"
#include "tui/window.h"

// The editor's wait for a lock: "Waiting for NAME held by another program" in
// a box on the screen until the lock comes free, the wait runs out or Esc.
class screen_lock_wait : public lock_wait {
public:
    void begin(const std::string& name) override;
    bool keep_waiting() override;
    void end() override;

private:
    WINDOW* box_ = nullptr;
};

// Tells the sysop that a lock was not had: "Not stored: NAME is in use by another program!"
// (or the system's reason). `what` is "stored" or "deleted" and so on.
void lock_failed_box(int lock_error, const char* name, const char* what);

// Stores one edited record of `layout.record_size` bytes at `index` of the
// open file `fd` (bare name `name`, for messages): under a write lock on the
// record's range it reads the record again and writes `edited`'s changes from
// `original` onto it; a field changed on disk as well is put to the sysop.
// A new record (`adding`) goes after the last whole record the file holds now,
// under a lock on the whole file. Returns the index written, with `written`
// holding the record as stored; -1 when nothing was written (the reason shown).
// `host` is where the file was opened: when another program has put a new file
// under that name since, `fd` is moved to it first (the same descriptor number).
long store_record_in_place(int fd, const std::string& host, const char* name, const merge_layout& layout,
                           std::size_t index, bool adding, const std::uint8_t* original, const std::uint8_t* edited,
                           std::uint8_t* written);

// When the name `host` no longer names the file open as `fd` (another program
// replaced it), makes `fd` a descriptor of the file under the name now.
// `lost` (errno set) when the file was replaced but could not be opened in
// its place: `fd` still holds the old one, which nobody reads any more.
enum class followed { unchanged, moved, lost };
followed follow_replaced_file(int fd, const std::string& host);

// A whole-file lock on the file under the name `host` once the lock is had:
// when another program replaced the file while this one waited, `fd` is moved
// to the new file and that is locked. With `lost` (errno set) nothing is held:
// the new file could not be opened.
file_lock lock_whole_file_named(int fd, const std::string& host, const char* name, lock_wait& wait, bool& lost);

// "Not stored" (`what`) because the file another program put in its place could not be opened.
void follow_failed_box(const char* name, int err, const char* what = "stored");

// Before a whole file is replaced: when the file at `host` no longer holds
// what was read (`read`), asks "NAME was changed by another program since it
// was read. Overwrite it? ". True to go on (unchanged, or Yes).
bool overwrite_confirmed(const char* name, const file_stamp& read, const std::string& host);
