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

// The file name token: everything up to the first white space.
std::string_view name_token(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && !is_space(line_char(t[i]))) ++i;
    return t.substr(0, i);
}

// Why a file line's name is no file name of the listing, or null.
const char* name_refusal(std::string_view token) {
    if (token.find_first_of("*?") != std::string_view::npos) return "refused, its file name holds a wildcard";
    if (token.find('\0') != std::string_view::npos) return "refused, its file name holds a NUL character";
    if (token.size() > FILES_BBS_NAME_MAX) return "refused, its file name is longer than 12 characters";
    return nullptr;
}

void upper_name(std::string_view token, std::string& name) {
    name.assign(token.data(), token.size());
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// Adds description text: a TAB or Ctrl-Z is a space, a control character ends
// it, so does the description's size. Tells how text was lost, or null.
const char* add_text(std::string& d, std::string_view t) {
    const std::size_t room = FILES_BBS_DESCRIPTION_MAX - std::min(d.size(), FILES_BBS_DESCRIPTION_MAX);
    const std::size_t end = std::min(t.size(), room);
    std::size_t i = 0;
    while (i < end && (static_cast<unsigned char>(t[i]) >= 0x20 || t[i] == '\t' || t[i] == 0x1A)) ++i;
    const std::size_t from = d.size();
    d.append(t.data(), i);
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
    while (lines_.next(line_))
        if (take_line(f)) return true;
    if (!have_pending_) return false;
    std::swap(f, pending_);
    have_pending_ = false;
    return true;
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

// A file line starts the next entry: the one before it is complete (true,
// handed over in `f`) when there was one.
bool listing_reader::start_entry(std::string_view token, listed_file& f) {
    const bool ready = have_pending_;
    if (ready) std::swap(f, pending_);
    upper_name(token, pending_.name);
    pending_.description.clear();
    pending_.line = lines_.line_number();
    pending_.joined = 0;
    pending_.cut_line = 0;
    pending_.cut_why = nullptr;
    have_pending_ = true;
    return ready;
}

void listing_reader::mark_cut(const char* why) {
    if (!why && lines_.cut()) why = CUT_LONG_LINE;
    if (!why || pending_.cut_line) return;
    pending_.cut_line = lines_.line_number();
    pending_.cut_why = why;
}

bool listing_reader::take_line(listed_file& f) {
    const std::string_view text = without_line_end(line_);
    if (skip_spaces(text, 0) == text.size()) {
        joining_ = joining::none;  // a blank line ends the entry above
        return false;
    }
    if (form_ == listing_form::single_line) return take_single_line(text, f);

    const char first = text[0];
    if (first == 0x1A) {
        skip_comment(text, "skipped, it follows an end-of-file mark");
        return false;
    }
    if (is_space(static_cast<unsigned char>(first)) || first == '|' || first == '+') {
        std::size_t i = skip_spaces(text, 0);
        if (text[i] == '|' || text[i] == '+') i = skip_spaces(text, i + 1);
        if (joining_ == joining::entry)
            join(text.substr(i));
        else if (joining_ == joining::none)
            skip_comment(text, "skipped, a continuation line with no file line above");
        return false;  // a refused line's continuation lines go with it
    }
    if (first == '-' || first == '*' || first == '?') {
        skip_comment(text, "skipped as a comment");
        return false;
    }
    const std::string_view token = name_token(text);
    if (const char* why = name_refusal(token)) {
        refuse(text, why);
        joining_ = joining::swallow;
        return false;
    }
    const bool ready = start_entry(token, f);
    mark_cut(add_text(pending_.description, text.substr(skip_spaces(text, token.size()))));
    joining_ = joining::entry;
    return ready;
}

// One space between the text so far and the line's, as much as fits.
void listing_reader::join(std::string_view t) {
    ++pending_.joined;
    const char* why = nullptr;
    if (!t.empty()) {
        std::string& d = pending_.description;
        while (!d.empty() && d.back() == ' ') d.pop_back();
        if (!d.empty() && d.size() + 1 >= FILES_BBS_DESCRIPTION_MAX) why = CUT_AT_SIZE;
        if (!why && !d.empty()) d += ' ';
        if (!why) why = add_text(d, t);
    }
    mark_cut(why);
}

// The old reading, line by line, as parse_files_bbs_line gives it.
bool listing_reader::take_single_line(std::string_view text, listed_file& f) {
    const unsigned char first = line_char(text[0]);
    if (is_space(first)) {
        skip_comment(text, "skipped, an indented line");
        return false;
    }
    if (first == '-' || first == '*' || first == '?') {
        skip_comment(text, "skipped as a comment");
        return false;
    }
    const std::string_view token = name_token(text);
    if (const char* why = name_refusal(token)) {
        refuse(text, why);
        return false;
    }
    const bool ready = start_entry(token, f);
    parse_files_bbs_line(line_, pending_.name, pending_.description);
    // What the description left of the line was lost.
    const std::size_t end = skip_spaces(text, token.size()) + pending_.description.size();
    if (end < text.size()) {
        const bool full = pending_.description.size() == FILES_BBS_DESCRIPTION_MAX;
        if (!full || line_char(text[end]) < 0x20)
            mark_cut(CUT_AT_CONTROL);
        else if (skip_spaces(text, end) < text.size())
            mark_cut(CUT_AT_SIZE);
    }
    return ready;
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
