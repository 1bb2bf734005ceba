/*
 * Turns JSON text into a jnode tree and, separately, writes JSON as indented text. parse_json
 * feeds the text to nlohmann's event parser through an iterator that counts line feeds, while
 * tree_builder's callbacks grow the tree, enforce json_limits and offer each element of a
 * top-level array to the sink. A callback returning false ends the parse, and the builder's flags
 * then tell a syntax error from a passed limit or a stop by the sink. The writer appends to the
 * caller's string and relies on call order: key or item before each value inside a container.
 */
#include "kvcfg/json_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>

// A linear search, so of two members with the same key the first is found. A node that is not an
// object has no keys and gives nullptr. The pointer leads into items and lasts until that vector
// changes.
const jnode* jnode::member(std::string_view key) const {
    for (std::size_t n = 0; n < keys.size(); ++n)
        if (keys[n] == key) return &items[n];
    return nullptr;
}

// The words carry their article so that they fit straight into a message.
const char* jnode::type_name() const {
    switch (t) {
    case type::null: return "null";
    case type::boolean: return "a boolean";
    case type::integer: return "a number";
    case type::real: return "a number with a fraction";
    case type::string: return "a string";
    case type::array: return "an array";
    case type::object: return "an object";
    }
    return "a value";
}

namespace {

// Whether a JSON number's text names a whole number (20.0, 2e1, 1.5e3), worked
// out on its digits, not through a double; `big` when it does not fit 64 bits.
bool integral_number(const std::string& text, std::int64_t& value, bool& big) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    std::string digits;
    // The value is kept as digits times ten to the exp10: 1.5e3 gives "15" with exp10 -1 + 3 = 2,
    // and so 1500.
    long long exp10 = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) digits += text[i++];
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            digits += text[i];
            --exp10;
        }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool minus = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        long long e = 0;
        // The exponent is capped while it is read, so that a long run of exponent digits cannot
        // overflow e.
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            e = std::min(e * 10 + (text[i] - '0'), 1000000LL);
        exp10 += minus ? -e : e;
    }
    // When all digits are zeros the search gives npos; min turns that into the full length and
    // digits ends up empty.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    big = false;
    value = 0;
    if (digits.empty()) return true;  // 0.0, -0e5
    // Moving trailing zeros into the exponent makes the sign test below exact: 20.0 goes from
    // "200" with -1 to "2" with 1, while 1.50 goes from "150" with -2 to "15" with -1 and so has a
    // fraction.
    while (digits.back() == '0') {
        digits.pop_back();
        ++exp10;
    }
    if (exp10 < 0) return false;
    // INT64_MAX has 19 digits, so anything longer is too big. Any 19 digits fit an unsigned 64-bit
    // number, so stoull below cannot throw for range. Testing before the append also keeps a huge
    // exponent from asking for a huge string.
    if (static_cast<long long>(digits.size()) + exp10 > 19) {
        big = true;
        return true;
    }
    digits.append(static_cast<std::size_t>(exp10), '0');
    const unsigned long long magnitude = std::stoull(digits);
    const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    if (magnitude > limit) {
        big = true;
        return true;
    }
    // Subtracting in unsigned arithmetic reaches INT64_MIN too, whose magnitude has no positive
    // signed counterpart.
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// Counts the line feeds the parser has read.
struct counting_iterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    const char* p = nullptr;
    // A pointer, because the parser works on copies of the iterator and they must all add to one
    // count.
    int* lines = nullptr;
    reference operator*() const { return *p; }
    counting_iterator& operator++() {
        // A line feed counts once it is passed, so the current line is *lines + 1.
        if (*p == '\n') ++*lines;
        ++p;
        return *this;
    }
    counting_iterator operator++(int) {
        counting_iterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const counting_iterator& o) const { return p == o.p; }
    bool operator!=(const counting_iterator& o) const { return p != o.p; }
};

// Receives the parser's events in text order. Each value goes through add, which places it in the
// innermost open container; scalars are then offered at once, containers when they close. Every
// callback returns false to end the parse.
class tree_builder {
public:
    using json = nlohmann::json;
    tree_builder(jnode& root, const element_sink& sink, int& lines) : root_(root), sink_(sink), lines_(lines) {}

    bool null() { return scalar(jnode::type::null); }
    bool boolean(bool v) {
        if (!add(jnode::type::boolean)) return false;
        last_->b = v;
        return offer_scalar();
    }
    bool number_integer(json::number_integer_t v) {
        if (!add(jnode::type::integer)) return false;
        last_->i = v;
        return offer_scalar();
    }
    bool number_unsigned(json::number_unsigned_t v) {
        if (!add(jnode::type::integer)) return false;
        // From 2^63 up the value fits the parser's unsigned type but not i, which stays 0 here:
        // look at big before using i.
        if (v > static_cast<json::number_unsigned_t>(INT64_MAX))
            last_->big = true;
        else
            last_->i = static_cast<std::int64_t>(v);
        return offer_scalar();
    }
    bool number_float(json::number_float_t v, const std::string& text) {
        // A number without a fraction is an integer however it is written
        // (20.0, 2e1), as JSON Schema counts it; one too long for 64 bits is
        // still an integer, only too big.
        std::int64_t i = 0;
        bool big = false;
        if (integral_number(text, i, big)) {
            if (!add(jnode::type::integer)) return false;
            last_->big = big;
            // The text still has the sign, so a number that is too big is set to the nearer end of
            // the range.
            last_->i = big ? (text[0] == '-' ? INT64_MIN : INT64_MAX) : i;
            return offer_scalar();
        }
        if (!add(jnode::type::real)) return false;
        last_->d = v;
        return offer_scalar();
    }
    bool string(std::string& v) {
        if (!add(jnode::type::string) || !charge(v.size())) return false;
        last_->s = std::move(v);
        return offer_scalar();
    }
    bool binary(json::binary_t&) { return scalar(jnode::type::null); }
    bool start_object(std::size_t) { return open(jnode::type::object); }
    bool key(std::string& k) {
        if (stack_.back()->keys.size() >= json_limits::members)
            return refuse("an object of more than " + std::to_string(json_limits::members) + " members", true);
        if (!charge(k.size())) return false;
        pending_key_ = std::move(k);
        // Noted now because the value may begin on a later line, and a member is reported at its
        // key.
        key_line_ = lines_ + 1;
        return true;
    }
    bool end_object() { return end(); }
    bool start_array(std::size_t) { return open(jnode::type::array); }
    bool end_array() { return end(); }
    bool parse_error(std::size_t byte, const std::string&, const nlohmann::detail::exception& ex) {
        error_.what = ex.what();
        error_byte_ = byte;
        return false;
    }
    const json_error& error() const { return error_; }
    bool refused() const { return refused_; }
    bool stopped() const { return stopped_; }
    std::size_t error_byte() const { return error_byte_; }

private:
    bool scalar(jnode::type t) { return add(t) && offer_scalar(); }
    bool add(jnode::type t) {
        int line = lines_ + 1;
        if (stack_.empty()) {
            // Clears whatever the caller's node held before.
            root_ = jnode{};
            last_ = &root_;
        } else {
            jnode* parent = stack_.back();
            if (parent->t == jnode::type::object) {
                // The key and its item are added in the same call, which keeps keys[i] naming
                // items[i].
                parent->keys.push_back(std::move(pending_key_));
                line = key_line_;
            }
            // Taken before the element is charged, so that offer can give back everything the
            // element added, nested values included.
            if (at_element()) element_mark_ = held_;
            parent->items.emplace_back();
            last_ = &parent->items.back();
        }
        last_->t = t;
        last_->line = line;
        return charge(sizeof(jnode));
    }
    bool charge(std::size_t bytes) {
        held_ += bytes;
        if (held_ <= json_limits::held_bytes) return true;
        return refuse("more than " + std::to_string(json_limits::held_bytes >> 20) +
                          " MiB of values held at once (a document names its \"kind\" before its records)",
                      false);
    }
    bool open(jnode::type t) {
        if (!add(t)) return false;
        // add has already run, so last_ is the refused container and refuse can name its line and
        // path. With a depth of 8, the ninth nested container is refused.
        if (stack_.size() >= json_limits::depth)
            return refuse("nested deeper than " + std::to_string(json_limits::depth) + " levels", false);
        stack_.push_back(last_);
        return true;
    }
    bool end() {
        jnode* done = stack_.back();
        // Popped before the test: at_element looks at the containers around the value, not at the
        // value itself.
        stack_.pop_back();
        return !at_element() || offer(done);
    }
    bool offer_scalar() { return stack_.empty() || !at_element() || offer(last_); }
    // Is the next value (or the one just closed) an element of a top-level array?
    bool at_element() const {
        // An empty sink makes this false throughout, so the whole tree is kept.
        return sink_ && stack_.size() == 2 && stack_[0]->t == jnode::type::object && stack_[1]->t == jnode::type::array;
    }
    // An element of a top-level array: hand it over when the sink takes it.
    bool offer(jnode* done) {
        jnode* array = stack_[1];
        const std::string& array_key = stack_[0]->keys.back();
        // Elements the sink took have left items, so their number is added back: with 3 taken and
        // a new one in the tree, 3 + 1 - 1 gives index 3.
        std::size_t index = handed_[array] + array->items.size() - 1;
        switch (sink_(array_key, index, *done)) {
        case sink_answer::taken:
            array->items.pop_back();
            ++handed_[array];
            // Giving the bytes back makes the limit apply to what the tree holds at once, not to
            // the length of the document. A kept element stays charged.
            held_ = element_mark_;
            return true;
        case sink_answer::keep: return true;
        // The parser sees this as a failure; stopped_ lets parse_json report success.
        case sink_answer::stop: stopped_ = true; return false;
        }
        return true;
    }
    // Ends the reading at the value just added (or, for a member, at its key).
    bool refuse(std::string what, bool at_key) {
        refused_ = true;
        error_.what = std::move(what);
        error_.line = at_key ? lines_ + 1 : last_->line;
        error_.path = path_of_last(at_key);
        return false;
    }
    std::string path_of_last(bool at_key) {
        std::string path = "$";
        std::vector<jnode*> chain = stack_;
        // Open containers are on the stack already. A scalar, or a container refused for its
        // depth, is not and is added as the last step.
        if (!at_key && (chain.empty() || chain.back() != last_)) chain.push_back(last_);
        // Each container names the step to the next one in the chain. That child is its newest,
        // hence keys.back() and the last index.
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
            jnode* c = chain[k];
            // Appended piece by piece: GCC 12 misreads "[" + std::to_string(...) as an overlap.
            if (c->t == jnode::type::object) {
                path += '.';
                path += c->keys.back();
            } else {
                path += '[';
                path += std::to_string(handed_[c] + c->items.size() - 1);
                path += ']';
            }
        }
        return path;
    }

    jnode& root_;
    const element_sink& sink_;
    int& lines_;
    // The open containers, outermost first. The pointers into items stay valid because new items
    // go into the innermost container, never into one whose child is still open.
    std::vector<jnode*> stack_;
    jnode* last_ = nullptr;
    std::string pending_key_;
    int key_line_ = 0;
    json_error error_;
    bool refused_ = false, stopped_ = false;
    std::size_t error_byte_ = 0;    // from 1: the character the parser stopped at
    std::size_t held_ = 0;          // bytes of the values in the tree, roughly
    std::size_t element_mark_ = 0;  // held_ before the element being read
    struct handed_map {
        std::vector<std::pair<jnode*, std::size_t>> v;
        std::size_t& operator[](jnode* k) {
            for (auto& e : v)
                if (e.first == k) return e.second;
            v.emplace_back(k, 0);
            return v.back().second;
        }
    } handed_;
};

}  // namespace

bool parse_json(std::string_view text, jnode& root, const element_sink& sink, json_error& error) {
    error = json_error{};
    auto line_at = [&](std::size_t at) {
        return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    };
    // nlohmann's reader takes a NUL for the end of the text: what follows would go unread.
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        error.what = "not JSON: a NUL byte (a document is text)";
        error.line = line_at(nul);
        return false;
    }
    int lines = 0;
    tree_builder b(root, sink, lines);
    counting_iterator first{text.data(), &lines};
    counting_iterator last{text.data() + text.size(), &lines};
    bool ok = nlohmann::json::sax_parse(first, last, &b);
    // A stop by the sink counts as success, so a caller that needs to know must remember its own
    // answer.
    if (ok || b.stopped()) return true;
    if (b.refused()) {
        error = b.error();
        return false;
    }
    // nlohmann's text reads "[json.exception.parse_error.101] parse error at line 12, column 23: what":
    // the line goes where every problem's line goes, the column stays with the reason.
    std::string what = b.error().what;
    // Messages without the line and column text keep their whole reason after this prefix is cut.
    std::size_t cut = what.find("] ");
    if (what.rfind("[json.exception", 0) == 0 && cut != std::string::npos) what.erase(0, cut + 2);
    std::string column;
    if (what.rfind("parse error at line ", 0) == 0) {
        std::size_t col = what.find("column "), colon = what.find(": ");
        // Column 0 is nlohmann's way of saying the line feed itself, which the line already tells.
        if (col != std::string::npos && colon != std::string::npos && col < colon &&
            what.compare(col, colon - col, "column 0") != 0)
            column = " (" + what.substr(col, colon - col) + ")";
        if (colon != std::string::npos) what.erase(0, colon + 2);
    }
    error.what = "not JSON: " + (what.empty() ? std::string("the text ends too soon") : what) + column;
    // The parser counts bytes from 1 and can point one past the end, so the offset is lowered by
    // one and held to the text's size.
    error.line = line_at(std::min(b.error_byte() ? b.error_byte() - 1 : 0, text.size()));
    return false;
}

void json_writer::open(char c) {
    out_ += c;
    // One flag for each open container: true until its first entry. The size of the vector is also
    // the indent depth.
    first_.push_back(true);
}

void json_writer::close(char c) {
    bool empty = first_.back();
    first_.pop_back();
    // An empty container closes on the same line, as {} or []. Otherwise the bracket takes the
    // outer indent, since the flag is already popped.
    if (!empty) {
        out_ += '\n';
        out_.append(2 * first_.size(), ' ');
    }
    out_ += c;
}

void json_writer::next() {
    // The comma is written ahead of the next entry, so none trails after the last. This needs an
    // open container, as first_ must not be empty.
    if (!first_.back()) out_ += ',';
    first_.back() = false;
    out_ += '\n';
    out_.append(2 * first_.size(), ' ');
}

void json_writer::key(std::string_view k) {
    next();
    string(k);
    out_ += ": ";
}

void json_writer::item() { next(); }

void json_writer::string(std::string_view s) {
    out_ += '"';
    for (char ch : s) {
        unsigned char u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out_ += '\\';
            out_ += ch;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out_ += "\\u00";
            out_ += hex[u >> 4];
            out_ += hex[u & 15];
        } else {
            out_ += ch;
        }
    }
    out_ += '"';
}

void json_writer::integer(std::int64_t v) {
    // The longest value, INT64_MIN, takes 20 characters, so to_chars cannot run out of room. It
    // writes no terminator; r.ptr marks the end.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}
