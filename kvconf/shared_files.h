// Editing while the BBS runs: the editor's screens for the shared-file unit
// (bbsdata/shared_file.h), which locks, reads again and writes: the wait box,
// the question for a field changed on both sides, and the boxes that say why
// nothing was written. Whole files are checked for changes made since they
// were read before they are replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bbsdata/record_merge.h"
#include "bbsdata/shared_file.h"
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

// Stores one edited record through the shared-file unit (store_record) with
// the editor's wait box and its question for a field changed both here and
// by another program; when nothing was written the reason is shown.
store_result store_record_shown(int fd, const std::string& host, const char* name, const record_file_kind& kind,
                                std::size_t index, bool adding, const std::uint8_t* original,
                                const std::uint8_t* edited, std::uint8_t* written);

// "Not stored" (`what`) for a lock not had or a file that could not be
// followed to its new copy: the box that says which.
void lock_error_box(const file_error& error, const char* name, const char* what);

// Before a whole file is replaced: when the file at `host` no longer holds
// what was read (`read`), asks "NAME was changed by another program since it
// was read. Overwrite it? ". True to go on (unchanged, or Yes).
bool overwrite_confirmed(const char* name, const file_stamp& read, const std::string& host);
