#include "kvconf/shared_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "bbsdata/record_file.h"
#include "kvconf/record_list_screen.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "tui/colors.h"
#include "tui/screen.h"

void screen_lock_wait::begin(const std::string& name) {
    const std::string text = lock_wait_message(name);
    box_ = info_box(text.c_str(), color_box2_hilite);
    if (box_) scr_put_text(make_pos(13, 30), 20, color_box2_hilite, "Press Esc to give up");
    con().flush();  // seen while the wait goes on
}

bool screen_lock_wait::keep_waiting() {
    while (con().key_available()) {
        const std::uint16_t key = key_get();
        if (key == KEY_ESC) return false;
        if (!hotkey_take(key, REC_CLOCK, REC_CLOCK_POS, color_box1_normal)) beep_error();
    }
    return true;
}

void screen_lock_wait::end() {
    if (box_) info_box_close(box_);
    box_ = nullptr;
}

void lock_failed_box(int lock_error, const char* name, const char* what) {
    std::string msg = std::string("Not ") + what + ": ";
    if (lock_error == EWOULDBLOCK)
        msg += std::string(name) + " is in use by another program!";
    else
        msg += std::string("unable to lock ") + name + " (" + std::strerror(lock_error) + ")!";
    error_box(ERROR_BOX_ERROR, REC_CLOCK, msg.c_str(), REC_CLOCK_POS, color_box1_normal);
}

namespace {

void read_failed_box(const char* name, int err) {
    std::string msg = std::string("Not stored: unable to read ") + name + " again (" + std::strerror(err) + ")!";
    error_box(ERROR_BOX_ERROR, REC_CLOCK, msg.c_str(), REC_CLOCK_POS, color_box1_normal);
}

void write_failed_box(const char* name, int err) {
    std::string msg = std::string("Not stored: unable to write ") + name + " (" + std::strerror(err) + ")!";
    error_box(ERROR_BOX_ERROR, REC_CLOCK, msg.c_str(), REC_CLOCK_POS, color_box1_normal);
}

// The sysop's answer for one field: keep the change made here, or what is on disk.
merge_choice ask_which(const char* label) {
    std::string q =
        std::string(label ? label : "A field") + " was changed by another program too. Keep your change? (Y/N) ";
    return yesno_box("Changed by Another Program", q.c_str(), color_box2_hilite, color_box2_normal, REC_CLOCK,
                     REC_CLOCK_POS, color_box1_normal) == 1
               ? merge_choice::mine
               : merge_choice::theirs;
}

bool same_slot(const merge_layout& layout, std::size_t slot, const std::uint8_t* a, const std::uint8_t* b) {
    if (slot < layout.count) return merge_field_same(layout, slot, a, b);
    return a[slot - layout.count] == b[slot - layout.count];
}

long append_record(int fd, const std::string& host, const char* name, std::size_t size, std::size_t index,
                   const std::uint8_t* edited, std::uint8_t* written) {
    screen_lock_wait wait;
    bool lost = false;
    file_lock lock = lock_whole_file_named(fd, host, name, wait, lost);
    if (lost) {
        follow_failed_box(name, errno);
        return -1;
    }
    if (!lock) {
        lock_failed_box(lock.error(), name, "stored");
        return -1;
    }
    // After the last whole record as the file is now: another program may have added some meanwhile.
    const long whole = record_count(fd, size);
    if (whole < 0) {
        read_failed_box(name, errno);
        return -1;
    }
    const long at = whole > static_cast<long>(index) ? whole : static_cast<long>(index);
    std::memcpy(written, edited, size);
    if (update_record(fd, static_cast<std::size_t>(at), written, size) != 0) {
        write_failed_box(name, errno);
        return -1;
    }
    return at;
}

}  // namespace

followed follow_replaced_file(int fd, const std::string& host) {
    struct stat held {
    }, named{};
    if (host.empty() || host_io().fstat(fd, &held) != 0 || host_io().stat(host.c_str(), &named) != 0)
        return followed::unchanged;
    if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) return followed::unchanged;
    const int now = host_io().open(host.c_str(), O_RDWR);
    if (now < 0) return followed::lost;
    // The same number, so every holder of `fd` follows.
    const bool moved = host_io().dup2(now, fd) == fd;
    const int err = errno;
    host_io().close(now);
    errno = err;
    return moved ? followed::moved : followed::lost;
}

file_lock lock_whole_file_named(int fd, const std::string& host, const char* name, lock_wait& wait, bool& lost) {
    lost = false;
    for (;;) {
        if (follow_replaced_file(fd, host) == followed::lost) {
            lost = true;
            return {};
        }
        file_lock lock = lock_whole_file(fd, name, wait);
        if (!lock) return lock;
        const followed now = follow_replaced_file(fd, host);
        if (now == followed::unchanged) return lock;
        if (now == followed::lost) {
            lost = true;
            return {};
        }
        // Replaced while we waited: the lock went with the old file; the new one is locked next.
    }
}

void follow_failed_box(const char* name, int err, const char* what) {
    // Written to the old file, the change would go where the BBS never reads it.
    std::string msg = std::string("Not ") + what + ": unable to open the " + name +
                      " another program put in its place (" + std::strerror(err) + ")!";
    error_box(ERROR_BOX_ERROR, REC_CLOCK, msg.c_str(), REC_CLOCK_POS, color_box1_normal);
}

long store_record_in_place(int fd, const std::string& host, const char* name, const merge_layout& layout,
                           std::size_t index, bool adding, const std::uint8_t* original, const std::uint8_t* edited,
                           std::uint8_t* written) {
    const std::size_t size = layout.record_size;
    if (follow_replaced_file(fd, host) == followed::lost) {
        follow_failed_box(name, errno);
        return -1;
    }
    if (adding) return append_record(fd, host, name, size, index, edited, written);

    std::vector<merge_choice> choices(layout.count + size, merge_choice::undecided);
    std::vector<std::uint8_t> fresh(size), asked(size);
    // Each round: lock, read, merge; questions are asked with the lock let go,
    // so the BBS is never kept waiting on the sysop.
    for (;;) {
        screen_lock_wait wait;
        file_lock lock = lock_record(fd, index, size, name, wait);
        if (!lock) {
            lock_failed_box(lock.error(), name, "stored");
            return -1;
        }
        const followed now = follow_replaced_file(fd, host);
        if (now == followed::lost) {
            follow_failed_box(name, errno);
            return -1;
        }
        if (now == followed::moved) continue;  // replaced while we waited: lock the new one
        // A short last record reads as far as it goes, the rest zero, as it was read for the form.
        std::fill(fresh.begin(), fresh.end(), 0);
        const ssize_t got = host_io().pread_full(fd, fresh.data(), size, static_cast<off_t>(index * size));
        if (got < 0) {
            read_failed_box(name, errno);
            return -1;
        }
        if (got == 0) {
            // Cut short by another program: there is no record left to store over.
            std::string msg = std::string("Not stored: the record is no longer in ") + name + "!";
            error_box(ERROR_BOX_ERROR, REC_CLOCK, msg.c_str(), REC_CLOCK_POS, color_box1_normal);
            return -1;
        }
        std::vector<merge_conflict> conflicts = merge_record(layout, original, edited, fresh.data(), written, choices);
        std::vector<std::size_t> open;
        for (const merge_conflict& c : conflicts) {
            // A choice holds only for the value on disk it was made against.
            if (choices[c.field] != merge_choice::undecided && !same_slot(layout, c.field, asked.data(), fresh.data()))
                choices[c.field] = merge_choice::undecided;
            if (choices[c.field] == merge_choice::undecided) open.push_back(c.field);
        }
        if (open.empty()) {
            if (update_record(fd, index, written, size) != 0) {
                write_failed_box(name, errno);
                return -1;
            }
            return static_cast<long>(index);
        }
        lock.release();
        asked = fresh;
        for (const merge_conflict& c : conflicts)
            if (choices[c.field] == merge_choice::undecided) choices[c.field] = ask_which(c.label);
    }
}

bool overwrite_confirmed(const char* name, const file_stamp& read, const std::string& host) {
    if (!file_changed_since(read, host)) return true;
    const std::string q = std::string(name) + " was changed by another program since it was read. Overwrite it? ";
    return yesno_box("File Changed by Another Program", q.c_str(), color_box2_hilite, color_box2_normal, REC_CLOCK,
                     REC_CLOCK_POS, color_box1_normal) == 1;
}
