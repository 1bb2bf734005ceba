/*
 * Works out the data directory and does the path handling around it. bbs_path_init takes the
 * directory from the environment or the system, adds a separator, and copies it to the caller's
 * buffer only once it is known to leave room for a file name. Both forms of add_trailing_backslash
 * share the same helpers, so they choose the same separator.
 */
#include "bbsdata/data_path.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

char separator_for(const char* path, std::size_t len) {
    bool slash = false;
    for (std::size_t i = 0; i < len; ++i) {
        // A backslash decides at once, even after a slash: C:/BBS\DATA gets a backslash. A path
        // with neither, such as DATA, gets one too.
        if (path[i] == '\\') return '\\';
        if (path[i] == '/') slash = true;
    }
    return slash ? '/' : '\\';
}

bool ends_in_separator(const char* path, std::size_t len) {
    return len > 0 && (path[len - 1] == '\\' || path[len - 1] == '/');
}

std::string too_long(const char* what, std::size_t len, std::size_t bufsize) {
    char msg[256];
    std::snprintf(msg, sizeof msg, "Fatal Error: %s is too long (%zu characters, at most %zu)!\n", what, len,
                  bufsize > BBS_PATH_NAME_ROOM + 1 ? bufsize - BBS_PATH_NAME_ROOM - 1 : 0);
    return msg;
}

}  // namespace

bool add_trailing_backslash(char* path, std::size_t bufsize) {
    std::size_t len = std::strlen(path);
    if (len == 0 || ends_in_separator(path, len)) return true;
    // Two more bytes are needed, for the separator and the NUL.
    if (len + 2 > bufsize) return false;
    path[len] = separator_for(path, len);
    path[len + 1] = 0;
    return true;
}

void add_trailing_backslash(std::string& path) {
    if (path.empty() || ends_in_separator(path.data(), path.size())) return;
    path += separator_for(path.data(), path.size());
}

std::string with_trailing_backslash(std::string path) {
    add_trailing_backslash(path);
    return path;
}

int bbs_path_init(char* buf, std::size_t bufsize, std::string& error) {
    error.clear();
    if (bufsize == 0) return -1;
    // Emptied before anything can fail, so the later error returns leave a valid empty string.
    buf[0] = 0;
    std::string dir;
    const char* what;
    if (const char* env = std::getenv("KORVANE")) {
        dir = env;
        what = "The KORVANE directory";
    } else {
        // The current directory, asked for with the buffer's size like the BBS does.
        std::vector<char> cwd(bufsize);
        if (!::getcwd(cwd.data(), cwd.size())) {
            if (errno == ERANGE) {
                // getcwd does not tell the length; say so without a number.
                error = "Fatal Error: The current directory is too long (at most " +
                        std::to_string(bufsize > BBS_PATH_NAME_ROOM + 1 ? bufsize - BBS_PATH_NAME_ROOM - 1 : 0) +
                        " characters)!\n";
            } else {
                error =
                    std::string("Fatal Error: Unable to get the current directory: ") + std::strerror(errno) + "!\n";
            }
            return -1;
        }
        dir = cwd.data();
        what = "The current directory";
    }
    std::size_t raw_len = dir.size();
    add_trailing_backslash(dir);
    // The separator counts towards the limit. With a 100-byte buffer the finished directory may
    // have 87 characters, since 87 + 13 = 100.
    if (dir.size() + BBS_PATH_NAME_ROOM > bufsize) {
        error = too_long(what, raw_len, bufsize);
        return -1;
    }
    std::memcpy(buf, dir.c_str(), dir.size() + 1);
    return 0;
}

std::string file_base_name(const std::string& name) {
    std::size_t start = 0;
    // Skips a drive prefix even when no separator follows, so C:SALE.TXT gives SALE.
    if (name.size() >= 2 && name[1] == ':') start = 2;
    std::size_t sep = name.find_last_of("\\/");
    if (sep != std::string::npos && sep + 1 > start) start = sep + 1;
    std::string base = name.substr(start);
    std::size_t dot = base.rfind('.');
    // Only the last extension goes: A.B.C becomes A.B.
    if (dot != std::string::npos) base.erase(dot);
    return base;
}
