// Documents: the text form of one data file. The exporter and the importer
// both walk the record layouts of kvcfg/layouts.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kvcfg/export_base.h"
#include "kvcfg/json_text.h"
#include "kvcfg/layouts.h"

enum class doc_kind { config, msgarea, filearea, events, userlist, kvconf, menu, filelist, ad };

struct doc_type {
    doc_kind kind;
    const char* name;             // the document's "kind"
    const record_layout* header;  // a file that starts with one header record (menus)
    const record_layout* record;
    const char* array_key;  // "records", "lines", "entries"
};
extern const doc_type doc_types[9];
const doc_type& doc_type_of(doc_kind k);
const doc_type* find_doc_type(std::string_view name);

// Which file a document stands for.
struct doc_target {
    doc_kind kind = doc_kind::config;
    std::string name;   // menu and advertisement files: the file name
    unsigned area = 0;  // filelist: the file area's number
    // "msgarea.bbs", "MAIN.MNU", "filelist:12", "SALE.AD": as named on the command line and in messages
    std::string label() const;
};

// A file name by the BBS's 8.3 rule: one to eight characters the editor takes
// in a name (printable ASCII but the blank and ."/\?*[]:|<>+=;,), a full stop
// and `extension` ("MNU", "AD") in either case. Menu and advertisement
// documents name their files so: a name never leads anywhere else.
bool is_bbs_file_name(std::string_view name, std::string_view extension);

// The highest area number a file area record can hold.
constexpr unsigned max_area_number = 65535;

std::string export_document(const doc_target& target, std::string_view bytes);

struct doc_problem {
    int line = 0;
    std::string path;  // JSON path, "$.records[3].read_priv"
    std::string what;
    // The layout holds the value but the screens would not let it be entered
    // (import --as-is writes it as given); the value is laid into the record anyway.
    bool screens_only = false;
};

// The bytes the target file holds now, or nullptr when it does not exist.
using current_bytes = std::function<const std::string*(const doc_target&)>;

// Builds a file's bytes from a document. Values outside the screens' ranges are
// refused unless the file already holds that value in that place, or `as_is`
// is given: then every value the layout can hold is taken (its problem stays
// in `problems`, marked screens_only, for a warning).
// `origin`, when given, gets what the document says it was exported from
// ("exported_from"; not given in a document made by hand or by an older kvcfg).
bool import_document(std::string_view text, const current_bytes& current, doc_target& target, std::string& bytes,
                     std::vector<doc_problem>& problems, bool as_is = false, export_origin* origin = nullptr);

// Message and file areas: where the areas numbered `number` that are not
// deleted lie in a file's bytes (the editor gives each number to one area).
std::vector<std::size_t> live_areas_numbered(doc_kind kind, std::string_view bytes, unsigned number);

// One record to and from its JSON object (get and set use these too).
void export_fields(json_writer& w, const record_layout& layout, const std::uint8_t* rec);  // keys only
void export_record(json_writer& w, const record_layout& layout, const std::uint8_t* rec);
void import_record(const record_layout& layout, const jnode& obj, const std::uint8_t* old, std::uint8_t* out,
                   const std::string& path, std::vector<doc_problem>& problems);
// One value of a descriptor: export into a writer; import into a record.
void export_value(json_writer& w, const field_desc& f, const std::uint8_t* rec);
void import_value(const field_desc& f, const jnode* v, const std::uint8_t* old, std::uint8_t* out,
                  const std::string& path, int line, std::vector<doc_problem>& problems);

// Text and hex forms.
std::string cp437_to_utf8(std::string_view bytes);
bool utf8_to_cp437(std::string_view utf8, std::string& out, std::string& error);
std::string to_hex(const std::uint8_t* p, std::size_t n);        // trailing zero bytes left out
std::string to_whole_hex(const std::uint8_t* p, std::size_t n);  // every byte
bool from_hex(std::string_view hex, std::string& out);
