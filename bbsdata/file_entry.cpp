#include "bbsdata/file_entry.h"

#include <algorithm>
#include <cerrno>

#include "platform/file_io.h"

file_entry new_file_entry(const file_area& area) {
    file_entry e;
    e.set(file_entry::area_number, area.get(file_area::area_number));
    e.set(file_entry::view_priv, area.get(file_area::access_priv));
    e.set(file_entry::view_flags, area.get(file_area::access_flags));
    return e;
}

namespace {

// Ctrl-Z reads as a space.
unsigned char line_char(char c) { return c == 0x1A ? ' ' : static_cast<unsigned char>(c); }

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

bool parse_files_bbs_line(std::string_view line, std::string& name, std::string& description) {
    name.clear();
    description.clear();
    if (line.empty()) return false;
    unsigned char first = line_char(line[0]);
    if (is_space(first) || first == '-' || first == '*' || first == '?') return false;

    std::size_t i = 0;
    while (i < line.size() && !is_space(line_char(line[i]))) {
        unsigned char c = line_char(line[i]);
        // A NUL inside the name would cut the stored name short: not a file line.
        if (c == '*' || c == '?' || c == 0 || i == FILES_BBS_NAME_MAX) {
            name.clear();
            return false;
        }
        name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        ++i;
    }
    while (i < line.size() && is_space(line_char(line[i]))) ++i;
    // The description runs to the first control character (a Ctrl-Z reads as a space).
    const std::size_t from = i, end = std::min(line.size(), from + FILES_BBS_DESCRIPTION_MAX);
    while (i < end && (static_cast<unsigned char>(line[i]) >= 0x20 || line[i] == 0x1A)) ++i;
    description.assign(line.data() + from, i - from);
    std::replace(description.begin(), description.end(), '\x1A', ' ');
    return true;
}

std::string files_bbs_line(const file_entry& e) {
    std::string line;
    append_files_bbs_line(e, line);
    return line;
}

void append_files_bbs_line(const file_entry& e, std::string& out, std::string_view line_end) {
    out += e.text(file_entry::file_name);
    out += ' ';
    out += e.text(file_entry::description);
    out += line_end;
}

// Reads the next block; false at end of file or on a read error.
bool files_bbs_reader::fill() {
    for (;;) {
        if (eof_ || error_) return false;
        ssize_t n = host_io().read(fd_, buf_, sizeof buf_);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = true;
            return false;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
        if (!started_) {
            started_ = true;
            if (options_.skip_byte_order_mark && len_ >= 3 && std::string_view(buf_, 3) == "\xEF\xBB\xBF") pos_ = 3;
            if (pos_ == len_) continue;
        }
        return true;
    }
}

// Skips what is left of a line after its first 511 characters, through its
// line end; true when anything but the line end was skipped.
bool files_bbs_reader::skip_rest_of_line() {
    bool skipped = false;
    for (;;) {
        if (pos_ == len_ && !fill()) return skipped;
        if (after_cr_) {
            after_cr_ = false;
            if (buf_[pos_] == '\n') ++pos_;
            return skipped;
        }
        const char c = buf_[pos_++];
        if (c == '\n') return skipped;
        if (c == '\r')
            after_cr_ = true;
        else
            skipped = true;
    }
}

bool files_bbs_reader::next(std::string& line) {
    line.clear();
    cut_ = false;
    for (;;) {
        if (pos_ == len_ && !fill()) return !line.empty() && numbered(line);
        while (pos_ < len_) {
            // A CR not followed by LF ends the line too, or a files.bbs written with
            // CR line ends would read as one line and lose every file after its first.
            if (after_cr_) {
                after_cr_ = false;
                if (buf_[pos_] != '\n') return numbered(line);
            }
            // Take the run up to the next line end, or as much as the line still holds.
            std::size_t end = std::min(len_, pos_ + (FILES_BBS_LINE_MAX - line.size()));
            std::size_t i = pos_;
            for (;;) {
                i += find_byte_below(buf_ + i, end - i, '\r' + 1);
                if (i == end || buf_[i] == '\n' || buf_[i] == '\r') break;
                ++i;
            }
            bool at_end = i < end;
            if (at_end) ++i;
            line.append(buf_ + pos_, i - pos_);
            pos_ = i;
            if (line.size() == FILES_BBS_LINE_MAX) {
                if (options_.cut_long_lines && line.back() != '\n') {
                    // A CR as the last character taken may still have its LF to come.
                    if (line.back() == '\r') after_cr_ = true;
                    cut_ = skip_rest_of_line();
                }
                return numbered(line);
            }
            if (at_end) {
                if (line.back() == '\n') return numbered(line);
                after_cr_ = true;
            }
        }
    }
}

// Counts the line just read: a piece that did not end its line is part of the next one's.
bool files_bbs_reader::numbered(const std::string& line) {
    if (at_line_start_) ++line_number_;
    at_line_start_ = options_.cut_long_lines || line.back() == '\n' || line.back() == '\r';
    return true;
}
