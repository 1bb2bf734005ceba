/*
 * Turns help source text into the bytes of a help file in two stages. First the whole source is
 * parsed into topics in memory, with the link markup taken out of the text and kept as positions.
 * Then the topics are laid out as a header, a table of fixed-size topic records and, for each
 * topic, its links followed by its lines. Link targets are checked only after the last line, so a
 * link may point to a later topic. The first error ends the run with a message naming the source
 * and line, and the caller's output is left as it was.
 */
#include "help/help_source.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tui/help_file.h"

namespace {

namespace hf = help_file;

struct source_link {
    std::string target;
    // Both count characters as shown, not as typed: "See {intro|the intro}" gives column 4 and
    // length 9.
    std::size_t column, length;
    std::size_t line;         // within the topic
    std::size_t source_line;  // for messages
};

// lines and line_numbers run in parallel and must be pushed and popped together. A topic with no
// @title keeps an empty title.
struct source_topic {
    std::string name, title;
    std::size_t source_line = 0;
    bool has_title = false;
    std::vector<std::string> lines;
    std::vector<std::size_t> line_numbers;  // source line of each text line
    std::vector<source_link> links;
};

// name and error refer to the caller's strings, so an instance must not outlive the call that made
// it.
struct compiler {
    const std::string& name;
    std::string& error;
    std::vector<source_topic> topics;

    // Returns false so that a check can report and leave in one statement.
    bool fail(std::size_t line, const std::string& what) {
        error = name + ":" + std::to_string(line) + ": " + what;
        return false;
    }

    bool printable(const std::string& s, std::size_t line) {
        // The unsigned type matters: bytes from 0x80 up would be negative as plain char on many
        // platforms and print as a wrong hex value.
        for (unsigned char c : s) {
            if (c == '\t') return fail(line, "a tab character; indent with spaces");
            if (c < 0x20 || c > 0x7E) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", c);
                return fail(line, std::string("character ") + hex + " cannot be shown; use plain ASCII text");
            }
        }
        return true;
    }

    // Ignores case, so "Intro" and "INTRO" clash as topic names and match as link targets. Returns
    // -1 when there is no such topic.
    int find(const std::string& n) const {
        for (std::size_t i = 0; i < topics.size(); ++i)
            if (strcasecmp(topics[i].name.c_str(), n.c_str()) == 0) return static_cast<int>(i);
        return -1;
    }

    bool directive(const std::string& line, std::size_t no) {
        std::size_t sp = line.find(' ');
        // With no space in the line, sp is npos and the whole line becomes the word.
        std::string word = line.substr(0, sp);
        std::string arg = sp == std::string::npos ? "" : line.substr(sp + 1);
        while (!arg.empty() && arg.front() == ' ') arg.erase(0, 1);
        while (!arg.empty() && arg.back() == ' ') arg.pop_back();
        if (!printable(arg, no)) return false;
        if (word == "@topic") {
            // The previous topic is closed before the new one is pushed, because finish_topic()
            // works on the last topic in the list.
            if (!topics.empty() && !finish_topic()) return false;
            if (arg.empty()) return fail(no, "@topic needs a topic name");
            if (arg.size() > hf::max_name)
                return fail(no, "topic name is " + std::to_string(arg.size()) + " characters long; at most " +
                                    std::to_string(hf::max_name) + " are allowed");
            int other = find(arg);
            if (other >= 0)
                return fail(no, "topic \"" + arg + "\" is already defined on line " +
                                    std::to_string(topics[other].source_line));
            source_topic t;
            t.name = arg;
            t.source_line = no;
            topics.push_back(t);
            return true;
        }
        if (word == "@title") {
            if (topics.empty()) return fail(no, "@title before the first @topic");
            source_topic& t = topics.back();
            // The flag, not the text, is tested, so an empty @title counts as the topic's title
            // too.
            if (t.has_title) return fail(no, "the topic \"" + t.name + "\" already has a title");
            if (arg.size() > hf::max_title_shown)
                return fail(no, "title is " + std::to_string(arg.size()) + " characters long; at most " +
                                    std::to_string(hf::max_title_shown) + " are shown");
            t.title = arg;
            t.has_title = true;
            return true;
        }
        return fail(no, "unknown directive \"" + word + "\" (write @@ for a text line that starts with @)");
    }

    bool text_line(const std::string& raw, std::size_t no) {
        if (topics.empty()) return fail(no, "text before the first @topic");
        if (!printable(raw, no)) return false;
        source_topic& t = topics.back();
        std::string shown;
        std::vector<source_link> found;
        // The loop has no step of its own: each branch moves i on, by one character, by two for
        // "{{", or past the closing brace.
        for (std::size_t i = 0; i < raw.size();) {
            if (raw[i] != '{') {
                shown.push_back(raw[i++]);
                continue;
            }
            // Must be tested before looking for a link; "{{" shows a single brace.
            if (i + 1 < raw.size() && raw[i + 1] == '{') {
                shown.push_back('{');
                i += 2;
                continue;
            }
            std::size_t close = raw.find('}', i + 1);
            if (close == std::string::npos)
                return fail(no, "link not closed on its line (a link is \"{target|text}\")");
            std::string body = raw.substr(i + 1, close - i - 1);
            // The first bar splits target from text. "{intro}" uses intro for both, and "{a|b|c}"
            // leads to a and shows "b|c".
            std::size_t bar = body.find('|');
            std::string target = bar == std::string::npos ? body : body.substr(0, bar);
            std::string text = bar == std::string::npos ? body : body.substr(bar + 1);
            if (target.empty()) return fail(no, "link without a target topic");
            if (text.empty()) return fail(no, "link without text to show");
            if (text.find('{') != std::string::npos) return fail(no, "a link inside a link");
            if (target.size() > hf::max_name)
                return fail(no, "link target \"" + target + "\" is longer than a topic name can be");
            // Recorded before the text is appended, so shown.size() is the column where the link
            // starts. t.lines.size() is the index this line will get when it is pushed below.
            found.push_back({target, shown.size(), text.size(), t.lines.size(), no});
            shown += text;
            i = close + 1;
        }
        std::size_t keep = 0;  // trailing blanks go, but never the end of a link
        // A link text may end in a blank; cutting it would leave the stored length running past
        // the end of the line.
        for (const auto& l : found) keep = std::max(keep, l.column + l.length);
        while (shown.size() > keep && shown.back() == ' ') shown.pop_back();
        // The limit is on the text as shown, so long targets and braces do not count.
        if (shown.size() > hf::shown_columns)
            return fail(no, "line is " + std::to_string(shown.size()) + " characters long; at most " +
                                std::to_string(hf::shown_columns) + " are shown");
        // Line and links are stored only now, when all the checks have passed.
        t.lines.push_back(shown);
        t.line_numbers.push_back(no);
        for (auto& l : found) t.links.push_back(l);
        return true;
    }

    // Drops trailing blank lines, then checks the topic fits the text area.
    bool finish_topic() {
        source_topic& t = topics.back();
        // A line with a link is never empty, since empty link text is refused, so no link loses
        // its line here.
        while (!t.lines.empty() && t.lines.back().empty()) {
            t.lines.pop_back();
            t.line_numbers.pop_back();
        }
        // The error points at the first line that does not fit, not at the start of the topic.
        if (t.lines.size() > hf::max_lines)
            return fail(t.line_numbers[hf::max_lines], "topic \"" + t.name + "\" has " +
                                                           std::to_string(t.lines.size()) + " lines; at most " +
                                                           std::to_string(hf::max_lines) + " fit");
        return true;
    }

    bool parse(const std::string& source) {
        std::size_t no = 0;
        for (std::size_t at = 0; at < source.size();) {
            std::size_t end = source.find('\n', at);
            // A last line without a newline is still taken; at then passes the end and the loop
            // stops.
            if (end == std::string::npos) end = source.size();
            std::string line = source.substr(at, end - at);
            at = end + 1;
            ++no;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Comments are skipped after counting, so line numbers in messages stay right.
            if (!line.empty() && line[0] == '#') continue;
            // Has to come before the test for a single @. One of the two is dropped, so "@@home"
            // shows as "@home".
            if (line.rfind("@@", 0) == 0) {
                if (!text_line(line.substr(1), no)) return false;
            } else if (!line.empty() && line[0] == '@') {
                if (!directive(line, no)) return false;
            } else if (topics.empty() && line.find_first_not_of(' ') == std::string::npos) {
                continue;  // blank lines before the first topic
            } else if (!text_line(line, no)) {
                return false;
            }
        }
        if (topics.empty()) return fail(no, "no @topic in the source");
        // The last topic has no @topic after it to close it.
        if (!finish_topic()) return false;
        // The topic count is stored in 16 bits.
        if (topics.size() > 0xFFFF) return fail(no, "too many topics");
        // This check also ensures that find() cannot return -1 when help_compile() uses it as an
        // index.
        for (const auto& t : topics)
            for (const auto& l : t.links)
                if (find(l.target) < 0) return fail(l.source_line, "link to \"" + l.target + "\", which is no topic");
        return true;
    }
};

// Low byte first: 0x1234 is stored as 34 12. Higher bits are dropped, and v must already reach
// past at + 1.
void put16(std::vector<std::uint8_t>& v, std::size_t at, std::size_t x) {
    v[at] = static_cast<std::uint8_t>(x & 0xFF);
    v[at + 1] = static_cast<std::uint8_t>((x >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& v, std::size_t at, std::size_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<std::uint8_t>((x >> (8 * i)) & 0xFF);
}
// Writes no terminator. The buffer is filled with zeros beforehand, so the rest of a fixed field
// stays zero.
void put_text(std::vector<std::uint8_t>& v, std::size_t at, const std::string& s) {
    std::memcpy(v.data() + at, s.data(), s.size());
}

}  // namespace

bool help_compile(const std::string& source, const std::string& source_name, std::vector<std::uint8_t>& out,
                  std::string& error) {
    compiler c{source_name, error, {}};
    if (!c.parse(source)) return false;

    const std::size_t count = c.topics.size();
    // Header and topic table are reserved at once, so that the bodies can be appended behind them
    // and the table filled in as their offsets become known.
    std::vector<std::uint8_t> f(hf::header_size + count * hf::topic_size, 0);
    put_text(f, 0, hf::magic);
    put16(f, hf::count_offset, count);
    for (std::size_t i = 0; i < count; ++i) {
        const source_topic& t = c.topics[i];
        std::size_t rec = hf::header_size + i * hf::topic_size;
        put_text(f, rec + hf::topic_name, t.name);
        put_text(f, rec + hf::topic_title, t.title);
        // The body starts at the current end of the buffer, so this must be read before the links
        // and lines are added.
        put32(f, rec + hf::topic_body, f.size());
        put16(f, rec + hf::topic_lines, t.lines.size());
        put16(f, rec + hf::topic_links, t.links.size());
        for (const auto& l : t.links) {
            std::size_t at = f.size();
            // Growing may move the storage, which is why positions are kept as offsets and not
            // pointers.
            f.resize(at + hf::link_size, 0);
            // The link names the topic as the target is spelled there.
            put_text(f, at + hf::link_target, c.topics[c.find(l.target)].name);
            put16(f, at + hf::link_column, l.column);
            put16(f, at + hf::link_line, l.line);
            put16(f, at + hf::link_length, l.length);
        }
        for (const auto& line : t.lines) {
            std::size_t at = f.size();
            // A line is a 16-bit length and then its text: "Hi" becomes 02 00 48 69.
            f.resize(at + 2 + line.size(), 0);
            put16(f, at, line.size());
            put_text(f, at + 2, line);
        }
    }
    if (f.size() > 0xFFFFFFFFu) return c.fail(0, "the help file would be too large");
    // Reached only on success, so a failed compile leaves out untouched.
    out.swap(f);
    return true;
}
