// The host file layer: every file the programs open, list, stat, rename or
// delete goes through here. Two halves:
//  - `file_io`, one narrow interface over the system calls (like a database's
//    OS layer), so tests can make any call fail;
//  - BBS path resolution: stored paths such as E:\FILES\ABC.ZIP stay as the BBS
//    wrote them and are mapped to host paths here (drive variables, either
//    separator, case-insensitive names, a directory cache).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// The narrow I/O interface. Every member returns what the system call returns
// (-1 with errno set on failure); write_all/pwrite_all loop over short writes
// and EINTR and return 0 or -1.
class file_io {
public:
    virtual ~file_io() = default;
    virtual int open(const char* path, int flags, mode_t mode = 0666);
    virtual ssize_t read(int fd, void* buf, std::size_t n);
    virtual ssize_t pread(int fd, void* buf, std::size_t n, off_t off);
    virtual ssize_t write(int fd, const void* buf, std::size_t n);
    virtual ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t off);
    virtual off_t lseek(int fd, off_t off, int whence);
    virtual int fsync(int fd);
    virtual int fdatasync(int fd);
    virtual int ftruncate(int fd, off_t len);
    virtual int close(int fd);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int fstat(int fd, struct stat* st);
    virtual int stat(const char* path, struct stat* st);
    // stat of a name inside an open directory (the cheap way to date many files of one directory).
    virtual int fstatat(int dirfd, const char* name, struct stat* st, int flags);
    virtual int fchmod(int fd, mode_t mode);
    // Names in a directory (no "." and ".."); false with errno on failure.
    virtual bool list_names(const char* dir, std::vector<std::string>& names);
    // Every entry of a directory (no "." and ".."), read once, with the type the
    // file system reports (a DT_ value; DT_UNKNOWN where it reports none).
    // False with errno on failure.
    virtual bool list_entries(const char* dir, const std::function<void(const char* name, unsigned char type)>& each);

    int write_all(int fd, const void* buf, std::size_t n);
    int pwrite_all(int fd, const void* buf, std::size_t n, off_t off);
    // Reads until n bytes or end of file; returns the count or -1.
    ssize_t read_full(int fd, void* buf, std::size_t n);
    ssize_t pread_full(int fd, void* buf, std::size_t n, off_t off);
};

// The interface in use; tests install their own and put the default back.
file_io& host_io();
void set_host_io(file_io* io);  // nullptr restores the real one

// ---------------------------------------------------------------------------
// BBS path resolution.

enum class resolve_status {
    ok,
    not_found,        // a component does not exist
    unmapped_drive,   // X: given and KORVANE_DRIVE_X is not set
    error,            // a directory could not be read (errno kept in `err`)
};

struct resolved_path {
    resolve_status status = resolve_status::not_found;
    std::string host;      // host path (for ok, and for a file about to be created)
    char drive = 0;        // the drive letter, upper case, when the path had one
    int err = 0;
    bool ok() const { return status == resolve_status::ok; }
};

// Resolves a stored path to an existing host file or directory.
resolved_path resolve_existing(std::string_view stored);
// Resolves for creation: every directory must exist; the last component reuses
// an existing case-insensitive match, else keeps the spelling given.
resolved_path resolve_for_create(std::string_view stored);

// The line the command-line programs print before their own error when a
// path's drive is not mapped: "Notice: drive E: is not mapped; set KORVANE_DRIVE_E ..."
// (one whole line, ending in a line feed; the letter may be given in either case).
std::string unmapped_drive_notice(char drive);

// Opening by stored path, with the C library's mode strings "rb", "r+b",
// "w+b", "wb" (and "ab"): "w" modes create or truncate. Returns an fd or -1
// (errno set; ENOENT for an unmapped drive, with `*res` telling which).
int open_stored(std::string_view stored, const char* mode, resolved_path* res = nullptr);

// Deleting and renaming by stored path keep the directory cache true.
int unlink_stored(std::string_view stored);
int rename_stored(std::string_view from, std::string_view to);

// ---------------------------------------------------------------------------
// Finding files.

struct found_file {
    std::string name;          // the real name on the host
    std::uint16_t date = 0;    // last write date as a packed_date, local time, clamped to 1980..2107
    std::uint16_t time = 0;    // packed_time of the last write
    std::uint64_t size = 0;
};

// "Find one file": a regular, non-hidden file named `name` (case-insensitive)
// in the stored directory `dir`. Uses the directory cache.
bool find_file(std::string_view dir, std::string_view name, found_file& out);
// Lists the regular files of a stored directory that match a DOS pattern
// (`*`, `?`; `*.*` also matches names without a dot), case-insensitively, in
// name order.
bool list_matching(std::string_view dir, std::string_view pattern, std::vector<found_file>& out);
// DOS wildcard match, case-insensitive.
bool dos_pattern_match(std::string_view pattern, std::string_view name);

// Forgets every cached directory listing (tests, after running a shell, after
// changing the current directory: relative paths are cached as given).
void dir_cache_flush();

// ---------------------------------------------------------------------------
// Whole-file replacement that never loses the old file: write a new file in the
// same directory, flush it, give it the old mode, rename it over the target,
// flush the directory. On failure the target is untouched, no temporary file is
// left, and `error` says which step failed and why.
bool replace_file_contents(const std::string& host_path, const void* data, std::size_t n,
                           std::string& error);

// Converts a host time to a packed date/time, clamped to the range a packed date holds.
std::uint16_t packed_date_from_time(time_t t);
std::uint16_t packed_time_from_time(time_t t);
