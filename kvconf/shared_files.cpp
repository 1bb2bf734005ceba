/*
 * Puts the dealings with files that other programs also use on the screen: waiting for a lock,
 * reporting a failure, and asking what to do when someone else changed the same data.
 * store_record_shown ties these together around store_record, handing it the wait object and
 * ask_which as its ways to reach the user. overwrite_confirmed stands apart and checks a whole
 * file by its stamp.
 */
#include "kvconf/shared_files.h"

#include <cerrno>
#include <cstring>

#include "kvconf/notice.h"
#include "kvconf/record_list_screen.h"
#include "platform/console.h"
#include "tui/colors.h"
#include "tui/screen.h"

// The box may fail to open; the wait then goes on without it, and Esc still works.
void screen_lock_wait::begin(const std::string& name) {
    const std::string text = lock_wait_message(name);
    box_ = info_box(text.c_str(), color_box2_hilite);
    if (box_) scr_put_text(make_pos(13, 30), 20, color_box2_hilite, "Press Esc to give up");
    con().flush();  // seen while the wait goes on
}

// Takes the keys already typed and returns without waiting for more, so the caller can try the
// lock again between calls. False means the user gave up.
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
    // Cleared so that a second call does not close the same box twice.
    box_ = nullptr;
}

void lock_failed_box(int lock_error, const char* name, const char* what) {
    std::string msg = std::string("Not ") + what + ": ";
    // EWOULDBLOCK means another holder has the lock; other errors are shown with the system's
    // text. `what` completes the sentence, as in "Not stored: ...".
    if (lock_error == EWOULDBLOCK)
        msg += std::string(name) + " is in use by another program!";
    else
        msg += std::string("unable to lock ") + name + " (" + std::strerror(lock_error) + ")!";
    error_box(ERROR_BOX_ERROR, REC_CLOCK, msg.c_str(), REC_CLOCK_POS, color_box1_normal);
}

namespace {

// The sysop's answer for one field: keep the change made here, or what is on disk.
merge_choice ask_which(const merge_conflict& c) {
    std::string q = (c.label.empty() ? std::string("A field") : c.label) +
                    " was changed by another program too. Keep your change? (Y/N) ";
    // Only a clear yes (1) keeps the change made here; any other result takes the value on disk.
    return yesno_box("Changed by Another Program", q.c_str(), color_box2_hilite, color_box2_normal, REC_CLOCK,
                     REC_CLOCK_POS, color_box1_normal) == 1
               ? merge_choice::mine
               : merge_choice::theirs;
}

void error_shown(const std::string& msg) {
    error_box(ERROR_BOX_ERROR, REC_CLOCK, msg.c_str(), REC_CLOCK_POS, color_box1_normal);
}

}  // namespace

void lock_error_box(const file_error& error, const char* name, const char* what) {
    // Copied into a string so that the comparisons below go by the text and not by the pointer.
    const std::string step = error.step;
    if (step == STEP_LOCK) return lock_failed_box(error.err, name, what);
    // Written to the old file, the change would go where the BBS never reads it.
    if (step == STEP_REOPEN)
        return error_shown(std::string("Not ") + what + ": unable to open the " + name +
                           " another program put in its place (" + std::strerror(error.err) + ")!");
    error_shown(std::string("Not ") + what + ": unable to " + step + " " + name + " (" + std::strerror(error.err) +
                ")!");
}

store_result store_record_shown(int fd, const std::string& host, const char* name, const record_file_kind& kind,
                                std::size_t index, bool adding, const std::uint8_t* original,
                                const std::uint8_t* edited, std::uint8_t* written) {
    screen_lock_wait wait;
    const std::string bare = name;
    const shared_records file{.fd = fd, .host = host, .name = bare, .record_size = kind.layout().size, .wait = wait};
    store_result r = store_record(file, kind, index, adding, original, edited, written, ask_which);
    // Only these two outcomes are shown here. The status goes back in every case, so the caller
    // must still look at it.
    if (r.status == store_status::gone)
        notice(r.gone);
    else if (r.status == store_status::failed) {
        lock_error_box(r.error, name, "stored");
    }
    return r;
}

bool overwrite_confirmed(const char* name, const file_stamp& read, const std::string& host) {
    // An unchanged file gives true without a question; after a change, only the answer 1 lets the
    // caller write.
    if (!file_changed_since(read, host)) return true;
    const std::string q = std::string(name) + " was changed by another program since it was read. Overwrite it? ";
    return yesno_box("File Changed by Another Program", q.c_str(), color_box2_hilite, color_box2_normal, REC_CLOCK,
                     REC_CLOCK_POS, color_box1_normal) == 1;
}
