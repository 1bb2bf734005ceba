// What the programs know of every record: one table of field descriptors per record
// kind. kvcfg (export, import, check, get/set, the schemas), the board checks, the
// forms' ranges, the merge of a store over another program's writes, the change
// journal and the save's review walk these tables, so a field is described once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class value_kind {
    number,   // integer, optionally limited to a range or a list of values
    boolean,  // one bit, or a 0/1 switch byte
    flags,    // 16-bit flag set, the letters A-P
    date,     // packed_date as "YYYY-MM-DD", 0 as null
    time,     // packed_time as "HH:MM"
    choice,   // a value shown by its screen name
    text,     // NUL-terminated CP437 text
    hex,      // opaque bytes
    key,      // one CP437 character, 0 as null
};

// The characters a screen lets a sysop type into a text.
enum class text_chars : std::uint8_t {
    printable,  // any character from the space up, but DEL
    path,       // a directory: upper case, no spaces or . " / [ ] | ? < > + = ; , *
    base_name,  // a file name without extension: as a path, and no \ or :
    file_name,  // a file name: upper case, no spaces or " / \ ? * [ ] : | < > + = ; ,
};

struct choice_name {
    std::uint32_t value;
    const char* name;
};

struct field_desc {
    const char* group;  // the record field this is a part of (bit sets, arrays), or nullptr
    const char* name;
    value_kind kind;
    std::uint16_t off;
    std::uint16_t size;      // bytes
    std::uint32_t mask = 0;  // the bits of the integer this descriptor covers; 0 = all of them
    bool is_signed = false;
    bool hidden = false;  // unnamed bytes or bits: in a document only when not zero
    std::int64_t lo = 0;  // the range the screens let a sysop enter (lo > hi: any value)
    std::int64_t hi = -1;
    std::span<const choice_name> choices = {};
    std::span<const std::uint32_t> allowed = {};  // the only numbers the screens offer
    std::int64_t also = -1;                       // a value outside the range that the programs themselves write
    text_chars chars = text_chars::printable;
    const char* label = nullptr;  // the field as its screen names it; nullptr: no screen shows it on its own
};

struct record_layout {
    const char* name;  // the record's own name (bbs_config, msg_area, ...)
    std::size_t size;
    std::span<const field_desc> fields;
    const char* extra = nullptr;  // a member the document gives beside the fields (an entry's body)
};

extern const record_layout config_layout;
extern const record_layout msg_area_layout;
extern const record_layout file_area_layout;
extern const record_layout event_layout;
extern const record_layout user_layout;
extern const record_layout color_layout;
extern const record_layout menu_header_layout;
extern const record_layout menu_line_layout;
extern const record_layout file_entry_layout;
extern const record_layout ad_entry_layout;

// The descriptor's integer as stored: the masked bits shifted down (sign-extended when signed).
std::int64_t field_value(const field_desc& f, const std::uint8_t* rec);
// Stores an integer into the descriptor's bits, leaving the other bits alone.
void store_field_value(const field_desc& f, std::uint8_t* rec, std::int64_t v);
// The largest and smallest integers the descriptor's bits hold.
std::int64_t field_layout_max(const field_desc& f);
std::int64_t field_layout_min(const field_desc& f);
// True when the value is one the screens let a sysop enter (or one the programs write themselves).
bool field_in_range(const field_desc& f, std::int64_t v);
// "1-255", "one of 300, 1200, ...": what field_in_range accepts, for messages.
std::string field_range_text(const field_desc& f);
// A packed date that names a day (the year's leap rule as the date fields apply it);
// a packed time of day with no seconds.
bool packed_date_is_valid(std::uint16_t d);
bool packed_time_is_valid(std::uint16_t t);
// The first character of a text (CP437 bytes) that its screen would not take, or -1.
long refused_char(const field_desc& f, std::string_view text);
// What the screen takes, for messages: "upper case, no spaces or ...".
const char* text_chars_text(const field_desc& f);
// The name of a choice value, or nullptr.
const char* choice_label(const field_desc& f, std::int64_t v);
// The descriptor of the whole field at `off` of `size` bytes (no part of a
// bit set), or nullptr.
const field_desc* table_field_at(const record_layout& layout, std::size_t off, std::size_t size);
// The document key of a descriptor: "name" or "group.name".
std::string field_key(const field_desc& f);
// The field as told to the sysop: its screen's label, else its document key.
std::string field_title(const field_desc& f);
// A flag set as its letters A-P ("" for none).
std::string flag_letters(std::uint32_t v);
// A text as the record holds it: up to its NUL, or every byte of a field it fills.
std::string_view stored_text(const std::uint8_t* rec, std::size_t off, std::size_t size);
// A packed time of day as "HH:MM".
std::string time_of_day_text(std::uint16_t t);
