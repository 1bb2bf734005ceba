// export and import.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "bbsdata/file_merge.h"
#include "bbsdata/shared_file.h"
#include "kvcfg/commands.h"
#include "kvcfg/export_base.h"
#include "kvcfg/shown_text.h"
#include "platform/bbs_path.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"

namespace {

// A listing is named by its area number, so area 12 gives filelist-12.json. Other documents take
// their name from the label.
std::string document_file_name(const doc_target& t) {
    if (t.kind == doc_kind::filelist) return "filelist-" + std::to_string(t.area) + ".json";
    return t.label() + ".json";
}

file_error write_local(const std::string& path, const std::string& text) { return replace_file(path, text).error; }

// The largest document read: far beyond the export of any board, small enough
// that kvcfg holds a few of them and the files they make.
constexpr std::size_t document_limit = std::size_t{1} << 30;

bool read_local(const std::string& path, std::string& out, std::string& error) {
    file_io& io = host_io();
    io_fd fd(io.open(path.c_str(), O_RDONLY));
    if (!fd) {
        error = file_error_now(path, "open").message();
        return false;
    }
    out.clear();
    struct stat st {};
    if (io.fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= document_limit)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    ssize_t n;
    while ((n = io.read_full(fd.get(), buf, sizeof buf)) > 0) {
        if (out.size() + static_cast<std::size_t>(n) > document_limit) {
            error = path + ": larger than a document may be (1 GiB)";
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (n < 0) {
        error = file_error_now(path, "read").message();
        return false;
    }
    return true;
}

// A menu or advertisement file found on disk whose name a document cannot
// carry: its export would not import.
bool has_document_name(const doc_target& t) {
    if (t.kind == doc_kind::menu) return is_bbs_file_name(t.name, "MNU");
    if (t.kind == doc_kind::ad) return is_bbs_file_name(t.name, "AD");
    return true;
}

// The document directory, made with its parents when missing (as mkdir -p).
file_error make_output_directory(const std::string& dir) {
    for (std::size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
        const std::string part = dir.substr(0, at);
        struct stat st {};
        if (!part.empty() && host_io().stat(part.c_str(), &st) != 0) {
            if (errno != ENOENT || (host_io().mkdir(part.c_str(), 0777) != 0 && errno != EEXIST))
                return file_error_now(part, "mkdir");
        } else if (!part.empty() && !S_ISDIR(st.st_mode)) {
            return file_error{part, "mkdir", ENOTDIR};
        }
        if (at == std::string::npos) return {};
    }
}

std::string output_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The data directory on this host, where the exported bytes are kept.
std::string data_dir_host(const data_dir& dir) {
    if (dir.bbs_path.empty()) return ".";
    resolved_path res = resolve_existing(dir.bbs_path);
    return res.ok() ? res.host : dir.bbs_path;
}

// Keeps what a document is exported from, so that its import finds it again.
void keep_exported(const data_dir& dir, const doc_target& t, const std::string& stored, std::string_view bytes) {
    resolved_path file = resolve_existing(stored);
    std::string why = file.ok() ? keep_export_base(data_dir_host(dir), file.host, bytes) : "not found again";
    if (!why.empty())
        std::fprintf(stderr,
                     "kvcfg: warning: %s: the exported bytes are not kept (%s); should another program change the "
                     "file, importing this document will be refused\n",
                     shown(t.label()).c_str(), shown(why).c_str());
}

}  // namespace

int run_export(data_dir& dir, const std::vector<std::string>& files, const std::string& out_dir) {
    std::vector<doc_target> targets;
    for (const std::string& f : files) {
        doc_target t;
        std::string error;
        if (!parse_target(f, t, error)) {
            std::fprintf(stderr, "kvcfg: %s\n", shown(error).c_str());
            return 1;
        }
        targets.push_back(t);
    }
    std::vector<unreached_place> unreached;
    if (files.empty()) targets = all_targets(dir, &unreached);
    if (targets.empty()) {
        std::fprintf(stderr, "kvcfg: the data directory %s holds no data file\n", shown(dir.bbs_path).c_str());
        return 2;
    }
    int status = 0;
    // The documents that can be written are; what could not be reached is named.
    for (const unreached_place& u : unreached) {
        std::fprintf(stderr, "kvcfg: %s in %s not exported: %s\n", shown(u.what).c_str(), shown(u.stored).c_str(),
                     shown(u.why).c_str());
        status = 1;
    }
    if (out_dir != "-") {
        if (file_error e = make_output_directory(out_dir)) {
            std::fprintf(stderr, "kvcfg: %s\n", shown(e.message()).c_str());
            return 2;
        }
    }
    for (const doc_target& t : targets) {
        std::string stored, bytes, error;
        if (!has_document_name(t)) {
            std::fprintf(
                stderr,
                "kvcfg: %s: not a name of the BBS (NAME.MNU or NAME.AD, NAME of 1-8 characters); not exported\n",
                shown(t.label()).c_str());
            status = 2;
            continue;
        }
        if (!target_path(dir, t, stored, error)) {
            std::fprintf(stderr, "kvcfg: %s: %s\n", shown(t.label()).c_str(), shown(error).c_str());
            status = 2;
            continue;
        }
        read_status rs = read_stored(stored, bytes, error);
        if (rs == read_status::missing) {
            std::fprintf(stderr, "kvcfg: %s: no such file\n", shown(stored).c_str());
            status = 2;
            continue;
        }
        if (rs == read_status::failed) {
            std::fprintf(stderr, "kvcfg: %s\n", shown(error).c_str());
            status = 2;
            continue;
        }
        keep_exported(dir, t, stored, bytes);
        std::string doc = export_document(t, bytes);
        if (out_dir == "-") {
            std::fwrite(doc.data(), 1, doc.size(), stdout);
            continue;
        }
        if (file_error e = write_local(output_path(out_dir, document_file_name(t)), doc)) {
            std::fprintf(stderr, "kvcfg: %s\n", shown(e.message()).c_str());
            status = 2;
        }
    }
    return status;
}

namespace {

struct import_job {
    std::string path;  // the document's file
    std::string text;
    doc_target target;
    std::string stored;       // the data file it stands for
    std::string bytes;        // what that file is to hold
    std::string where_error;  // the data file could not be located or read
    bool unreadable = false;
    bool ok = false;
    std::vector<doc_problem> problems;
    export_origin origin;  // what the document says it was exported from
};

// What the data files held when they were read: the documents are checked against these bytes.
struct read_files {
    std::map<std::string, std::string> bytes;  // stored path -> bytes, of files that exist
    // Filled together with bytes under the same key, so each stamp belongs to the bytes beside it.
    std::map<std::string, file_stamp> stamps;
};

void import_one(data_dir& dir, read_files& current, import_job& job, bool as_is) {
    job.stored.clear();
    job.where_error.clear();
    job.problems.clear();
    job.unreadable = false;
    current_bytes lookup = [&](const doc_target& t) -> const std::string* {
        if (!target_path(dir, t, job.stored, job.where_error)) return nullptr;
        auto it = current.bytes.find(job.stored);
        if (it != current.bytes.end()) return &it->second;
        std::string bytes, e;
        file_stamp stamp;
        read_status rs = read_stored(job.stored, bytes, e, &stamp);
        if (rs == read_status::failed) {
            job.where_error = e;
            job.unreadable = true;
        }
        if (rs != read_status::ok) return nullptr;
        current.stamps[job.stored] = stamp;
        return &(current.bytes[job.stored] = std::move(bytes));
    };
    job.ok = import_document(job.text, lookup, job.target, job.bytes, job.problems, as_is, &job.origin);
}

// What the BBS and others wrote since the export stays: the document's
// changes from the bytes it was exported from are laid onto the file as it
// is now, record by record. False, with one line per reason, when that
// cannot be done (nothing of it is then written).
bool lay_on_since_export(const data_dir& dir, import_job& job, const std::string& now,
                         std::vector<std::string>& refusals) {
    if (origin_holds(job.origin, now)) return true;  // unchanged since the export: written as the document says
    const std::string label = job.target.label();
    const std::string again = "export " + label + " again, make the changes in the new document and import that";
    if (!job.origin.given) {
        refusals.push_back(label +
                           " holds other records than the document, which does not say what it was exported from "
                           "(made by hand, or by an older kvcfg): " +
                           again);
        return false;
    }
    const record_file_kind* kind = record_kind_of(job.target.kind);
    std::string base;
    if (!kind || !find_export_base(data_dir_host(dir), job.origin, base)) {
        refusals.push_back(label + " was changed since the document was exported, and " +
                           (kind ? "the exported bytes are no longer kept in " + dir.bbs_path + ".kvcfg-exports"
                                 : std::string("such a file is not merged")) +
                           ": " + again);
        return false;
    }
    file_merge_result merged = merge_record_file(*kind, base, now, job.bytes);
    for (const file_conflict& c : merged.open) {
        std::string where = c.record.empty() ? label : label + ": " + c.record;
        if (c.field == whole_record)
            refusals.push_back(where +
                               (c.deleted_here ? ": left out of the document, but changed in the file"
                                               : ": changed in the document, but removed from the file") +
                               " since the export");
        else
            refusals.push_back(where + ": " + c.field_name +
                               ": changed both in the document and in the file since the export");
    }
    if (!merged.open.empty()) return false;
    job.bytes = std::move(merged.bytes);
    return true;
}

// The user list and a listing, which the BBS writes all the time, may be
// written again between kvcfg's reading and its lock: the document's changes
// are then laid onto the file as it is under the lock, so the commit (all the
// documents or none) keeps what the BBS wrote. `wanted` is the document's
// file, `first` the file as first read.
std::function<bool(const std::string&, std::string&, std::string&)> merge_again_for(const data_dir& dir,
                                                                                    const import_job& job,
                                                                                    const std::string& first,
                                                                                    const std::string& wanted) {
    if (job.target.kind != doc_kind::userlist && job.target.kind != doc_kind::filelist) return {};
    const record_file_kind* kind = record_kind_of(job.target.kind);
    std::string base;
    if (origin_holds(job.origin, first) || !job.origin.given)
        base = first;
    else if (!find_export_base(data_dir_host(dir), job.origin, base))
        return {};
    const std::string label = job.target.label();
    return [kind, base = std::move(base), wanted, label](const std::string& now, std::string& bytes, std::string& why) {
        file_merge_result merged = merge_record_file(*kind, base, now, wanted);
        if (!merged.open.empty()) {
            const file_conflict& c = merged.open[0];
            why = (c.record.empty() ? std::string() : c.record + ": ") +
                  (c.field == whole_record ? std::string("the record") : c.field_name) +
                  " was changed by another program meanwhile, and by the document";
            return false;
        }
        bytes = std::move(merged.bytes);
        return true;
    };
}

}  // namespace

// A value the screens would refuse: with --as-is a warning, else a refusal that says how to write it.
void report_problem(const import_job& j, const doc_problem& p, bool as_is) {
    if (p.screens_only && as_is)
        std::fprintf(stderr, "%s: line %d: %s: warning: %s; written as it is\n", shown(j.path).c_str(), p.line,
                     shown(p.path).c_str(), shown(p.what).c_str());
    else
        std::fprintf(stderr, "%s: line %d: %s: %s%s\n", shown(j.path).c_str(), p.line, shown(p.path).c_str(),
                     shown(p.what).c_str(), p.screens_only ? " (import --as-is writes it as it is)" : "");
}

int run_import(data_dir& dir, const std::vector<std::string>& documents, bool as_is) {
    read_files current;
    std::vector<import_job> jobs(documents.size());
    for (std::size_t n = 0; n < documents.size(); ++n) {
        std::string error;
        jobs[n].path = documents[n];
        if (!read_local(documents[n], jobs[n].text, error)) {
            std::fprintf(stderr, "kvcfg: %s\n", shown(error).c_str());
            return 2;
        }
        import_one(dir, current, jobs[n], as_is);
    }
    // Menus and listings are found through the configuration and the file areas:
    // those of this import when it brings them, so a whole board can be imported
    // into an empty directory.
    bool relocate = false;
    for (const import_job& j : jobs) {
        if (!j.ok) continue;
        if (j.target.kind == doc_kind::config) {
            dir.config_read = dir.has_config = relocate = true;
            dir.config_bytes = j.bytes;
        } else if (j.target.kind == doc_kind::filearea) {
            dir.areas_read = dir.has_areas = relocate = true;
            dir.areas_bytes = j.bytes;
        }
    }
    if (relocate)
        for (import_job& j : jobs)
            if (j.target.kind == doc_kind::menu || j.target.kind == doc_kind::filelist)
                import_one(dir, current, j, as_is);
    std::vector<pending_write> writes;
    std::set<std::string> targets;
    bool refused = false;
    for (import_job& j : jobs) {
        for (const doc_problem& p : j.problems) report_problem(j, p, as_is);
        if (!j.ok) {
            refused = true;
            continue;
        }
        if (!j.where_error.empty()) {
            std::fprintf(stderr, "%s: %s: %s\n", shown(j.path).c_str(), shown(j.target.label()).c_str(),
                         shown(j.where_error).c_str());
            if (j.unreadable) return 2;
            refused = true;
            continue;
        }
        if (!targets.insert(j.stored).second) {
            std::fprintf(stderr, "%s: %s is given by another document too\n", shown(j.path).c_str(),
                         shown(j.target.label()).c_str());
            refused = true;
        }
        auto now = current.bytes.find(j.stored);
        const std::string wanted = now != current.bytes.end() ? j.bytes : std::string();
        if (now != current.bytes.end() && now->second != j.bytes) {
            std::vector<std::string> refusals;
            if (!lay_on_since_export(dir, j, now->second, refusals)) {
                for (const std::string& r : refusals)
                    std::fprintf(stderr, "%s: %s\n", shown(j.path).c_str(), shown(r).c_str());
                refused = true;
                continue;
            }
        }
        // A file that already holds these bytes is left alone: its date and identity stay.
        if (now != current.bytes.end() && now->second == j.bytes) continue;
        pending_write w{.target = j.target,
                        .stored = j.stored,
                        .bytes = std::move(j.bytes),
                        .existed = false,
                        .before = {},
                        .read = {},
                        .merge_again = {}};
        if (now != current.bytes.end()) {
            w.existed = true;
            w.before = std::move(now->second);
            w.read = current.stamps[j.stored];
            w.merge_again = merge_again_for(dir, j, w.before, wanted);
        }
        writes.push_back(std::move(w));
    }
    if (refused) {
        std::fputs("kvcfg: nothing written\n", stderr);
        return 1;
    }
    if (write_failure f = write_files(writes)) {
        std::fprintf(stderr, "kvcfg: %s; %s\n", shown(f.message()).c_str(), f.outcome());
        return 2;
    }
    return 0;
}
