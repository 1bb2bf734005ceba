// Adding data at the end of a listing file so that it shows all of it or none.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "kvlist/listing_directory.h"
#include "platform/file_io.h"

// Where a new file beside the old one can take its place unchanged (same owner,
// group and mode, one link, a directory that takes a new file), the old
// contents and the new data go to that file, which is renamed over the old one
// once it is on disk: a kill at any moment leaves the old file or the new. Else
// the data is appended in place and cut off again on any failure; only a kill
// part way can then leave some of the new records behind the old ones.
class listing_writer {
public:
    listing_writer() = default;
    listing_writer(const listing_writer&) = delete;
    listing_writer& operator=(const listing_writer&) = delete;
    ~listing_writer();

    // `existing` is the open file or -1 when there is none yet; `align` > 1
    // drops a trailing fragment shorter than one record. New files left by
    // killed runs are cleared away first, found in `place`'s reading where it
    // is the file's directory.
    bool start(const std::string& host, int existing, const struct stat* st, std::size_t align,
               const listing_place* place);
    bool dropped_fragment() const { return keep_ != old_size_; }
    // The last byte the file held before the run: -1 for an empty file, -2 on a read error.
    int last_byte() const;

    bool add(const void* data, std::size_t n);
    // On disk and visible. `durable` tells whether the directory entry is on
    // disk too (only then may a source be deleted).
    bool commit(bool& durable);
    // Leaves the file as it was; false (errno set) when that failed.
    bool abandon();

private:
    bool open_beside(const struct stat* st);
    bool copy_old();
    bool flush();

    int old_fd_ = -1;
    off_t old_size_ = 0;
    off_t keep_ = 0;  // old bytes the result starts with
    off_t write_at_ = 0;
    std::string target_;
    std::string temp_;
    io_fd new_fd_;
    bool in_place_ = false;
    bool started_ = false;
    std::string fragment_;
    std::string pending_;
};
