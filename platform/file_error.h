// What the file layer says when a call fails: the file, the step that failed and
// the system's reason, kept apart so that each screen words it once, where it
// is shown, without taking a message apart again.
#pragma once

#include <string>

struct file_error {
    std::string path;       // host path of the file concerned ("" when none)
    const char* step = "";  // what was being done: "write", "flush", "rename", ...
    int err = 0;            // errno; 0 = no error

    explicit operator bool() const { return err != 0; }
    void clear() { *this = file_error{}; }

    // "write failed: No space left on device"
    std::string reason() const;
    // "/srv/bbs/CONFIG.BBS: write failed: No space left on device"
    std::string message() const;
};

// An error value for the failing call just made (errno as it is now).
file_error file_error_now(std::string path, const char* step);
