// Records for tests: the bytes of one record or a list of them, and the
// areas, events and users most tests start from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbsdata/records.h"
#include "platform/packed_date.h"
#include "test_support.h"

template <typename R>
std::string bytes_of_record(const R& r) {
    return std::string(reinterpret_cast<const char*>(r.raw.data()), R::record_size);
}

template <typename R>
void append_record(std::string& out, const R& r) {
    out.append(reinterpret_cast<const char*>(r.raw.data()), R::record_size);
}

// A file's bytes: the records one after another.
template <typename R>
std::string records_of(const std::vector<R>& recs) {
    std::string s;
    for (const R& r : recs) append_record(s, r);
    return s;
}

// A message area as the editor makes a new one (privilege 10, no flags), numbered and named.
inline msg_area make_msg_area(std::uint16_t number, const std::string& name) {
    msg_area a;
    msg_area_init_new(a, 10, 0);
    a.set(msg_area::area_number, number);
    a.set(msg_area::name, name);
    return a;
}

// A file area with its number, name, path and privilege 10; every other byte zero.
inline file_area make_file_area(std::uint16_t number, const std::string& name, const std::string& path = "") {
    file_area a;
    a.set(file_area::area_number, number);
    a.set(file_area::name, name);
    a.set(file_area::path, path);
    a.set(file_area::access_priv, 10);
    return a;
}

// An event as the editor makes a new one, titled.
inline event_rec make_event(const std::string& title) {
    event_rec e;
    event_init_new(e);
    e.set(event_rec::title, title);
    return e;
}

// A configuration with the editor's defaults.
inline bbs_config make_config() {
    bbs_config cfg;
    config_set_defaults(cfg);
    return cfg;
}

// A listing entry in area 3, uploaded on 29 February 1996.
inline file_entry make_entry(const std::string& name, const std::string& description = "") {
    file_entry e;
    e.set(file_entry::file_name, name);
    e.set(file_entry::area_number, 3);
    e.set(file_entry::description, description);
    e.set(file_entry::upload_date, pack_date(1996, 2, 29));
    return e;
}

// A user with privilege 10, 24 screen lines and a marked reserved byte (230), which must be written back as read.
inline user_rec make_user(const std::string& name, const std::string& city) {
    user_rec u;
    u.set(user_rec::user_name, name);
    u.set(user_rec::city, city);
    u.set(user_rec::std_priv, 10);
    u.set(user_rec::screen_length, 24);
    u.data()[230] = 0xAB;
    return u;
}

// A new menu's header (the editor's colours and prompt), with this prompt when one is given.
inline menu_header make_menu_header(const char* prompt = nullptr) {
    menu_header h;
    menu_header_init(h);
    if (prompt) h.set(menu_header::prompt, prompt);
    return h;
}

// A menu line in the editor's colours, numbered, with this text and type.
inline menu_line make_menu_line(std::uint16_t number, const std::string& text, std::uint8_t type = 0) {
    menu_line l;
    menu_line_init(l, number);
    l.set(menu_line::text, text);
    l.set(menu_line::type, type);
    return l;
}

// A data directory kvconf2 starts on without a question: this configuration,
// the other data files empty.
inline void write_data_files(const temp_dir& dir, const bbs_config& cfg = make_config()) {
    write_file(dir.file("config.bbs"), bytes_of_record(cfg));
    for (const char* n : {"events.bbs", "userlist.bbs", "msgarea.bbs", "filearea.bbs"}) write_file(dir.file(n), "");
}
