// Whole-file replacement: the one way every whole-file write of the programs
// stores a file (data files at exit, menus, a listing after a delete, a packed
// .ad file, kvlist2's listing). It keeps the file the BBS sees: its owner,
// group, mode, links and place.
//
//   replace_result r = replace_file(host_path, bytes);
//   if (!r.ok()) show(r.error);          // path, step, errno; the file is whole
//
// The steps, in order:
//  1. Find the target: a symbolic link is followed to the file it names (the
//     link itself stays a link); an existing target that is not a regular file
//     is refused ("not a regular file").
//  2. Remove temporary files beside it left by processes that no longer run
//     (".NAME.kvnew-PID-N").
//  3. Rename path, taken only when it keeps the file's identity: the target is
//     missing, or is a regular file with one link, and a new file created beside
//     it lands on the same file system with the same owner, group and mode
//     (checked with fstat, not assumed). The new contents are written to that
//     file, flushed, renamed over the target and the directory flushed. The
//     new file has no name until it is whole where the file system allows
//     (else a temporary one from the start). A failure before the rename
//     removes the new file: the target is untouched. A kill at any moment
//     leaves the old file or the new one.
//  4. In-place path, otherwise (a second hard link, an owner or group the new
//     file could not get, a directory that refuses a new file, another file
//     system): the old contents (after any first bytes the new ones keep as
//     they are) are read into memory, then through the file's
//     own descriptor the new contents are written, the file cut to their
//     length and flushed. A failure part-way writes the old contents back the
//     same way before reporting, so the file is old or new; only a kill during
//     the rewrite can leave a mix.
//
// Either way the error names the file (the link's target), the step and errno.
// A descriptor another part of the program holds on the old file sees the new
// contents after an in-place rewrite, and the old unlinked file after a rename:
// ask for `want_fd` to get a read/write descriptor on the file as now named.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_error.h"
#include "platform/file_io.h"

enum class replace_way {
    renamed,    // a new file renamed over the old one
    rewritten,  // the old file rewritten in place
};

struct replace_result {
    file_error error;  // set when the file was not replaced
    replace_way way = replace_way::renamed;
    io_fd fd;  // with want_fd, on success: read/write, on the file as now named
    // The name shows the new contents (`error` may still tell that the
    // directory entry could not be flushed: not yet surely on disk).
    bool replaced = false;
    bool ok() const { return !error; }
};

replace_result replace_file(const std::string& host_path, std::string_view contents, bool want_fd = false);

// Removes from `dir` the temporary files (".NAME.kvnew-PID-N") of every
// target whose process no longer runs: after an interrupted commit, whose new
// files may have had their names before its record named them.
void remove_dead_leftovers(const std::string& dir);

// Where bytes made while the file is written go, block by block.
class content_sink {
public:
    // False (errno set) when they could not be written: the producer stops.
    virtual bool put(std::string_view bytes) = 0;
    // `length` bytes at `offset` of an open file, which may be the target
    // itself (its old bytes, as before the replacement began).
    virtual bool copy(int from_fd, off_t offset, std::size_t length) = 0;

protected:
    ~content_sink() = default;
};
// Makes part of the new contents while they are written, so they need not be
// in memory at once; false (errno set) makes the replacement fail, the file
// whole. It must not read the target itself (in place that is being
// rewritten): its old bytes are taken with the sink's copy.
using content_producer = std::function<bool(content_sink&)>;

// The new contents in pieces, in order: bytes in memory, `length` bytes at
// `offset` of an open file (which may be the target itself: its bytes are
// read before they are overwritten), or a producer's bytes. The rename path
// copies ranges through a small buffer, so a large file made mostly of its
// own old bytes (a record deleted, records added) is not held in memory. In
// place, a first piece that is the target's own first bytes is left where it
// is: only the bytes after it are kept in memory to put back, so adding to
// the end of a large file costs no more than the bytes added.
struct content_piece {
    std::string_view bytes;
    int from_fd = -1;
    off_t offset = 0;
    std::size_t length = 0;
    const content_producer* produce = nullptr;
};

struct replace_options {
    bool want_fd = false;
    // Names already read from the target's directory `listed_dir` (all of
    // them, or at least every one starting with "."): leftover temporary
    // files are looked for among them, so a large directory is not read again.
    // Not used when the target is elsewhere (a link followed).
    const std::string* listed_dir = nullptr;
    std::span<const std::string> listed_names;
    // A file not there yet gets these permission bits (0: new_file_bits())
    // and its directory's group (platform/new_files.h).
    mode_t new_bits = 0;
};

replace_result replace_file(const std::string& host_path, std::span<const content_piece> contents,
                            const replace_options& options);
replace_result replace_file(const std::string& host_path, std::span<const content_piece> contents,
                            bool want_fd = false);

// The rename path in two halves, for a commit of several files at once: the
// new file made whole and flushed beside the target under a temporary name,
// with the target's owner, group and mode; renamed over it later by
// complete_replacement. `ready` false without an error: a rename would change
// the file's identity (write it in place instead).
struct prepared_replacement {
    std::string target;  // the file itself (a link followed)
    std::string temp;    // the new file's name
    bool existed = false;
    bool ready = false;
    file_error error;
};
prepared_replacement prepare_replacement(const std::string& host_path, std::span<const content_piece> contents,
                                         mode_t new_bits = 0);
// Renames the prepared file over the target and flushes the directory.
file_error complete_replacement(const std::string& temp, const std::string& target);

// Writes the pieces in order to a file open for writing, from its current
// offset (counted as `at`); the number of bytes written, or -1 with errno and
// `step` set.
long long write_content(int fd, off_t at, std::span<const content_piece> contents, const char*& step);
