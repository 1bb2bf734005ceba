// JSON in and out for kvcfg documents. Reading goes through nlohmann/json's
// SAX parser into a small tree that remembers each value's line, so errors can
// name it; the records of a document's arrays can be handed over one at a time
// as they close, so a list of 100,000 users is never held as a tree. Writing is
// a plain pretty-printer: two-space indent, one value per line, keys in the
// order given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct jnode {
    enum class type : std::uint8_t { null, boolean, integer, real, string, array, object };
    type t = type::null;
    bool b = false;
    bool big = false;  // an integer beyond the signed 64-bit range
    std::int64_t i = 0;
    double d = 0;
    int line = 0;                   // for an object member: the line of its key
    std::string s;                  // string value
    std::vector<std::string> keys;  // object: keys[i] names items[i]
    std::vector<jnode> items;

    const jnode* member(std::string_view key) const;
    const char* type_name() const;
};

// Called for each element of a top-level array as it closes: the array's key,
// the element's index and the element. `keep` leaves the element in the tree
// instead (for example while the document's kind is not known yet); `stop`
// ends the reading there (the caller has seen enough problems).
enum class sink_answer { taken, keep, stop };
using element_sink = std::function<sink_answer(const std::string& array_key, std::size_t index, jnode& element)>;

// What no document needs, refused while reading so that a hostile text costs
// little: deeper nesting, more members in one object, more values held at once.
struct json_limits {
    static constexpr std::size_t depth = 8;  // a document needs 4: itself, its records, a record, a group
    static constexpr std::size_t members = 1024;
    static constexpr std::size_t held_bytes = 64u << 20;
};

// Why a text was not read: the reason, its line and the JSON path of the value.
struct json_error {
    std::string what;
    int line = 0;
    std::string path = "$";
};

// Parses a whole text. False when it is not JSON or passes a limit, with the
// reason in `error`. True also when the sink stopped the reading.
bool parse_json(std::string_view text, jnode& root, const element_sink& sink, json_error& error);

class json_writer {
public:
    explicit json_writer(std::string& out) : out_(out) {}
    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view k);
    void item();  // before each element of an array
    void string(std::string_view utf8);
    void integer(std::int64_t v);
    void boolean(bool v) { out_ += v ? "true" : "false"; }
    void null() { out_ += "null"; }

private:
    void open(char c);
    void close(char c);
    void next();
    std::string& out_;
    std::vector<bool> first_;
};
