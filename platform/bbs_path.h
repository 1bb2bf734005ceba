// BBS paths on the host: stored paths such as E:\FILES\ABC.ZIP stay as the
// BBS wrote them and are mapped to host paths here (drive variables, either
// separator, case-insensitive names), with a cache of directory listings kept
// true across the programs' own creates, renames and deletes; and finding
// files by name or DOS pattern.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// BBS path resolution.

enum class resolve_status {
    ok,
    not_found,       // a component does not exist
    unmapped_drive,  // X: given and KORVANE_DRIVE_X is not set
    error,           // a directory could not be read (errno kept in `err`)
};

struct resolved_path {
    resolve_status status = resolve_status::not_found;
    std::string host;  // host path (for ok, and for a file about to be created)
    char drive = 0;    // the drive letter, upper case, when the path had one
    int err = 0;
    bool ok() const { return status == resolve_status::ok; }
};

// Resolves a stored path to an existing host file or directory.
resolved_path resolve_existing(std::string_view stored);
// Resolves for creation: every directory must exist; the last component reuses
// an existing case-insensitive match, else keeps the spelling given.
resolved_path resolve_for_create(std::string_view stored);
// Resolves a stored directory, making each directory of it that is missing
// (with the spelling given, as `mkdir -p`); a component that exists and is not
// a directory is an error (ENOTDIR), never replaced.
resolved_path make_directories(std::string_view stored);

// The line the command-line programs print before their own error when a
// path's drive is not mapped: "Notice: drive E: is not mapped; set KORVANE_DRIVE_E ..."
// (one whole line, ending in a line feed; the letter may be given in either case).
std::string unmapped_drive_notice(char drive);

// The line the command-line programs print beside their own error when the
// data file at `stored` cannot be opened (`res` from opening it): the
// unmapped-drive notice, else "Notice: looked for "NAME" in DIR (reason).",
// DIR the host directory it was looked for in, so a wrong KORVANE shows.
std::string missing_file_notice(std::string_view stored, const resolved_path& res);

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
    std::string name;        // the real name on the host
    std::uint16_t date = 0;  // last write date as a packed_date, local time, clamped to 1980..2107
    std::uint16_t time = 0;  // packed_time of the last write
    std::uint64_t size = 0;
};

// "Find one file": a regular, non-hidden file named `name` (case-insensitive)
// in the stored directory `dir`. Uses the directory cache. false with errno
// ENOENT when there is no such file, another errno when it could not be told
// (the directory or the file could not be read).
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
// Tells the cache that a file now exists at `host_path` (made by the file
// layer without going through a stored path).
void dir_cache_note_added(const std::string& host_path);
