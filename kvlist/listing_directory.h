// The directories of one file area, each read once per run: names looked up
// case-insensitively by the host layer's rule (the exact spelling, else the
// all-upper-case one, else the smallest), listing files opened without ever
// waiting on a FIFO.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/packed_date.h"
#include "platform/bbs_path.h"
#include "platform/file_io.h"

// A name in a host directory ("" and "." are the current one).
std::string host_join(const std::string& dir, std::string_view name);

// One reading of a directory, answering every look-up of the run: the names in
// one block (a type byte, a length byte, the name, a NUL), found through an
// open-addressing table of offsets hashed on the folded name. Whether a name
// is a regular file comes from the listing's type where the file system gives one.
class directory_table {
public:
    // False (errno set) when the directory can't be read.
    bool load(const std::string& host_dir);
    // The real spelling of `name`, with its listed type (a DT_ value).
    bool lookup(std::string_view name, std::string_view& real, unsigned char& type) const;
    const std::string& dir() const { return dir_; }
    // Start loading what a look-up of `name` reads, so many look-ups wait on
    // memory together: first its slot, then (once the slot is near) its name.
    void prefetch_slot(std::string_view name) const;
    void prefetch_name(std::string_view name) const;

    template <typename F>
    void for_each_name(F f) const {
        for (std::size_t at = 0; at < block_.size();) {
            std::string_view n = name_at(static_cast<std::uint32_t>(at + 2));
            f(n);
            at += n.size() + 3;
        }
    }

private:
    // A name in the block: its length byte stands just before it.
    std::string_view name_at(std::uint32_t at) const {
        return std::string_view(block_.data() + at, static_cast<unsigned char>(block_[at - 1]));
    }
    void place(std::uint32_t at, std::string_view name);

    std::string dir_;
    std::string block_;
    std::vector<std::uint32_t> slots_;  // offset of a name in block_; 0 = empty
    bool loaded_ = false;
};

// The download directory: "find one file" for every files.bbs line, from one
// reading. A name is stat'ed only for its date, or when the listing can't tell
// whether it is a regular file (a link, or a file system without types).
class download_directory {
public:
    bool load(const std::string& host_dir);
    const directory_table& table() const { return table_; }
    // A regular, non-hidden file of that name; its date when `want_date`.
    bool find(std::string_view name, bool want_date, packed_date& date) const;

private:
    directory_table table_;
    io_fd dir_fd_;
};

// The listing directory of the area and the real spellings of its two files,
// from one reading: the download directory's own when the two are one, else
// one pass over the listing directory that keeps nothing but the two names
// (a large one is not read: the spellings of the two are tried instead).
struct listing_place {
    resolved_path dir;                    // the listing directory itself
    std::string files_bbs, filelist_bbs;  // real names; empty when there is none
    const directory_table* listed = nullptr;
    std::vector<std::string> hidden_names;  // names starting with "." the pass came across
};

listing_place find_listing_place(const std::string& listing_dir, const download_directory* dl,
                                 const resolved_path& dl_res);
// One listing file as a host path; one not there yet is "ok" only to create.
resolved_path listing_file(const listing_place& p, const std::string& real, const char* name, bool for_create);

// Opening a listing file without waiting on a FIFO: opened non-blocking, then
// anything but a regular file is refused.
enum class open_result { opened, missing, not_regular, failed };
open_result open_listing_file(const resolved_path& res, int flags, io_fd& fd, struct stat& st);
