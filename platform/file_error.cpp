/*
 * Captures errno in a value and words it only on request.
 */
#include "platform/file_error.h"

#include <cerrno>
#include <cstring>

std::string file_error::reason() const {
    std::string s = step;
    s += " failed: ";
    s += std::strerror(err);
    return s;
}

std::string file_error::message() const { return path.empty() ? reason() : path + ": " + reason(); }

file_error file_error_now(std::string path, const char* step) {
    file_error e;
    e.path = std::move(path);
    e.step = step;
    // With errno at 0 it falls back to EIO, because err 0 means no error.
    e.err = errno ? errno : EIO;
    return e;
}
