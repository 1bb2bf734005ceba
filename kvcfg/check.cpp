// check: every problem of the data files, one line each: "file: record: field: problem"
// (the board checks of bbsdata, which the editor runs at start-up too).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "bbsdata/board_check.h"
#include "bbsdata/records.h"
#include "kvcfg/commands.h"
#include "kvcfg/shown_text.h"
#include "platform/bbs_path.h"

namespace {

// Prints each problem the moment it is reported and keeps only what run_check needs for its exit
// status: how many problems there were, and whether something could not be read.
class report {
public:
    void add(const std::string& file, const std::string& record, const std::string& field, const std::string& what) {
        std::printf("%s: %s: %s: %s\n", shown(file).c_str(), shown(record).c_str(), shown(field).c_str(),
                    shown(what).c_str());
        ++count;
    }
    // Leaves count alone: failed by itself decides the exit status, whatever count holds.
    void unreadable(const std::string& file, const std::string& error) {
        std::printf("%s: -: -: cannot be read: %s\n", shown(file).c_str(), shown(error).c_str());
        failed = true;
    }
    int count = 0;
    bool failed = false;
};

// The board checks' problems, printed in the order they were found.
void print(report& r, board_check& b) {
    for (const board_problem& p : b.problems) {
        if (p.unreadable)
            r.unreadable(p.file, p.what);
        else
            r.add(p.file, p.record, p.field, p.what);
    }
    // run_check calls this after each step with the same board_check, so problems left here would
    // be printed and counted again.
    b.problems.clear();
}

// doc_kind::config arrives through the default, as would a kind newly added to data_files without
// a case here.
board_file board_file_of(doc_kind k) {
    switch (k) {
    case doc_kind::msgarea: return board_file::msgarea;
    case doc_kind::filearea: return board_file::filearea;
    case doc_kind::events: return board_file::events;
    case doc_kind::userlist: return board_file::userlist;
    case doc_kind::kvconf: return board_file::kvconf;
    default: return board_file::config_bbs;
    }
}

}  // namespace

int run_check(data_dir& dir) {
    report r;
    static const doc_kind data_files[] = {doc_kind::config, doc_kind::msgarea,  doc_kind::filearea,
                                          doc_kind::events, doc_kind::userlist, doc_kind::kvconf};
    board_check b;
    b.read = [](const std::string& stored, std::string& out, std::string& error) {
        switch (read_stored(stored, out, error)) {
        case read_status::ok: return stored_read::ok;
        case read_status::missing: return stored_read::missing;
        default: return stored_read::failed;
        }
    };
    std::string config, areas;
    bool have_config = false, have_areas = false;
    // Only not_found counts as absent. A file that fails to resolve for another reason lets the
    // check go on, and the loop below reports it.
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
            // kvconf.cfg may be absent without a problem; each of the other five counts as one.
            if (k != doc_kind::kvconf) r.add(name, "-", "-", "missing");
            continue;
        }
        b.records(board_file_of(k), name, bytes);
        print(r, b);
        // The flag, not the length, tells that the file was read, so an empty config.bbs still
        // reaches the menu check.
        if (k == doc_kind::config) config = bytes, have_config = true;
        if (k == doc_kind::filearea) areas = bytes, have_areas = true;
    }
    // Skipped without config.bbs, whose absence or read failure the loop has already reported.
    if (have_config) b.menus(config);
    print(r, b);
    if (have_areas) b.file_areas(areas);
    print(r, b);
    b.ads(dir.bbs_path);
    print(r, b);
    // Unreadable outranks problems: three problems and one unreadable file give 2, three problems
    // alone give 1.
    if (r.failed) return 2;
    return r.count ? 1 : 0;
}
