// What a whole file looked like when it was read, so that a later save can
// tell whether another program wrote it meanwhile: its identity (device,
// inode), size, modification time to the nanosecond, and a hash of the bytes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

struct file_stamp {
    bool known = false;  // false: nothing was read (or the file could not be examined)
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime_sec = 0;
    long mtime_nsec = 0;
    std::uint64_t hash = 0;
};

// The stamp of the file open as `fd`, reading it whole through host_io().
file_stamp file_stamp_of(int fd);
// The stamp of the file open as `fd` whose whole contents were just read
// through it into `bytes`: no second read, and the stamp is of exactly the
// bytes the caller holds (a change made while they were read shows later).
file_stamp file_stamp_of_contents(int fd, std::string_view bytes);
// True when the stamp is of exactly these bytes (size and hash; the file's
// identity and time are not looked at).
bool file_stamp_holds(const file_stamp& read, std::string_view bytes);
// The stamp of whatever file the host path names now (unknown when it is gone).
file_stamp file_stamp_at(const std::string& host_path);

// True when the file at `host_path` no longer holds what was stamped: it is
// gone, or its size or bytes differ (the hash is taken again even when size
// and time agree, since a write within one timestamp tick leaves the time as
// it was). An unknown stamp never counts as changed.
// `open_fd`, when given, is a descriptor the caller holds on the file (and
// perhaps a lock through it): when it is still the file at that name it is
// read through, since closing another descriptor of the file would drop a
// classic process lock.
bool file_changed_since(const file_stamp& read, const std::string& host_path, int open_fd = -1);
