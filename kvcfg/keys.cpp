// get and set: one value of a data file, for scripts.
//   config.bbs_name, kvconf.snow_check         the one record
//   msgarea[12].read_priv, filearea[12].path    12 is the area number
//   events[2].time, userlist[5].city            2 and 5 count records from 1
//   menu[MAIN].prompt, menu[MAIN].lines[3].text the header, or line 3 counted from 1
//   filelist[12][4].description                 entry 4 of area 12's listing
// A key may stop at a record or at a group (config.option_flags) for get.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "bbsdata/records.h"
#include "kvcfg/commands.h"
#include "kvcfg/shown_text.h"

namespace {

// Filled in steps by resolve_key: the target and layout first, then the path and contents by load,
// then the offset, and last the fields. run_get and run_set read the record at offset with layout.
struct key_ref {
    doc_target target;
    std::string stored;
    std::string bytes;  // the whole file
    file_stamp read;    // what it held when read
    const record_layout* layout = nullptr;
    std::size_t offset = 0;                 // where the record starts in `bytes`
    std::vector<const field_desc*> fields;  // what the key names (empty: the whole record)
    bool single = false;                    // one field, not a group
};

struct key_error {
    // Becomes the result of run_get or run_set: 1 when the key leads to nothing usable, 2 when the
    // file is missing or cannot be read.
    int status;
    std::string what;
};

// On success pos moves past the bracket, so calls can be chained: on filelist[12][4] the first
// gives "12" and leaves pos at the second bracket. On failure pos and out are unchanged. Empty
// brackets succeed with an empty text, which number_of then refuses.
bool take_index(const std::string& key, std::size_t& pos, std::string& out) {
    if (pos >= key.size() || key[pos] != '[') return false;
    std::size_t end = key.find(']', pos);
    if (end == std::string::npos) return false;
    out = key.substr(pos + 1, end - pos - 1);
    pos = end + 1;
    return true;
}

bool number_of(const std::string& s, unsigned long& n) {
    // Nine digits at most fit any unsigned long, so stoul cannot throw. Checking the characters
    // also keeps out the signs and spaces that stoul itself would accept.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    n = std::stoul(s);
    return true;
}

// Needs ref.target filled in beforehand, the menu name or listing area included, because the path
// is made from it.
bool load(data_dir& dir, key_ref& ref, key_error& err) {
    std::string error;
    if (!target_path(dir, ref.target, ref.stored, error)) {
        err = {1, error};
        return false;
    }
    read_status rs = read_stored(ref.stored, ref.bytes, error, &ref.read);
    if (rs == read_status::missing) err = {2, ref.stored + ": no such file"};
    if (rs == read_status::failed) err = {2, error};
    return rs == read_status::ok;
}

// The n-th record (from 1) of a file of records after `start` bytes.
bool nth_record(key_ref& ref, std::size_t start, unsigned long n, const std::string& what, key_error& err) {
    std::size_t size = ref.layout->size;
    // Whole records only: 250 bytes of 100-byte records count as 2, and the rest cannot be
    // reached. The size test keeps the unsigned subtraction from wrapping when the file is shorter
    // than start.
    std::size_t count = ref.bytes.size() < start ? 0 : (ref.bytes.size() - start) / size;
    if (n < 1 || n > count) {
        err = {1, ref.target.label() + " holds no " + what + " " + std::to_string(n) + " (it holds " +
                      std::to_string(count) + ")"};
        return false;
    }
    ref.offset = start + (n - 1) * size;
    return true;
}

bool find_fields(key_ref& ref, const std::string& path, key_error& err) {
    // No fields and no error stands for the whole record.
    if (path.empty()) return true;
    std::size_t dot = path.find('.');
    std::string first = path.substr(0, dot), second = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (const field_desc& f : ref.layout->fields) {
        // A field inside a group does not match by its bare name; it has to be written as
        // group.field.
        if (second.empty() && !f.group && first == f.name) {
            ref.fields = {&f};
            ref.single = true;
            return true;
        }
        // A group alone gathers all its fields, in layout order; with a second part, just the
        // field of that name.
        if (f.group && first == f.group && (second.empty() || second == f.name)) ref.fields.push_back(&f);
    }
    // A group named alone does not count as single even if it has one field: get prints it as an
    // object and set refuses it.
    ref.single = !second.empty() && ref.fields.size() == 1;
    if (ref.fields.empty()) err = {1, "\"" + path + "\" is not a field of " + std::string(ref.layout->name)};
    return !ref.fields.empty();
}

// Works from left to right, with pos at the first character not yet used. The part before the
// first [ or . picks a branch, which reads the selector, loads the file and finds the record; what
// is left goes to find_fields.
bool resolve_key(data_dir& dir, const std::string& key, key_ref& ref, key_error& err) {
    std::size_t pos = key.find_first_of("[.");
    std::string doc = key.substr(0, pos);
    // A key without a selector or dot, such as config, then reads as used up and names the whole
    // record.
    if (pos == std::string::npos) pos = key.size();
    std::string sel;
    unsigned long n = 0;
    auto bad = [&](const std::string& what) {
        err = {1, "\"" + key + "\": " + what};
        return false;
    };
    if (doc == "config" || doc == "kvconf") {
        ref.target.kind = doc == "config" ? doc_kind::config : doc_kind::kvconf;
        ref.layout = doc_type_of(ref.target.kind).record;
        if (!load(dir, ref, err) || !nth_record(ref, 0, 1, "record", err)) return false;
    } else if (doc == "msgarea" || doc == "filearea") {
        ref.target.kind = doc == "msgarea" ? doc_kind::msgarea : doc_kind::filearea;
        ref.layout = doc_type_of(ref.target.kind).record;
        if (!take_index(key, pos, sel) || !number_of(sel, n)) return bad("an area is chosen by its number, [12]");
        if (!load(dir, ref, err)) return false;
        bool found = false;
        // Areas are found by the number stored at the start of each record, not by position, and
        // the first match wins. The bound leaves out a partial record at the end.
        for (std::size_t at = 0; at + ref.layout->size <= ref.bytes.size() && !found; at += ref.layout->size)
            if (load_u16(reinterpret_cast<const std::uint8_t*>(ref.bytes.data()) + at) == n) {
                ref.offset = at;
                found = true;
            }
        if (!found) {
            err = {1, ref.target.label() + " holds no area " + std::to_string(n)};
            return false;
        }
    } else if (doc == "events" || doc == "userlist") {
        ref.target.kind = doc == "events" ? doc_kind::events : doc_kind::userlist;
        ref.layout = doc_type_of(ref.target.kind).record;
        if (!take_index(key, pos, sel) || !number_of(sel, n))
            return bad("a record is chosen by its number from 1, [2]");
        if (!load(dir, ref, err) || !nth_record(ref, 0, n, "record", err)) return false;
    } else if (doc == "menu") {
        ref.target.kind = doc_kind::menu;
        if (!take_index(key, pos, sel)) return bad("a menu is chosen by its name, [MAIN]");
        // MAIN becomes MAIN.MNU; a name that already has a dot is taken as written and must pass
        // the check below.
        ref.target.name = sel.find('.') == std::string::npos ? sel + ".MNU" : sel;
        // The name leads to a menu file and nowhere else, as in a document.
        if (!is_bbs_file_name(ref.target.name, "MNU"))
            return bad("a menu is chosen by its name, [MAIN] (NAME of 1-8 characters)");
        if (!load(dir, ref, err)) return false;
        // The header is at offset 0 and gets no nth_record check, so its size is checked here
        // before anything reads it.
        if (ref.bytes.size() < menu_header::record_size) return bad("not a menu file");
        if (key.compare(pos, 7, ".lines[") == 0) {
            // Together with the next step this passes the six characters of ".lines" and leaves
            // pos on the bracket for take_index.
            ++pos;
            pos += 5;
            ref.layout = &menu_line_layout;
            if (!take_index(key, pos, sel) || !number_of(sel, n)) return bad("a line is chosen by its number from 1");
            if (!nth_record(ref, menu_header::record_size, n, "line", err)) return false;
        } else {
            ref.layout = &menu_header_layout;
        }
    } else if (doc == "filelist") {
        ref.target.kind = doc_kind::filelist;
        ref.layout = &file_entry_layout;
        unsigned long area = 0;
        if (!take_index(key, pos, sel) || !number_of(sel, area) || !take_index(key, pos, sel) || !number_of(sel, n))
            return bad("a listing entry is chosen by area number and entry number, [12][4]");
        ref.target.area = static_cast<unsigned>(area);
        if (!load(dir, ref, err) || !nth_record(ref, 0, n, "entry", err)) return false;
    } else {
        return bad("not a file (config, kvconf, msgarea, filearea, events, userlist, menu, filelist)");
    }
    if (pos < key.size() && key[pos] != '.') return bad("expected . and a field name");
    // Refuses a key such as "config.", which would otherwise reach find_fields with an empty path
    // and mean the whole record.
    if (pos + 1 == key.size()) return bad("expected a field name after the dot");
    return find_fields(ref, pos < key.size() ? key.substr(pos + 1) : "", err);
}

// An area given a number another area that is not deleted has: the screens
// refuse it (one that has it already, in a damaged file, keeps it).
std::string taken_area_number(const key_ref& ref, const std::string& old, const std::string& record) {
    const unsigned number = load_u16(reinterpret_cast<const std::uint8_t*>(record.data()));
    if (!live_areas_numbered(ref.target.kind, old, number).empty()) return {};  // this area had it already
    std::string changed = ref.bytes;
    changed.replace(ref.offset, record.size(), record);
    std::vector<std::size_t> at = live_areas_numbered(ref.target.kind, changed, number);
    if (std::find(at.begin(), at.end(), ref.offset) == at.end()) return {};  // not an area, or deleted
    for (std::size_t other : at)
        if (other != ref.offset)
            return std::to_string(number) + " is the number of another area (record " +
                   std::to_string(other / ref.layout->size + 1) + ")";
    return {};
}

// The BBS writes users and listing entries all the time: the record alone is
// locked and written in place, over what it holds by then.
template <typename Change, typename Refuse>
int set_in_place(const key_ref& ref, const Change& set_field, const Refuse& refuse) {
    // index counts from 0, unlike the key. The division is exact because these files have no
    // header and their records start at multiples of the size.
    const record_write w{
        .target = ref.target, .stored = ref.stored, .index = ref.offset / ref.layout->size, .size = ref.layout->size};
    std::string refused;
    if (write_failure failure = write_record(w, set_field, refused)) {
        std::fprintf(stderr, "kvcfg: %s; nothing written\n", shown(failure.message()).c_str());
        return 2;
    }
    // An empty refused means the field was set; a reason goes to the caller's refuse, so the
    // result is 1 and not the 2 of a failed write.
    return refused.empty() ? 0 : refuse(refused);
}

int fail(const key_error& err) {
    std::fprintf(stderr, "kvcfg: %s\n", shown(err.what).c_str());
    return err.status;
}

}  // namespace

int run_get(data_dir& dir, const std::string& key) {
    key_ref ref;
    key_error err;
    if (!resolve_key(dir, key, ref, err)) return fail(err);
    // Points into ref.bytes, which must stay unchanged while the record is exported.
    const auto* rec = reinterpret_cast<const std::uint8_t*>(ref.bytes.data()) + ref.offset;
    std::string out;
    json_writer w(out);
    if (ref.fields.empty()) {
        export_record(w, *ref.layout, rec);
    } else if (ref.single) {
        export_value(w, *ref.fields[0], rec);
        // Parsing the exported value again takes off the quotes and escapes of a text, so a script
        // gets Bob and not "Bob". Other values are printed as JSON.
        nlohmann::json v = nlohmann::json::parse(out);
        out = v.is_string() ? v.get<std::string>() : v.dump();
    } else {
        w.begin_object();
        for (const field_desc* f : ref.fields) {
            // A hidden field shows up in a group only when it is not zero. Asked for by its own
            // name, it is printed either way.
            if (f->hidden && field_value(*f, rec) == 0) continue;
            w.key(f->name);
            export_value(w, *f, rec);
        }
        w.end_object();
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

int run_set(data_dir& dir, const std::string& key, const std::string& value) {
    key_ref ref;
    key_error err;
    if (!resolve_key(dir, key, ref, err)) return fail(err);
    // Turns away whole records and groups before the value is looked at, so fields[0] below is the
    // one field meant.
    if (!ref.single) return fail({1, "\"" + key + "\": set changes one field"});
    const field_desc& f = *ref.fields[0];
    // The value as JSON when it is a number, true, false, null or a quoted text; else as text.
    jnode v;
    v.t = jnode::type::string;
    v.s = value;
    // Text and hex fields take the argument as typed: 123 stays a text there, and quotes are kept
    // as part of it.
    if (f.kind != value_kind::text && f.kind != value_kind::hex) {
        // Parsed into a node of its own because a failed parse may leave part of a value behind:
        // 12:30 yields the number 12 before the error. v then still holds the full text.
        jnode parsed;
        json_error ignored;
        if (parse_json(value, parsed, nullptr, ignored) && parsed.t != jnode::type::object &&
            parsed.t != jnode::type::array)
            v = std::move(parsed);
    }
    const std::string doc = key.substr(0, key.find('.'));
    // The one field laid onto `record`; every other byte stays as it is there.
    auto set_field = [&](std::string& record) {
        // import_value reads the old bytes and writes the new ones, so it needs a copy that does
        // not change under it.
        const std::string before = record;
        std::vector<doc_problem> problems;
        import_value(f, &v, reinterpret_cast<const std::uint8_t*>(before.data()),
                     reinterpret_cast<std::uint8_t*>(record.data()), doc, 0, problems);
        return problems.empty() ? std::string() : problems[0].what;
    };
    auto refuse = [&](const std::string& why) {
        std::fprintf(stderr, "kvcfg: %s: %s; nothing written\n", shown(key).c_str(), shown(why).c_str());
        return 1;
    };
    std::string record = ref.bytes.substr(ref.offset, ref.layout->size);
    std::string old = record;
    // A trial on a copy of the record, so a bad value is refused before any write begins. For
    // users and listing entries set_field is handed on to write_record as well.
    if (std::string why = set_field(record); !why.empty()) return refuse(why);
    // Comes before the comparison with old: these records may have changed since they were read,
    // so being equal to that earlier copy does not show that there is nothing to do.
    if (ref.target.kind == doc_kind::userlist || ref.target.kind == doc_kind::filelist)
        return set_in_place(ref, set_field, refuse);
    // Setting a field to what it already holds succeeds without writing the file.
    if (record == old) return 0;
    if (std::string why = taken_area_number(ref, old, record); !why.empty()) return refuse(why);
    pending_write w{.target = ref.target,
                    .stored = ref.stored,
                    .bytes = ref.bytes,
                    .existed = true,
                    .before = {},
                    .read = ref.read,
                    .merge_again = {}};
    // set_field changes bytes in place and never the record's length, so the records after it keep
    // their offsets.
    w.bytes.replace(ref.offset, record.size(), record);
    // Moved last, because the new contents and the area number check both need ref.bytes intact.
    w.before = std::move(ref.bytes);
    if (write_failure failure = write_files({w})) {
        std::fprintf(stderr, "kvcfg: %s; %s\n", shown(failure.message()).c_str(), failure.outcome());
        return 2;
    }
    return 0;
}
