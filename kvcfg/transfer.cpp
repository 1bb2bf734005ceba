// export and import.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "kvcfg/commands.h"
#include "platform/host_file.h"

namespace {

std::string document_file_name(const doc_target& t) {
    if (t.kind == doc_kind::filelist) return "filelist-" + std::to_string(t.area) + ".json";
    return t.label() + ".json";
}

bool write_local(const std::string& path, const std::string& text, std::string& error) {
    return replace_file_contents(path, text.data(), text.size(), error);
}

bool read_local(const std::string& path, std::string& out, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    out.clear();
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) error = path + ": read error";
    return !bad;
}

}  // namespace

int run_export(data_dir& dir, const std::vector<std::string>& files, const std::string& out_dir) {
    std::vector<doc_target> targets;
    for (const std::string& f : files) {
        doc_target t;
        std::string error;
        if (!parse_target(f, t, error)) {
            std::fprintf(stderr, "kvcfg: %s\n", error.c_str());
            return 1;
        }
        targets.push_back(t);
    }
    if (files.empty()) targets = all_targets(dir);
    int status = 0;
    for (const doc_target& t : targets) {
        std::string stored, bytes, error;
        if (!target_path(dir, t, stored, error)) {
            std::fprintf(stderr, "kvcfg: %s: %s\n", t.label().c_str(), error.c_str());
            status = 2;
            continue;
        }
        read_status rs = read_stored(stored, bytes, error);
        if (rs == read_status::missing) {
            std::fprintf(stderr, "kvcfg: %s: no such file\n", stored.c_str());
            status = 2;
            continue;
        }
        if (rs == read_status::failed) {
            std::fprintf(stderr, "kvcfg: %s\n", error.c_str());
            status = 2;
            continue;
        }
        std::string doc = export_document(t, bytes);
        if (out_dir == "-") {
            std::fwrite(doc.data(), 1, doc.size(), stdout);
            continue;
        }
        std::string path = out_dir + "/" + document_file_name(t);
        if (!write_local(path, doc, error)) {
            std::fprintf(stderr, "kvcfg: %s\n", error.c_str());
            status = 2;
        }
    }
    return status;
}

int run_import(data_dir& dir, const std::vector<std::string>& documents) {
    std::vector<pending_write> writes;
    std::map<std::string, std::string> current;  // stored path -> bytes, of files that exist
    bool refused = false;
    for (const std::string& doc_path : documents) {
        std::string text, error;
        if (!read_local(doc_path, text, error)) {
            std::fprintf(stderr, "kvcfg: %s\n", error.c_str());
            return 2;
        }
        std::string stored;
        std::string where_error;
        bool unreadable = false;
        current_bytes lookup = [&](const doc_target& t) -> const std::string* {
            if (!target_path(dir, t, stored, where_error)) return nullptr;
            auto it = current.find(stored);
            if (it != current.end()) return &it->second;
            std::string bytes, e;
            read_status rs = read_stored(stored, bytes, e);
            if (rs == read_status::failed) {
                where_error = e;
                unreadable = true;
            }
            if (rs != read_status::ok) return nullptr;
            return &(current[stored] = std::move(bytes));
        };
        doc_target target;
        std::string bytes;
        std::vector<doc_problem> problems;
        bool ok = import_document(text, lookup, target, bytes, problems);
        for (const doc_problem& p : problems)
            std::fprintf(stderr, "%s: line %d: %s: %s\n", doc_path.c_str(), p.line, p.path.c_str(), p.what.c_str());
        if (!ok) {
            refused = true;
            continue;
        }
        if (!where_error.empty()) {
            std::fprintf(stderr, "%s: %s: %s\n", doc_path.c_str(), target.label().c_str(), where_error.c_str());
            if (unreadable) return 2;
            refused = true;
            continue;
        }
        for (const pending_write& w : writes)
            if (w.stored == stored) {
                std::fprintf(stderr, "%s: %s is given by another document too\n", doc_path.c_str(),
                             target.label().c_str());
                refused = true;
            }
        writes.push_back({target, stored, std::move(bytes)});
    }
    if (refused) {
        std::fputs("kvcfg: nothing written\n", stderr);
        return 1;
    }
    std::string error;
    if (!write_files(writes, error)) {
        std::fprintf(stderr, "kvcfg: %s; nothing written\n", error.c_str());
        return 2;
    }
    return 0;
}
