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

void append_files_bbs_line(const file_entry& e, std::string& out) {
    out += e.text(file_entry::file_name);
    out += ' ';
    out += e.text(file_entry::description);
    out += "\r\n";
}

bool files_bbs_reader::next(std::string& line) {
    line.clear();
    for (;;) {
        if (pos_ == len_) {
            if (eof_ || error_) return !line.empty();
            ssize_t n = host_io().read(fd_, buf_, sizeof buf_);
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = true;
                return false;
            }
            if (n == 0) {
                eof_ = true;
                return !line.empty();
            }
            pos_ = 0;
            len_ = static_cast<std::size_t>(n);
        }
        while (pos_ < len_) {
            // A CR not followed by LF ends the line too, or a files.bbs written with
            // CR line ends would read as one line and lose every file after its first.
            if (after_cr_) {
                after_cr_ = false;
                if (buf_[pos_] != '\n') return true;
            }
            // Take the run up to the next line end, or as much as the line still holds.
            std::size_t end = std::min(len_, pos_ + (FILES_BBS_LINE_MAX - line.size()));
            std::size_t i = pos_;
            while (i < end && buf_[i] != '\n' && buf_[i] != '\r') ++i;
            bool at_end = i < end;
            if (at_end) ++i;
            line.append(buf_ + pos_, i - pos_);
            pos_ = i;
            if (line.size() == FILES_BBS_LINE_MAX) return true;
            if (at_end) {
                if (line.back() == '\n') return true;
                after_cr_ = true;
            }
        }
    }
}
