#include "platform/bbs_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "platform/file_io.h"
#include "platform/host_path.h"
#include "platform/new_files.h"
#include "platform/packed_date.h"

// ---------------------------------------------------------------------------
// The directory cache: one read of a directory gives a map from the folded
// (upper-case) name to the real names that fold to it.

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string folded(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = fold(c);
    return r;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool same_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The real names of one directory in an open-addressing table keyed by the
// folded name (hashed on the fly, so no folded copy is stored): one flat array
// of names and one of slots, cheap to build and to search for 100,000 names.
class name_table {
public:
    void reserve(std::size_t n) {
        names_.reserve(n);
        rehash(n);
    }
    void insert(std::string name) {
        if ((names_.size() + 1) * 2 > slots_.size()) rehash(names_.size() + 1);
        names_.push_back(std::move(name));
        place(static_cast<std::uint32_t>(names_.size() - 1));
    }
    // Calls f(real) for every name that folds like `key`.
    template <typename F>
    void for_each_match(std::string_view key, F f) const {
        if (slots_.empty()) return;
        std::size_t h = hash(key), mask = slots_.size() - 1;
        std::uint32_t t = tag(h);
        for (std::size_t i = h & mask; slots_[i].used; i = (i + 1) & mask) {
            if (slots_[i].tag != t) continue;  // spares a look at a name that can't match
            const std::string& n = names_[slots_[i].index];
            if (!n.empty() && same_folded(n, key)) f(n);
        }
    }
    bool contains(std::string_view name) const {
        bool found = false;
        for_each_match(name, [&](const std::string& n) { found = found || n == name; });
        return found;
    }
    // Removed names stay as empty strings until the next rehash.
    void erase(std::string_view name) {
        if (slots_.empty() || name.empty()) return;
        std::size_t h = hash(name), mask = slots_.size() - 1;
        for (std::size_t i = h & mask; slots_[i].used; i = (i + 1) & mask) {
            std::string& n = names_[slots_[i].index];
            if (n == name) {
                n.clear();
                return;
            }
        }
    }
    template <typename F>
    void for_each(F f) const {
        for (const std::string& n : names_)
            if (!n.empty()) f(n);
    }

private:
    struct slot {
        std::uint32_t index = 0;
        std::uint32_t tag : 31 = 0;
        std::uint32_t used : 1 = 0;
    };
    static std::size_t hash(std::string_view s) {
        std::uint64_t h = 1469598103934665603ull;
        for (char c : s) h = (h ^ static_cast<unsigned char>(fold(c))) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    static std::uint32_t tag(std::size_t h) { return static_cast<std::uint32_t>((h >> 32) & 0x7FFFFFFFu); }
    void place(std::uint32_t index) {
        std::size_t h = hash(names_[index]), mask = slots_.size() - 1;
        std::size_t i = h & mask;
        while (slots_[i].used) i = (i + 1) & mask;
        slots_[i].index = index;
        slots_[i].tag = tag(h) & 0x7FFFFFFFu;
        slots_[i].used = 1;
    }
    void rehash(std::size_t want) {
        std::vector<std::string> kept;
        kept.reserve(std::max(names_.capacity(), want));
        for (std::string& n : names_)
            if (!n.empty()) kept.push_back(std::move(n));
        names_ = std::move(kept);
        std::size_t size = 16;
        while (size < want * 2 + 2) size *= 2;
        slots_.assign(size, slot{});
        for (std::size_t k = 0; k < names_.size(); ++k) place(static_cast<std::uint32_t>(k));
    }
    std::vector<std::string> names_;
    std::vector<slot> slots_;
};

struct dir_listing {
    name_table names;
    timespec mtime{};
    // The listing was read so soon after the directory last changed that a
    // further change within the same timestamp tick could go unnoticed.
    bool racy = false;
};

std::unordered_map<std::string, dir_listing> dir_cache;
// Bumped whenever a cached listing is read again, loses a name or is dropped:
// resolutions remembered from before may then be stale.
unsigned long cache_generation = 0;

// The one directory kept open for dating its files (find_file on many names
// of one directory); closed when another directory is asked for.
struct open_dir_handle {
    std::string host_dir;
    int fd = -1;
    void close() {
        if (fd >= 0) host_io().close(fd);
        fd = -1;
        host_dir.clear();
    }
    int get(const std::string& dir) {
        if (fd >= 0 && dir == host_dir) return fd;
        close();
        fd = host_io().open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) host_dir = dir;
        return fd;
    }
} open_dir;

const char* as_dir(const std::string& host_dir) { return host_dir.empty() ? "." : host_dir.c_str(); }

// Reads a directory into the cache; false with errno when it can't be listed.
dir_listing* load_listing(const std::string& host_dir) {
    struct stat st {};
    if (host_io().stat(as_dir(host_dir), &st) != 0) return nullptr;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return nullptr;
    }
    std::vector<std::string> names;
    if (!host_io().list_names(as_dir(host_dir), names)) return nullptr;
    dir_listing fresh;
    fresh.mtime = st.st_mtim;
    fresh.names.reserve(names.size());
    for (std::string& n : names) fresh.names.insert(std::move(n));
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // (A directory dated in the future is trusted to its timestamp: racy only
    // for the second or two after a change.)
    fresh.racy = now.tv_sec >= st.st_mtim.tv_sec && now.tv_sec <= st.st_mtim.tv_sec + 1;
    dir_listing& slot = dir_cache[host_dir];
    slot = std::move(fresh);
    ++cache_generation;
    // The directory may have been replaced under the same name.
    if (open_dir.host_dir == host_dir) open_dir.close();
    return &slot;
}

dir_listing* cached_listing(const std::string& host_dir) {
    auto it = dir_cache.find(host_dir);
    if (it != dir_cache.end()) return &it->second;
    return load_listing(host_dir);
}

// Before answering "not found": has the directory changed since it was read?
dir_listing* recheck_listing(const std::string& host_dir, dir_listing* l) {
    struct stat st {};
    if (host_io().stat(as_dir(host_dir), &st) != 0) return l;
    if (!l->racy && same_time(st.st_mtim, l->mtime)) return l;
    dir_listing* fresh = load_listing(host_dir);
    return fresh ? fresh : l;
}

bool has_lower(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

// Picks the real name for `name` among those that fold alike: the exact
// spelling, else the all-upper-case one, else the smallest.
const std::string* choose(const name_table& t, std::string_view name) {
    const std::string* exact = nullptr;
    const std::string* upper = nullptr;
    const std::string* smallest = nullptr;
    t.for_each_match(name, [&](const std::string& c) {
        if (c == name) exact = &c;
        if (!has_lower(c)) upper = &c;
        if (!smallest || c < *smallest) smallest = &c;
    });
    return exact ? exact : upper ? upper : smallest;
}

void note_added(const std::string& host_dir, const std::string& name) {
    auto it = dir_cache.find(host_dir);
    if (it == dir_cache.end()) return;
    if (!it->second.names.contains(name)) it->second.names.insert(name);
}

void note_removed(const std::string& host_dir, const std::string& name) {
    auto it = dir_cache.find(host_dir);
    if (it == dir_cache.end()) return;
    it->second.names.erase(name);
    ++cache_generation;
}

enum class lookup_result { found, missing, error };

// Finds the real spelling of one component in a host directory.
lookup_result lookup_name(const std::string& host_dir, std::string_view name, std::string& real, int& err) {
    dir_listing* l = cached_listing(host_dir);
    if (!l) {
        // A directory that may be searched but not listed: the exact spelling still works.
        err = errno;
        struct stat st {};
        std::string p = path_in(host_dir, name);
        if (host_io().stat(p.c_str(), &st) == 0) {
            real = std::string(name);
            return lookup_result::found;
        }
        if (err == ENOENT || err == ENOTDIR) return lookup_result::missing;
        return lookup_result::error;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (const std::string* c = choose(l->names, name)) {
            real = *c;
            return lookup_result::found;
        }
        if (attempt == 0) l = recheck_listing(host_dir, l);
    }
    return lookup_result::missing;
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

struct split_path {
    resolve_status status = resolve_status::ok;
    char drive = 0;
    std::string root;                     // host directory the components start from ("" = current)
    bool bounded = false;                 // ".." stops at the root
    std::vector<std::string_view> parts;  // components after "." and ".." are applied
    bool trailing_sep = false;
};

split_path split_stored(std::string_view s) {
    split_path sp;
    if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
        sp.drive = fold(s[0]);
        char var[] = "KORVANE_DRIVE_X";
        var[sizeof var - 2] = sp.drive;
        const char* base = std::getenv(var);
        if (!base || !*base) {
            sp.status = resolve_status::unmapped_drive;
            return sp;
        }
        sp.root = base;
        // "/srv/bbs/" and "/srv/bbs" name the same directory (and the same cache entry).
        while (sp.root.size() > 1 && sp.root.back() == '/') sp.root.pop_back();
        sp.bounded = true;
        s.remove_prefix(2);
    } else if (!s.empty() && is_sep(s[0])) {
        sp.root.assign(1, '/');  // not = "/": GCC 12 reports a false overlap here (its bug 105651)
        sp.bounded = true;
    }
    std::size_t climbs = 0;  // leading ".." of a relative path
    std::size_t i = 0;
    std::string_view last;
    while (i < s.size()) {
        while (i < s.size() && is_sep(s[i])) ++i;
        std::size_t j = i;
        while (j < s.size() && !is_sep(s[j])) ++j;
        std::string_view c = s.substr(i, j - i);
        i = j;
        last = c;
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (sp.parts.size() > climbs)
                sp.parts.pop_back();
            else if (!sp.bounded) {
                sp.parts.push_back(c);
                ++climbs;
            }
            continue;
        }
        sp.parts.push_back(c);
    }
    // "DIR\", "DIR\." and "DIR\.." name directories, never a file to create.
    sp.trailing_sep = (!s.empty() && is_sep(s.back())) || last == "." || last == "..";
    return sp;
}

// Takes the drive into `r`; false, with `r` saying why, when the path has no
// host directory to start from (an unmapped drive).
bool can_start(const split_path& sp, resolved_path& r) {
    r.drive = sp.drive;
    if (sp.status == resolve_status::ok) return true;
    r.status = sp.status;
    r.err = ENOENT;
    return false;
}

resolved_path resolve(std::string_view stored, bool for_create) {
    resolved_path r;
    split_path sp = split_stored(stored);
    if (!can_start(sp, r)) return r;
    if (for_create && (sp.parts.empty() || sp.trailing_sep)) {
        r.status = resolve_status::not_found;
        r.err = EISDIR;
        return r;
    }
    std::string cur = sp.root;
    for (std::size_t k = 0; k < sp.parts.size(); ++k) {
        std::string_view c = sp.parts[k];
        if (c == "..") {  // leading climb out of the current directory
            cur = path_in(cur, c);
            continue;
        }
        bool last_part = k + 1 == sp.parts.size();
        // The exact spelling wins; where it exists, a directory not read yet
        // (say the host's /home on the way to a data directory) needn't be listed.
        if (dir_cache.find(cur) == dir_cache.end()) {
            struct stat st {};
            std::string exact = path_in(cur, c);
            if (host_io().stat(exact.c_str(), &st) == 0) {
                cur = std::move(exact);
                continue;
            }
        }
        std::string real;
        int err = 0;
        lookup_result lr = lookup_name(cur, c, real, err);
        // A directory we may write to but not list: create with the spelling given.
        if (lr == lookup_result::error && for_create && last_part && err == EACCES) lr = lookup_result::missing;
        if (lr == lookup_result::error) {
            r.status = resolve_status::error;
            r.err = err;
            r.host = path_in(cur, c);
            return r;
        }
        if (lr == lookup_result::missing) {
            if (for_create && last_part) {
                r.host = path_in(cur, c);
                r.status = resolve_status::ok;
                return r;
            }
            r.status = resolve_status::not_found;
            r.err = ENOENT;
            r.host = path_in(cur, c);
            return r;
        }
        cur = path_in(cur, real);
    }
    r.status = resolve_status::ok;
    r.host = cur.empty() ? "." : cur;
    return r;
}

}  // namespace

resolved_path resolve_existing(std::string_view stored) { return resolve(stored, false); }
resolved_path resolve_for_create(std::string_view stored) { return resolve(stored, true); }

resolved_path make_directories(std::string_view stored) {
    resolved_path r;
    split_path sp = split_stored(stored);
    if (!can_start(sp, r)) return r;
    std::string cur = sp.root;
    for (std::string_view c : sp.parts) {
        if (c == "..") {  // leading climb out of the current directory
            cur = path_in(cur, c);
            continue;
        }
        std::string real;
        int err = 0;
        lookup_result lr = lookup_name(cur, c, real, err);
        if (lr == lookup_result::error) {
            r.status = resolve_status::error;
            r.err = err;
            r.host = path_in(cur, c);
            return r;
        }
        if (lr == lookup_result::missing) {
            real = std::string(c);
            const std::string host = path_in(cur, real);
            if (host_io().mkdir(host.c_str(), 0777) != 0 && errno != EEXIST) {
                r.status = resolve_status::error;
                r.err = errno;
                r.host = host;
                return r;
            }
            note_added(cur, real);
        }
        cur = path_in(cur, real);
        struct stat st {};
        if (host_io().stat(cur.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            r.status = resolve_status::error;
            r.err = ENOTDIR;
            r.host = cur;
            return r;
        }
    }
    r.status = resolve_status::ok;
    r.host = cur.empty() ? "." : cur;
    return r;
}

std::string unmapped_drive_notice(char drive) {
    char d = fold(drive);
    std::string s = "Notice: drive ";
    s += d;
    s += ": is not mapped; set KORVANE_DRIVE_";
    s += d;
    s += " to the host directory that stands for it.\n";
    return s;
}

std::string missing_file_notice(std::string_view stored, const resolved_path& res) {
    if (res.status == resolve_status::unmapped_drive) return unmapped_drive_notice(res.drive);
    std::size_t cut = stored.find_last_of("\\/");
    std::string name(cut == std::string_view::npos ? stored : stored.substr(cut + 1));
    std::string dir(cut == std::string_view::npos ? std::string_view(".") : stored.substr(0, cut + 1));
    resolved_path d = resolve_existing(dir);
    std::string shown;
    if (!d.ok() || !host_io().realpath(d.host.empty() ? "." : d.host.c_str(), shown)) shown = dir;
    return "Notice: looked for \"" + name + "\" in " + shown + " (" + std::strerror(res.err ? res.err : ENOENT) +
           ").\n";
}

int open_stored(std::string_view stored, const char* mode, resolved_path* res) {
    std::string m = mode ? mode : "";
    bool plus = m.find('+') != std::string::npos;
    int flags = 0;
    bool create = false;
    switch (m.empty() ? 'r' : m[0]) {
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        create = true;
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        create = true;
        break;
    default: flags = plus ? O_RDWR : O_RDONLY; break;
    }
    resolved_path r = create ? resolve_for_create(stored) : resolve_existing(stored);
    if (res) *res = r;
    if (!r.ok()) {
        errno = r.err ? r.err : ENOENT;
        return -1;
    }
    // A file made here gets the bits and group of the BBS's files, whatever the umask.
    int fd = create ? host_io().open(r.host.c_str(), flags | O_EXCL, 0666) : -1;
    if (fd >= 0)
        give_new_file_identity(fd, directory_part_of(r.host));
    else
        fd = host_io().open(r.host.c_str(), flags, 0666);
    if (fd < 0) {
        if (res) {
            res->status = resolve_status::error;
            res->err = errno;
        }
        return -1;
    }
    struct stat st {};
    if (host_io().fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        host_io().close(fd);
        errno = EISDIR;
        if (res) {
            res->status = resolve_status::error;
            res->err = EISDIR;
        }
        return -1;
    }
    if (create) note_added(directory_part_of(r.host), base_name_of(r.host));
    return fd;
}

int unlink_stored(std::string_view stored) {
    resolved_path r = resolve_existing(stored);
    if (!r.ok()) {
        errno = r.err ? r.err : ENOENT;
        return -1;
    }
    if (host_io().unlink(r.host.c_str()) != 0) return -1;
    note_removed(directory_part_of(r.host), base_name_of(r.host));
    return 0;
}

int rename_stored(std::string_view from, std::string_view to) {
    resolved_path a = resolve_existing(from);
    if (!a.ok()) {
        errno = a.err ? a.err : ENOENT;
        return -1;
    }
    resolved_path b = resolve_for_create(to);
    if (!b.ok()) {
        errno = b.err ? b.err : ENOENT;
        return -1;
    }
    if (host_io().rename(a.host.c_str(), b.host.c_str()) != 0) return -1;
    note_removed(directory_part_of(a.host), base_name_of(a.host));
    note_added(directory_part_of(b.host), base_name_of(b.host));
    return 0;
}

// ---------------------------------------------------------------------------
// Finding files.

namespace {

void fill_found(found_file& out, const std::string& name, const struct stat& st) {
    out.name = name;
    packed_from_time(st.st_mtime, out.date, out.time);
    out.size = static_cast<std::uint64_t>(st.st_size);
}

// The drive variable a stored path depends on, or null when it has no drive.
const char* drive_value(std::string_view stored) {
    if (stored.size() < 2 || stored[1] != ':') return nullptr;
    char var[] = "KORVANE_DRIVE_X";
    var[sizeof var - 2] = fold(stored[0]);
    const char* v = std::getenv(var);
    return v ? v : "";
}

bool resolve_dir(std::string_view dir, std::string& host) {
    // The same directory is asked for again and again (once per files.bbs line):
    // remember the last answer while the cache and the drive mapping stay as they were.
    static std::string last_stored, last_host, last_drive;
    static unsigned long last_generation = 0;
    static bool have_last = false;
    const char* drive = drive_value(dir);
    if (have_last && last_generation == cache_generation && dir == last_stored && (!drive || last_drive == drive)) {
        host = last_host;
        return true;
    }
    resolved_path r = resolve_existing(dir);
    if (!r.ok()) {
        errno = r.err ? r.err : ENOENT;
        return false;
    }
    host = r.host == "." ? std::string() : r.host;
    last_stored = std::string(dir);
    last_host = host;
    last_drive = drive ? drive : "";
    last_generation = cache_generation;
    have_last = true;
    return true;
}

}  // namespace

bool find_file(std::string_view dir, std::string_view name, found_file& out) {
    auto missing = [] {
        errno = ENOENT;
        return false;
    };
    if (name.empty() || name[0] == '.' || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos)
        return missing();
    std::string host_dir;
    if (!resolve_dir(dir, host_dir)) return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string real;
        int err = 0;
        switch (lookup_name(host_dir, name, real, err)) {
        case lookup_result::found: break;
        case lookup_result::missing: return missing();
        case lookup_result::error: errno = err; return false;
        }
        struct stat st {};
        int dfd = open_dir.get(host_dir);
        int rc = dfd >= 0 ? host_io().fstatat(dfd, real.c_str(), &st, 0)
                          : host_io().stat(path_in(host_dir, real).c_str(), &st);
        if (rc == 0) {
            if (!S_ISREG(st.st_mode)) return missing();
            fill_found(out, real, st);
            return true;
        }
        if (errno != ENOENT) return false;
        // Removed behind our back: read the directory again and retry once.
        if (!load_listing(host_dir)) return false;
    }
    return missing();
}

bool dos_pattern_match(std::string_view pattern, std::string_view name) {
    // Iterative glob with one backtrack point for the last '*'.
    auto glob = [](std::string_view p, std::string_view n) {
        std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
        while (ni < n.size()) {
            if (pi < p.size() && (p[pi] == '?' || fold(p[pi]) == fold(n[ni]))) {
                ++pi;
                ++ni;
            } else if (pi < p.size() && p[pi] == '*') {
                star = pi++;
                mark = ni;
            } else if (star != std::string_view::npos) {
                pi = star + 1;
                ni = ++mark;
            } else {
                return false;
            }
        }
        while (pi < p.size() && p[pi] == '*') ++pi;
        return pi == p.size();
    };
    if (glob(pattern, name)) return true;
    // "NAME.*" also matches NAME without an extension, as on the BBS's own system.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return glob(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

bool list_matching(std::string_view dir, std::string_view pattern, std::vector<found_file>& out) {
    out.clear();
    std::string host_dir;
    if (!resolve_dir(dir, host_dir)) return false;
    // A listing is a complete answer: make sure it is current.
    dir_listing* l = cached_listing(host_dir);
    if (l) l = recheck_listing(host_dir, l);
    if (!l) return false;
    std::vector<std::string> names;
    l->names.for_each([&](const std::string& n) {
        if (n[0] != '.' && dos_pattern_match(pattern, n)) names.push_back(n);
    });
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string fa = folded(a), fb = folded(b);
        return fa != fb ? fa < fb : a < b;
    });
    for (const std::string& n : names) {
        struct stat st {};
        std::string p = path_in(host_dir, n);
        if (host_io().stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        found_file f;
        fill_found(f, n, st);
        out.push_back(std::move(f));
    }
    return true;
}

void dir_cache_flush() {
    dir_cache.clear();
    open_dir.close();
    ++cache_generation;
}

void dir_cache_note_added(const std::string& host_path) {
    note_added(directory_part_of(host_path), base_name_of(host_path));
}
