// JSON Schemas of the documents, made from the same field tables as the documents.
#include <nlohmann/json.hpp>

#include "kvcfg/commands.h"

namespace {

using ojson = nlohmann::ordered_json;

ojson value_schema(const field_desc& f) {
    ojson raw = {{"type", "integer"},
                 {"minimum", field_layout_min(f)},
                 {"maximum", field_layout_max(f)},
                 {"description", "the stored number, for a value that has no other form"}};
    ojson s;
    switch (f.kind) {
    case value_kind::number:
        s = {{"type", "integer"}};
        if (!f.allowed.empty()) {
            s["enum"] = ojson::array();
            for (std::uint32_t a : f.allowed) s["enum"].push_back(a);
        } else {
            bool ranged = f.lo <= f.hi;
            s["minimum"] = ranged ? std::min<std::int64_t>(f.lo, f.also >= 0 ? f.also : f.lo) : field_layout_min(f);
            s["maximum"] = ranged ? f.hi : field_layout_max(f);
        }
        return s;
    case value_kind::boolean:
        if (f.mask) return {{"type", "boolean"}};
        return {{"oneOf", {{{"type", "boolean"}}, raw}}};
    case value_kind::flags: return {{"type", "string"}, {"pattern", "^[A-P]*$"}, {"description", "flags A to P"}};
    case value_kind::date:
        return {{"oneOf",
                 {{{"type", "null"}, {"description", "not set"}},
                  {{"type", "string"}, {"pattern", "^[0-9]{4}-[0-9]{2}-[0-9]{2}$"}},
                  raw}}};
    case value_kind::time:
        return {{"oneOf", {{{"type", "string"}, {"pattern", "^([01][0-9]|2[0-3]):[0-5][0-9]$"}}, raw}}};
    case value_kind::choice: {
        ojson names = ojson::array();
        for (const choice_name& ch : f.choices) names.push_back(ch.name);
        return {{"oneOf", {{{"enum", names}}, raw}}};
    }
    case value_kind::text: return {{"type", "string"}, {"maxLength", f.size - 1}};
    case value_kind::hex:
        return {{"type", "string"},
                {"pattern", "^([0-9a-fA-F]{2}){0," + std::to_string(f.size) + "}$"},
                {"description", "bytes in hexadecimal, trailing zeros left out"}};
    case value_kind::key: return {{"oneOf", {{{"type", "null"}}, {{"type", "string"}, {"maxLength", 1}}, raw}}};
    }
    return s;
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
        (*into)[f.name] = value_schema(f);
        if (f.kind == value_kind::text) (*into)[std::string(f.name) + "_tail"] = tail_schema;
    }
    if (layout.extra) props[layout.extra] = {{"type", "string"}, {"pattern", "^([0-9a-fA-F]{2})*$"}};
    return {{"type", "object"},
            {"title", layout.name},
            {"properties", props},
            {"required", required},
            {"additionalProperties", false}};
}

}  // namespace

std::string schema_file_name(const doc_type& type) { return std::string(type.name) + ".schema.json"; }

std::string document_schema(const std::string& kind) {
    const doc_type* type = find_doc_type(kind);
    if (!type) return {};
    ojson props = {{"$schema", {{"type", "string"}}}, {"kind", {{"const", type->name}}}};
    ojson required = {"kind", type->array_key};
    if (type->kind == doc_kind::menu || type->kind == doc_kind::ad) {
        props["name"] = {{"type", "string"}};
        required.push_back("name");
    }
    if (type->kind == doc_kind::filelist) {
        props["area"] = {{"type", "integer"}, {"minimum", 1}, {"maximum", 9999}};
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
    ojson s = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
               {"$id", "kvcfg/" + schema_file_name(*type)},
               {"title", std::string("kvcfg document: ") + type->name},
               {"type", "object"},
               {"properties", props},
               {"required", required},
               {"additionalProperties", false}};
    return s.dump(2) + "\n";
}
