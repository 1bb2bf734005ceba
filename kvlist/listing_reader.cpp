#include "kvlist/listing_reader.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/file_io.h"

namespace {

const char* const CUT_AT_SIZE = "at 256 characters";
const char* const CUT_AT_CONTROL = "at a control character";
const char* const CUT_LONG_LINE = "where its line passes 511 characters";

// Ctrl-Z reads as a space.
unsigned char line_char(char c) { return c == 0x1A ? ' ' : static_cast<unsigned char>(c); }

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::size_t skip_spaces(std::string_view t, std::size_t i) {
    while (i < t.size() && is_space(line_char(t[i]))) ++i;
    return i;
}

std::string_view without_line_end(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A file line's name: everything up to the first white space, upper-cased
// into `name`; why it is no file name of the listing, or null.
const char* take_name(std::string_view t, std::size_t& end, std::string& name) {
    std::size_t i = 0;
    bool wildcard = false, nul = false;
    name.clear();
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (static_cast<unsigned char>(c) <= ' ') {
            if (is_space(line_char(c))) break;
            nul |= c == 0;
        }
        wildcard |= c == '*' || c == '?';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (i < FILES_BBS_NAME_MAX + 1) name += c;
    }
    end = i;
    if (wildcard) return "refused, its file name holds a wildcard";
    if (nul) return "refused, its file name holds a NUL character";
    if (i > FILES_BBS_NAME_MAX) return "refused, its file name is longer than 12 characters";
    return nullptr;
}

// Adds description text: a TAB or Ctrl-Z is a space, a control character ends
// it, so does the description's size. Tells how text was lost, or null.
const char* add_text(std::string& d, std::string_view t) {
    const std::size_t room = FILES_BBS_DESCRIPTION_MAX - std::min(d.size(), FILES_BBS_DESCRIPTION_MAX);
    const std::size_t end = std::min(t.size(), room);
    std::size_t i = 0;
    bool spaces = false;
    for (;;) {
        i += find_byte_below(t.data() + i, end - i, 0x20);
        if (i == end || (t[i] != '\t' && t[i] != 0x1A)) break;
        spaces = true;
        ++i;
    }
    const std::size_t from = d.size();
    d.append(t.data(), i);
    if (spaces)
        for (std::size_t k = from; k < d.size(); ++k)
            if (d[k] == '\t' || d[k] == 0x1A) d[k] = ' ';
    if (i == t.size()) return nullptr;
    if (i < end) return CUT_AT_CONTROL;
    // Blanks beyond the size are no loss.
    return skip_spaces(t, i) == t.size() ? nullptr : CUT_AT_SIZE;
}

}  // namespace

std::string shown_line(std::string_view text) {
    constexpr std::size_t SHOWN = 60;
    std::string s;
    for (std::size_t i = 0; i < text.size() && i < SHOWN; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        s += c < 0x20 || c == 0x7F ? '.' : static_cast<char>(c);
    }
    if (text.size() > SHOWN) s += "...";
    return s;
}

listing_reader::listing_reader(int fd, listing_form form, std::vector<line_note>* notes)
    : lines_(fd, files_bbs_reader::options{.skip_byte_order_mark = form == listing_form::joined,
                                           .cut_long_lines = form == listing_form::joined}),
      form_(form),
      notes_(notes) {}

bool listing_reader::next(listed_file& f) {
    bool have = false;
    if (held_) {  // the file line that ended the entry before
        held_ = false;
        f.name.swap(held_name_);
        start_entry(f);
        have = true;
    }
    while (lines_.next(line_)) {
        if (!take_line(f, have)) continue;
        if (have) {
            held_ = true;  // it starts the next entry
            return true;
        }
        start_entry(f);
        have = true;
    }
    return have;
}

void listing_reader::note(const char* what, std::string_view text) {
    if (!notes_) return;
    char head[64];
    std::snprintf(head, sizeof head, "Notice: Line %lu ", lines_.line_number());
    notes_->push_back({lines_.line_number(), std::string(head) + what + ": \"" + shown_line(text) + "\".\n"});
}

void listing_reader::skip_comment(std::string_view text, const char* what) {
    ++comments_;
    joining_ = joining::none;
    note(what, text);
}

void listing_reader::refuse(std::string_view text, const char* why) {
    ++refused_;
    note(why, text);
}

// The file line in line_ starts an entry in `f`.
void listing_reader::start_entry(listed_file& f) {
    f.line = lines_.line_number();
    f.joined = 0;
    f.cut_line = 0;
    f.cut_why = nullptr;
    if (form_ == listing_form::single_line) {
        single_line_entry(f);
        return;
    }
    f.description.clear();
    mark_cut(f, add_text(f.description, text_.substr(skip_spaces(text_, name_end_))));
    joining_ = joining::entry;
}

void listing_reader::mark_cut(listed_file& f, const char* why) {
    if (!why && lines_.cut()) why = CUT_LONG_LINE;
    if (!why || f.cut_line) return;
    f.cut_line = lines_.line_number();
    f.cut_why = why;
}

// Takes the line just read: true when it is a file line (its name taken into
// `f` when no entry is under way, so that it can start one). Continuation
// lines go to the entry under way, `f`.
bool listing_reader::take_line(listed_file& f, bool have) {
    text_ = without_line_end(line_);
    if (skip_spaces(text_, 0) == text_.size()) {
        joining_ = joining::none;  // a blank line ends the entry above
        return false;
    }
    const char first = text_[0];
    if (form_ == listing_form::single_line) {
        if (is_space(line_char(first))) {
            skip_comment(text_, "skipped, an indented line");
            return false;
        }
    } else if (first == 0x1A) {
        skip_comment(text_, "skipped, it follows an end-of-file mark");
        return false;
    } else if (is_space(static_cast<unsigned char>(first)) || first == '|' || first == '+') {
        std::size_t i = skip_spaces(text_, 0);
        if (text_[i] == '|' || text_[i] == '+') i = skip_spaces(text_, i + 1);
        if (joining_ == joining::entry)
            join(f, text_.substr(i));
        else if (joining_ == joining::none)
            skip_comment(text_, "skipped, a continuation line with no file line above");
        return false;  // a refused line's continuation lines go with it
    }
    if (first == '-' || first == '*' || first == '?') {
        skip_comment(text_, "skipped as a comment");
        return false;
    }
    // The name goes where the entry will be made: into `f` when it is free.
    std::string& name = have ? held_name_ : f.name;
    if (const char* why = take_name(text_, name_end_, name)) {
        refuse(text_, why);
        joining_ = joining::swallow;
        return false;
    }
    return true;
}

// One space between the text so far and the line's, as much as fits.
void listing_reader::join(listed_file& f, std::string_view t) {
    ++f.joined;
    const char* why = nullptr;
    if (!t.empty()) {
        std::string& d = f.description;
        while (!d.empty() && d.back() == ' ') d.pop_back();
        if (!d.empty() && d.size() + 1 >= FILES_BBS_DESCRIPTION_MAX) why = CUT_AT_SIZE;
        if (!why && !d.empty()) d += ' ';
        if (!why) why = add_text(d, t);
    }
    mark_cut(f, why);
}

// The old reading of the line, as parse_files_bbs_line gives it.
void listing_reader::single_line_entry(listed_file& f) {
    parse_files_bbs_line(line_, f.name, f.description);
    // What the description left of the line was lost.
    const std::size_t end = skip_spaces(text_, name_end_) + f.description.size();
    if (end < text_.size()) {
        const bool full = f.description.size() == FILES_BBS_DESCRIPTION_MAX;
        if (!full || line_char(text_[end]) < 0x20)
            mark_cut(f, CUT_AT_CONTROL);
        else if (skip_spaces(text_, end) < text_.size())
            mark_cut(f, CUT_AT_SIZE);
    }
}

files_bbs_end read_files_bbs_end(int fd, off_t size) {
    files_bbs_end e;
    e.insert_at = size;
    if (size <= 0) return e;
    // The file's last bytes, read backwards a block at a time as far as needed.
    constexpr off_t BLOCK = 4096;
    std::string tail;
    off_t from = size;
    auto more = [&] {
        if (from == 0) return false;
        const off_t start = std::max<off_t>(0, from - BLOCK);
        std::string b(static_cast<std::size_t>(from - start), '\0');
        if (host_io().pread_full(fd, b.data(), b.size(), start) != static_cast<ssize_t>(b.size())) {
            e.read_failed = true;
            return false;
        }
        tail.insert(0, b);
        from = start;
        return true;
    };
    auto at = [&](off_t p) { return tail[static_cast<std::size_t>(p - from)]; };

    // The end-of-file mark: the first Ctrl-Z of the run of Ctrl-Z, CR and LF that ends the file.
    off_t p = size;
    for (;;) {
        while (p > from && (at(p - 1) == 0x1A || at(p - 1) == '\r' || at(p - 1) == '\n')) {
            --p;
            if (at(p) == 0x1A) e.insert_at = p;
        }
        if (p > from || !more()) break;
    }
    if (e.read_failed) return e;
    e.mark = tail.substr(static_cast<std::size_t>(e.insert_at - from));
    if (e.insert_at == 0) return e;

    // The line end the file uses: that of its last line before the new ones.
    p = e.insert_at;
    for (;;) {
        while (p > from && at(p - 1) != '\n' && at(p - 1) != '\r') --p;
        if (p > from || !more()) break;
    }
    if (e.read_failed) return e;
    e.needs_line_end = p != e.insert_at;
    if (p == from) return e;  // no line end at all: CR LF
    if (at(p - 1) == '\r') {
        e.line_end = "\r";
        return e;
    }
    if (p - 1 == from) more();  // is it the LF of a CR LF?
    e.line_end = p - 1 > from && at(p - 2) == '\r' ? "\r\n" : "\n";
    return e;
}
