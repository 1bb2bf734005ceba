// Reading an area's files.bbs as sysops write it: one entry per file line,
// with the continuation lines below it (indented, or starting with '|' or '+')
// joined to its description; or, single-line, exactly one line per entry as
// the old compiler read it. Also what -f needs to know of the file's end.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/file_entry.h"

enum class listing_form {
    joined,       // continuation lines joined; BOM skipped, TAB a space, the rest of a long line skipped
    single_line,  // every line on its own, cut at its first control character
};

// What a reading found, for the run's summary.
struct listing_counts {
    unsigned long added = 0;      // entries written
    unsigned long joined = 0;     // continuation lines joined to the entries written
    unsigned long comments = 0;   // lines skipped as comments
    unsigned long not_found = 0;  // listed files that are not in the download directory
    unsigned long refused = 0;    // file names too long, with wildcards or a NUL
    unsigned long cut = 0;        // descriptions of the entries written that lost text
};

// A line worth telling about (-v), with its number in the file.
struct line_note {
    unsigned long line;
    std::string text;
};

// One file line with what was joined to it.
struct listed_file {
    std::string name;  // upper case
    std::string description;
    unsigned long line = 0;
    unsigned long joined = 0;       // continuation lines taken
    unsigned long cut_line = 0;     // the line where text was first lost; 0: none
    const char* cut_why = nullptr;  // how
};

class listing_reader {
public:
    // Notes of skipped lines go to `notes` when it is given.
    listing_reader(int fd, listing_form form, std::vector<line_note>* notes);
    // The next file line with its continuation lines; false at the end or on
    // a read error (error() tells which).
    bool next(listed_file& f);
    bool error() const { return lines_.error(); }
    // Comments and refused lines read so far.
    unsigned long comments() const { return comments_; }
    unsigned long refused() const { return refused_; }

private:
    enum class joining { none, entry, swallow };
    bool take_line(listed_file& f, bool have);
    void start_entry(listed_file& f);
    void single_line_entry(listed_file& f);
    void join(listed_file& f, std::string_view text);
    void mark_cut(listed_file& f, const char* why);
    void note(const char* what, std::string_view text);
    void skip_comment(std::string_view text, const char* what);
    void refuse(std::string_view text, const char* why);

    files_bbs_reader lines_;
    listing_form form_;
    std::vector<line_note>* notes_;
    std::string line_;
    std::string_view text_;  // line_ without its line end
    std::size_t name_end_ = 0;
    // A file line read while an entry was under way: it starts the next one.
    bool held_ = false;
    std::string held_name_;
    joining joining_ = joining::none;
    unsigned long comments_ = 0, refused_ = 0;
};

// A line of a listing for a message: control characters shown as '.', long ones shortened.
std::string shown_line(std::string_view text);

// How an existing files.bbs ends, so that -f adds lines the way it is written:
// before the end-of-file mark (Ctrl-Z) that may close it, in its line end.
struct files_bbs_end {
    off_t insert_at = 0;                 // where the new lines go
    std::string mark;                    // what follows them: the end-of-file mark and what came after it
    std::string_view line_end = "\r\n";  // one of "\r\n", "\n", "\r"
    bool needs_line_end = false;         // the last line before insert_at has none
    bool read_failed = false;
};
files_bbs_end read_files_bbs_end(int fd, off_t size);
