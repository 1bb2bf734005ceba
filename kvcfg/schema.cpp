// JSON Schemas of the documents, made from the same field tables as the documents.
// A schema says what import takes into a directory whose files do not hold the
// values yet: the values the screens take, in the forms export writes them.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kvcfg/commands.h"
#include "platform/cp437.h"

namespace {

using ojson = nlohmann::ordered_json;

// Real days of 1980-2107 (the years a packed date holds), February 29th in
// every year divisible by 4, as the date fields count them.
const char date_pattern[] =
    "^((19[89][0-9]|20[0-9]{2}|210[0-7])-((0[13578]|1[02])-(0[1-9]|[12][0-9]|3[01])|(0[469]|11)-(0[1-9]|[12][0-9]|30)|"
    "02-(0[1-9]|1[0-9]|2[0-8]))|(19(8[048]|9[26])|20([02468][048]|[13579][26])|210[04])-02-29)$";
const char time_pattern[] = "^([01][0-9]|2[0-3]):[0-5][0-9]$";

std::string hex_pattern(std::size_t max_bytes) { return "^([0-9a-fA-F]{2}){0," + std::to_string(max_bytes) + "}$"; }

// The one PC character a code point is taken as, or -1.
int pc_character(char32_t cp) {
    char buf[4];
    int n = 0;
    append_utf8(cp, buf, n);
    std::string pc, error;
    if (!utf8_to_cp437({buf, static_cast<std::size_t>(n)}, pc, error) || pc.size() != 1) return -1;
    return static_cast<unsigned char>(pc[0]);
}

std::string class_escape(char32_t cp) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp));
    return buf;
}

// Every code point import takes as a PC character, with that character (the
// PC set lies in the basic plane; look-alikes of its letters count too).
const std::vector<std::pair<char32_t, std::uint8_t>>& pc_code_points() {
    static const std::vector<std::pair<char32_t, std::uint8_t>> points = [] {
        std::vector<std::pair<char32_t, std::uint8_t>> v;
        for (char32_t cp = 1; cp < 0x10000; ++cp)
            if (cp < 0xD800 || cp >= 0xE000)
                if (int pc = pc_character(cp); pc > 0) v.emplace_back(cp, static_cast<std::uint8_t>(pc));
        return v;
    }();
    return points;
}

// The characters import takes for a field, as a regular expression class: every
// code point that stands for a PC character the field's screen takes (a hot key
// takes any PC character but NUL).
std::string char_class(const field_desc& f) {
    std::vector<char32_t> cps;
    for (const auto& [cp, pc] : pc_code_points()) {
        const std::string one(1, static_cast<char>(pc));
        if (f.kind == value_kind::key || refused_char(f, one) < 0) cps.push_back(cp);
    }
    std::string cls;
    for (std::size_t i = 0; i < cps.size();) {
        std::size_t j = i;
        while (j + 1 < cps.size() && cps[j + 1] == cps[j] + 1) ++j;
        cls += class_escape(cps[i]);
        if (j > i + 1) cls += '-';
        if (j > i) cls += class_escape(cps[j]);
        i = j + 1;
    }
    return cls;
}

// Every value of the bits of `mask` (unused bits a document may carry).
ojson bit_values(std::uint32_t mask) {
    ojson values = ojson::array();
    for (std::uint32_t v = 0; v <= mask; ++v)
        if ((v & ~mask) == 0) values.push_back(v);
    return values;
}

ojson value_schema(const field_desc& f) {
    switch (f.kind) {
    case value_kind::number: {
        ojson s = {{"type", "integer"}};
        if (f.hidden && f.mask) {
            s["enum"] = bit_values(f.mask);
        } else if (!f.allowed.empty()) {
            s["enum"] = ojson::array();
            for (std::uint32_t a : f.allowed) s["enum"].push_back(a);
        } else {
            bool ranged = f.lo <= f.hi;
            s["minimum"] = ranged ? std::min<std::int64_t>(f.lo, f.also >= 0 ? f.also : f.lo) : field_layout_min(f);
            s["maximum"] = ranged ? f.hi : field_layout_max(f);
        }
        return s;
    }
    case value_kind::boolean: return {{"type", "boolean"}};
    case value_kind::flags: return {{"type", "string"}, {"pattern", "^[A-P]*$"}, {"description", "flags A to P"}};
    case value_kind::date:
        return {{"type", {"null", "string"}},
                {"pattern", date_pattern},
                {"description", "a day of 1980-2107 as YYYY-MM-DD; null: not set"}};
    case value_kind::time:
        return {{"type", "string"}, {"pattern", time_pattern}, {"description", "a time of day 00:00-23:59"}};
    case value_kind::choice: {
        ojson names = ojson::array();
        for (const choice_name& ch : f.choices) names.push_back(ch.name);
        return {{"enum", names}};
    }
    case value_kind::text:
        return {{"type", "string"}, {"maxLength", f.size - 1}, {"pattern", "^[" + char_class(f) + "]*$"}};
    case value_kind::hex:
        return {{"type", "string"},
                {"pattern", hex_pattern(f.size)},
                {"description", "bytes in hexadecimal, trailing zeros left out"}};
    case value_kind::key:
        return {{"type", {"null", "string"}},
                {"pattern", "^[" + char_class(f) + "]$"},
                {"description", "one PC character; null: none"}};
    }
    return {};
}

const ojson tail_schema = {{"type", "string"},
                           {"pattern", "^([0-9a-fA-F]{2})*$"},
                           {"description", "bytes behind the text's terminator, when they are not zero"}};

ojson record_schema(const record_layout& layout) {
    ojson props = ojson::object();
    ojson required = ojson::array();
    for (const field_desc& f : layout.fields) {
        ojson* into = &props;
        if (f.group) {
            if (!props.contains(f.group)) {
                props[f.group] = {{"type", "object"},
                                  {"properties", ojson::object()},
                                  {"required", ojson::array()},
                                  {"additionalProperties", false}};
                required.push_back(f.group);
            }
            into = &props[f.group]["properties"];
            if (!f.hidden) props[f.group]["required"].push_back(f.name);
        } else if (!f.hidden) {
            required.push_back(f.name);
        }
        // The field as its screen labels it first, for editors that show schema titles.
        ojson value = f.label ? ojson{{"title", f.label}} : ojson::object();
        value.update(value_schema(f));
        (*into)[f.name] = std::move(value);
        if (f.kind == value_kind::text) (*into)[std::string(f.name) + "_tail"] = tail_schema;
    }
    if (layout.extra) {
        props[layout.extra] = {{"type", "string"},
                               {"pattern", "^([0-9a-fA-F]{2})*$"},
                               {"description", "every byte in hexadecimal, as many as body_length says"}};
        required.push_back(layout.extra);
    }
    return {{"type", "object"},
            {"title", layout.name},
            {"properties", props},
            {"required", required},
            {"additionalProperties", false}};
}

}  // namespace

// The 8.3 rule of is_bbs_file_name as a pattern: the characters are 0x21-0x7E
// but ."/\?*[]:|<>+=;, (the ranges !, #-), -, 0-9, @-Z, ^-{, }, ~).
std::string file_name_pattern(std::string_view extension) {
    std::string ext;
    for (char c : extension) ext += std::string("[") + c + static_cast<char>(c - 'A' + 'a') + "]";
    return "^[!#-)0-9@-Z^-{}~-]{1,8}\\." + ext + "$";
}

std::string schema_file_name(const doc_type& type) { return std::string(type.name) + ".schema.json"; }

std::string document_schema(const std::string& kind) {
    const doc_type* type = find_doc_type(kind);
    if (!type) return {};
    ojson props = {{"$schema", {{"type", "string"}}}, {"kind", {{"const", type->name}}}};
    ojson required = {"kind", type->array_key};
    if (type->kind == doc_kind::menu || type->kind == doc_kind::ad) {
        props["name"] = {{"type", "string"}, {"pattern", file_name_pattern(type->kind == doc_kind::ad ? "AD" : "MNU")}};
        required.push_back("name");
    }
    if (type->kind == doc_kind::filelist) {
        props["area"] = {{"type", "integer"}, {"minimum", 1}, {"maximum", max_area_number}};
        required.push_back("area");
    }
    if (type->header) {
        props["header"] = record_schema(*type->header);
        required = {"kind", "name"};
    }
    props[type->array_key] = {{"type", "array"}, {"items", record_schema(*type->record)}};
    props["exported_from"] = {{"type", "object"},
                              {"description", "the size and SHA-256 of the file the document was exported from"},
                              {"properties",
                               {{"size", {{"type", "integer"}, {"minimum", 0}}},
                                {"sha256", {{"type", "string"}, {"pattern", "^[0-9a-f]{64}$"}}}}},
                              {"required", {"size", "sha256"}},
                              {"additionalProperties", false}};
    props["trailing"] = {{"type", "string"},
                         {"pattern", "^([0-9a-fA-F]{2})+$"},
                         {"description", "a piece at the end of the file shorter than a record"}};
    if (!type->header) props["trailing"]["maxLength"] = 2 * (type->record->size - 1);
    ojson s = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
               {"$id", "kvcfg/" + schema_file_name(*type)},
               {"title", std::string("kvcfg document: ") + type->name},
               {"type", "object"},
               {"properties", props},
               {"required", required},
               {"additionalProperties", false}};
    // Lines need the header before them, and a header its lines (none is []).
    if (type->header) s["dependentRequired"] = {{"header", {type->array_key}}, {type->array_key, {"header"}}};
    return s.dump(2) + "\n";
}
