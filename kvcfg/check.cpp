// check: every problem of the data files, one line each: "file: record: field: problem".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "bbsdata/records.h"
#include "kvcfg/commands.h"
#include "kvcfg/shown_text.h"
#include "platform/bbs_path.h"

namespace {

class report {
public:
    void add(const std::string& file, const std::string& record, const std::string& field, const std::string& what) {
        std::printf("%s: %s: %s: %s\n", shown(file).c_str(), shown(record).c_str(), shown(field).c_str(),
                    shown(what).c_str());
        ++count;
    }
    void unreadable(const std::string& file, const std::string& error) {
        std::printf("%s: -: -: cannot be read: %s\n", shown(file).c_str(), shown(error).c_str());
        failed = true;
    }
    int count = 0;
    bool failed = false;
};

// Values the screens would refuse and dates that are not dates.
void check_values(report& r, const std::string& file, const std::string& record, const record_layout& layout,
                  const std::uint8_t* rec) {
    for (const field_desc& f : layout.fields) {
        if (f.kind == value_kind::text) {
            std::string_view text(reinterpret_cast<const char*>(rec + f.off), f.size - 1);
            text = text.substr(0, text.find('\0'));
            if (long at = refused_char(f, text); at >= 0)
                r.add(file, record, field_key(f),
                      "character " + std::to_string(at + 1) + " is not taken: " + text_chars_text(f));
            continue;
        }
        if (f.hidden || f.kind == value_kind::hex) continue;
        std::int64_t v = field_value(f, rec);
        if (field_in_range(f, v)) continue;
        std::string what = f.kind == value_kind::date   ? "not a date"
                           : f.kind == value_kind::time ? "not a time of day"
                                                        : "out of range (" + field_range_text(f) + ")";
        r.add(file, record, field_key(f), std::to_string(v) + " is " + what);
    }
}

std::string record_label(doc_kind kind, std::size_t index, const std::uint8_t* rec) {
    switch (kind) {
    case doc_kind::msgarea:
    case doc_kind::filearea:
        return "area " + std::to_string(load_u16(rec)) + " (record " + std::to_string(index + 1) + ")";
    case doc_kind::userlist: return "user " + std::to_string(index + 1);
    case doc_kind::events: return "event " + std::to_string(index + 1);
    case doc_kind::menu: return "line " + std::to_string(index + 1);
    case doc_kind::filelist: return "entry " + std::to_string(index + 1);
    case doc_kind::config: return "config";
    case doc_kind::kvconf: return "colors";
    default: return "record " + std::to_string(index + 1);
    }
}

bool is_deleted(doc_kind kind, const std::uint8_t* rec) {
    switch (kind) {
    case doc_kind::msgarea: return rec[msg_area::deleted.off] != 0;
    case doc_kind::filearea: return rec[file_area::deleted.off] != 0;
    default: return false;
    }
}

// The records of a record file: values, a trailing piece, duplicate area numbers.
void check_records(report& r, doc_kind kind, const std::string& file, const std::string& bytes) {
    const record_layout& layout = *doc_type_of(kind).record;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t count = bytes.size() / layout.size;
    std::vector<std::pair<unsigned, std::size_t>> numbers;
    for (std::size_t n = 0; n < count; ++n) {
        const std::uint8_t* rec = p + n * layout.size;
        std::string label = record_label(kind, n, rec);
        check_values(r, file, label, layout, rec);
        if ((kind == doc_kind::msgarea || kind == doc_kind::filearea) && !is_deleted(kind, rec)) {
            unsigned number = load_u16(rec);
            for (auto& [other, at] : numbers)
                if (other == number && number != 0)
                    r.add(file, label, "area_number", "also the number of record " + std::to_string(at + 1));
            numbers.emplace_back(number, n);
        }
    }
    std::size_t rest = bytes.size() % layout.size;
    if (rest && (kind != doc_kind::config || count == 0))
        r.add(file, record_label(kind, count, p + count * layout.size), "-",
              "cut short (" + std::to_string(rest) + " of " + std::to_string(layout.size) + " bytes)");
    else if (kind == doc_kind::config && bytes.size() > layout.size)
        r.add(file, "config", "-", std::to_string(bytes.size() - layout.size) + " bytes beyond the record");
}

std::string resolve_problem(const std::string& stored) {
    resolved_path res = resolve_existing(stored);
    switch (res.status) {
    case resolve_status::ok: return {};
    case resolve_status::unmapped_drive:
        return std::string("drive ") + res.drive + ": is not mapped (KORVANE_DRIVE_" + res.drive + ")";
    case resolve_status::not_found: return "\"" + stored + "\" does not exist";
    default: return "\"" + stored + "\" cannot be read: " + std::strerror(res.err);
    }
}

// A listing's entries: their values, and that they say they belong to its area.
void check_listing(report& r, unsigned area, const std::string& bytes) {
    std::string name = "filelist:" + std::to_string(area);
    check_records(r, doc_kind::filelist, name, bytes);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t n = 0; (n + 1) * file_entry::record_size <= bytes.size(); ++n) {
        unsigned own = load_u16(p + n * file_entry::record_size + file_entry::area_number.off);
        if (own != area)
            r.add(name, record_label(doc_kind::filelist, n, nullptr), "area_number",
                  std::to_string(own) + " is not the area of this listing");
    }
}

void check_areas(report& r, const std::string& bytes) {
    for (std::size_t pos = 0; pos + file_area::record_size <= bytes.size(); pos += file_area::record_size) {
        file_area a;
        std::memcpy(a.data(), bytes.data() + pos, file_area::record_size);
        if (file_area_is_deleted(a)) continue;
        std::string label = record_label(doc_kind::filearea, pos / file_area::record_size, a.data());
        std::string path(a.text(file_area::path));
        std::string list(a.text(file_area::list_path));
        if (path.empty())
            r.add("filearea.bbs", label, "path", "empty");
        else if (std::string why = resolve_problem(path); !why.empty())
            r.add("filearea.bbs", label, "path", why);
        if (!list.empty())
            if (std::string why = resolve_problem(list); !why.empty()) r.add("filearea.bbs", label, "list_path", why);
        std::string listing = filelist_bbs_path(a), content, error;
        read_status rs = read_stored(listing, content, error);
        if (rs == read_status::missing && resolve_existing(listing_directory(a)).ok())
            r.add("filearea.bbs", label, "filelist.bbs", "no listing (" + listing + ")");
        else if (rs == read_status::failed && resolve_existing(listing_directory(a)).ok())
            r.unreadable(listing, error);
        else if (rs == read_status::ok)
            check_listing(r, a.get(file_area::area_number), content);
    }
}

bool names_a_menu(std::uint8_t type) {
    int i = menu_type_index(type);
    return i >= 0 && std::strncmp(menu_types[i].hint, "Menuname", 8) == 0;
}

void check_menu(report& r, const std::string& dir, const std::string& name, const std::string& bytes) {
    if (bytes.size() < menu_header::record_size ||
        load_u16(reinterpret_cast<const std::uint8_t*>(bytes.data())) != MENU_FILE_MAGIC) {
        r.add(name, "header", "magic", "not a menu file");
        return;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    check_values(r, name, "header", menu_header_layout, p);
    std::size_t count = (bytes.size() - menu_header::record_size) / menu_line::record_size;
    for (std::size_t n = 0; n < count; ++n) {
        const std::uint8_t* rec = p + menu_header::record_size + n * menu_line::record_size;
        std::string label = record_label(doc_kind::menu, n, rec);
        check_values(r, name, label, menu_line_layout, rec);
        menu_line l;
        std::memcpy(l.raw.data(), rec, menu_line::record_size);
        if (!names_a_menu(l.get(menu_line::type)) || l.get(menu_line::deleted)) continue;
        std::string data(static_cast<const record_bytes<154>&>(l).text(menu_line::data));
        std::string target = data.substr(0, data.find(' '));
        found_file found;
        if (target.empty())
            r.add(name, label, "data", "names no menu");
        else if (!find_file(dir, target + ".MNU", found))
            r.add(name, label, "data", "the menu \"" + target + "\" does not exist");
    }
    if (std::size_t rest = (bytes.size() - menu_header::record_size) % menu_line::record_size)
        r.add(name, record_label(doc_kind::menu, count, nullptr), "-",
              "cut short (" + std::to_string(rest) + " of " + std::to_string(menu_line::record_size) + " bytes)");
}

void check_menus(report& r, const std::string& config) {
    bbs_config c;
    std::memcpy(c.data(), config.data(), std::min(config.size(), c.raw.size()));
    std::string dir(c.text(bbs_config::menu_path));
    if (dir.empty()) {
        r.add("config.bbs", "config", "menu_path", "empty");
        return;
    }
    if (std::string why = resolve_problem(dir); !why.empty()) {
        r.add("config.bbs", "config", "menu_path", why);
        return;
    }
    std::vector<found_file> found;
    if (!list_matching(dir, "*.mnu", found)) {
        r.unreadable(dir, std::strerror(errno));
        return;
    }
    for (const found_file& f : found) {
        std::string bytes, error;
        if (read_stored(with_trailing_backslash(dir) + f.name, bytes, error) != read_status::ok)
            r.unreadable(f.name, error);
        else
            check_menu(r, dir, f.name, bytes);
    }
}

// Follows the chain from offset 0 as the packer does and says where it breaks.
void check_ad(report& r, const std::string& name, const std::string& bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::set<std::int64_t> seen;
    std::int64_t at = bytes.empty() ? -1 : 0, prev = -1;
    while (at != -1) {
        std::string label = "entry at " + std::to_string(at);
        if (at < 0 || static_cast<std::size_t>(at) + ad_entry::record_size > bytes.size()) {
            r.add(name, "entry at " + std::to_string(prev), "next_offset",
                  std::to_string(at) + " is not the offset of a whole entry");
            return;
        }
        if (!seen.insert(at).second) {
            r.add(name, "entry at " + std::to_string(prev), "next_offset",
                  "leads back to the entry at " + std::to_string(at));
            return;
        }
        ad_entry e;
        std::memcpy(e.data(), p + at, ad_entry::record_size);
        check_values(r, name, label, ad_entry_layout, e.data());
        if (e.get(ad_entry::prev_offset) != prev)
            r.add(name, label, "prev_offset",
                  std::to_string(e.get(ad_entry::prev_offset)) + " is not the previous entry (" + std::to_string(prev) +
                      ")");
        std::int64_t body = e.get(ad_entry::body_length);
        if (body < 0 ||
            static_cast<std::size_t>(at) + ad_entry::record_size + static_cast<std::size_t>(body) > bytes.size()) {
            r.add(name, label, "body_length", std::to_string(body) + " runs past the end of the file");
            return;
        }
        prev = at;
        at = e.get(ad_entry::next_offset);
    }
}

}  // namespace

int run_check(data_dir& dir) {
    report r;
    static const doc_kind data_files[] = {doc_kind::config, doc_kind::msgarea,  doc_kind::filearea,
                                          doc_kind::events, doc_kind::userlist, doc_kind::kvconf};
    std::string config, areas;
    bool have_config = false, have_areas = false;
    if (std::none_of(std::begin(data_files), std::end(data_files), [&](doc_kind k) {
            return resolve_existing(dir.bbs_path + doc_type_of(k).name).status != resolve_status::not_found;
        })) {
        std::fprintf(stderr, "kvcfg: the data directory %s holds no data file\n", shown(dir.bbs_path).c_str());
        return 2;
    }
    for (doc_kind k : data_files) {
        std::string name = doc_type_of(k).name, bytes, error;
        read_status rs = read_stored(dir.bbs_path + name, bytes, error);
        if (rs == read_status::failed) {
            r.unreadable(name, error);
            continue;
        }
        if (rs == read_status::missing) {
            if (k != doc_kind::kvconf) r.add(name, "-", "-", "missing");
            continue;
        }
        check_records(r, k, name, bytes);
        if (k == doc_kind::config) config = bytes, have_config = true;
        if (k == doc_kind::filearea) areas = bytes, have_areas = true;
    }
    if (have_config) check_menus(r, config);
    if (have_areas) check_areas(r, areas);
    std::vector<found_file> ads;
    if (list_matching(dir.bbs_path.empty() ? "." : dir.bbs_path, "*.ad", ads))
        for (const found_file& f : ads) {
            std::string bytes, error;
            if (read_stored(dir.bbs_path + f.name, bytes, error) != read_status::ok)
                r.unreadable(f.name, error);
            else
                check_ad(r, f.name, bytes);
        }
    if (r.failed) return 2;
    return r.count ? 1 : 0;
}
