// filelist.bbs: one 384-byte record per listed file; and the files.bbs text form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bbsdata/bytes.h"
#include "bbsdata/file_area.h"

struct file_entry : record_bytes<384> {
    static constexpr text_field file_name{0, 16};
    static constexpr u16_field area_number{16};
    static constexpr text_field description{18, 257};
    static constexpr bytes_field reserved_1{275, 41};
    static constexpr text_field uploader{316, 41};
    static constexpr u16_field upload_date{357};    // packed_date
    static constexpr u16_field download_date{359};  // packed_date
    static constexpr u16_field download_count{361};
    static constexpr u16_field view_priv{363};
    static constexpr u16_field view_flags{365};
    static constexpr bytes_field reserved_2{367, 17};
};
static_assert(layout_is_contiguous({file_entry::file_name, file_entry::area_number, file_entry::description,
                                    file_entry::reserved_1, file_entry::uploader, file_entry::upload_date,
                                    file_entry::download_date, file_entry::download_count, file_entry::view_priv,
                                    file_entry::view_flags, file_entry::reserved_2},
                                   384));
static_assert(sizeof(file_entry) == 384 && file_entry::record_size == 384);

// A new entry of an area: zero-filled, then the area's number, privilege and flags.
file_entry new_file_entry(const file_area& area);

// Longest file name files.bbs lines may give, and longest description taken.
constexpr std::size_t FILES_BBS_NAME_MAX = 12;
constexpr std::size_t FILES_BBS_DESCRIPTION_MAX = 256;
// Lines of files.bbs are read in pieces of at most this many characters.
constexpr std::size_t FILES_BBS_LINE_MAX = 511;

// One files.bbs line (with or without its CR LF): true when it is a file line,
// with `name` upper-cased and `description` cut at the first control character
// and to 256 characters. False for lines starting with white space, '-', '*' or
// '?', names holding '*' or '?', names longer than 12 characters. A Ctrl-Z
// reads as a space. Whether the file exists is the caller's question.
bool parse_files_bbs_line(std::string_view line, std::string& name, std::string& description);

// The line written for an entry: "%s %s\r\n" from file_name and description.
std::string files_bbs_line(const file_entry& e);
// The same line added to the end of `out` (no allocation of its own), ended
// by `line_end`.
void append_files_bbs_line(const file_entry& e, std::string& out, std::string_view line_end = "\r\n");

// Where the first byte below `limit` (at most 0x80) lies in p[0, n), or n:
// eight bytes a step, as text runs long between control characters.
inline std::size_t find_byte_below(const char* p, std::size_t n, unsigned char limit) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if ((w - ones * limit) & ~w & highs) break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) >= limit) ++i;
    return i;
}

// Reads files.bbs lines from a descriptor the way a 512-byte line buffer does:
// a line is everything through the next LF (or a CR not followed by LF), or 511
// characters when it is longer (the rest then reads as the next line). Buffered;
// I/O through host_io().
class files_bbs_reader {
public:
    struct options {
        bool skip_byte_order_mark = false;  // a UTF-8 one at the start of the file
        bool cut_long_lines = false;        // the rest of a longer line is skipped, not a line of its own
    };
    explicit files_bbs_reader(int fd) : fd_(fd) {}
    files_bbs_reader(int fd, options o) : fd_(fd), options_(o) {}
    // False at end of file or on a read error (error() tells which).
    bool next(std::string& line);
    bool error() const { return error_; }
    // The number of the line the last one read belongs to, from 1.
    unsigned long line_number() const { return line_number_; }
    // Whether characters of the last line read were skipped (cut_long_lines).
    bool cut() const { return cut_; }

private:
    bool fill();
    bool skip_rest_of_line();
    bool numbered(const std::string& line);

    int fd_;
    options options_;
    bool error_ = false;
    bool eof_ = false;
    bool started_ = false;
    bool after_cr_ = false;  // the last character taken was a CR
    bool at_line_start_ = true;
    bool cut_ = false;
    unsigned long line_number_ = 0;
    char buf_[65536];
    std::size_t pos_ = 0, len_ = 0;
};
