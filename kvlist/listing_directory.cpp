#include "kvlist/listing_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool has_lower(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

bool same_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

std::uint32_t folded_hash(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(fold(c))) * 1099511628211ull;
    return static_cast<std::uint32_t>(h ^ (h >> 29));
}

// Whether `candidate` (folding like `wanted`) is a better spelling than `best`:
// the exact one, else the all-upper-case one, else the smallest.
bool better_spelling(std::string_view candidate, std::string_view wanted, std::string_view best) {
    if (best.empty()) return true;
    if (best == wanted) return false;
    if (candidate == wanted) return true;
    bool up = !has_lower(candidate), best_up = !has_lower(best);
    return up != best_up ? up : candidate < best;
}

// A directory this large (some 30,000 names and up) is not read for the two
// listing names: trying their spellings one by one costs less.
constexpr off_t LARGE_DIRECTORY = 1 << 20;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether `dir` holds an entry `name`; false with errno when the look-up fails otherwise.
bool entry_there(const std::string& dir, const std::string& name, bool& there) {
    struct stat st {};
    there = host_io().lstat(host_join(dir, name).c_str(), &st) == 0;
    return there || errno == ENOENT;
}

// The spelling a reading of `dir` would find for `wanted` (a short name),
// found by trying spellings: the exact one, the all-upper-case one, then every
// other mix in byte order (upper case sorts first), so the first there is the
// smallest. `real` is empty when there is none; false when a look-up failed.
bool probe_spelling(const std::string& dir, std::string_view wanted, std::string& real) {
    real.clear();
    std::string upper(wanted);
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < upper.size(); ++i)
        if (is_letter(upper[i])) {
            upper[i] = fold(upper[i]);
            letters.push_back(i);
        }
    bool there = false;
    for (const std::string& first : {std::string(wanted), upper}) {
        if (!entry_there(dir, first, there)) return false;
        if (there) {
            real = first;
            return true;
        }
    }
    const std::size_t n = letters.size();
    std::string mix = upper;
    for (std::uint32_t k = 1; k + 1 < (1u << n); ++k) {
        for (std::size_t i = 0; i < n; ++i) {
            const bool lower = (k >> (n - 1 - i)) & 1u;
            mix[letters[i]] = lower ? static_cast<char>(upper[letters[i]] - 'A' + 'a') : upper[letters[i]];
        }
        if (mix == wanted) continue;
        if (!entry_there(dir, mix, there)) return false;
        if (there) {
            real = mix;
            return true;
        }
    }
    return true;
}

bool large_directory(const std::string& dir) {
    struct stat st {};
    return host_io().stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_size >= LARGE_DIRECTORY;
}

}  // namespace

std::string host_join(const std::string& dir, std::string_view name) {
    std::string r = dir.empty() || dir == "." ? std::string() : dir;
    if (!r.empty() && r.back() != '/') r += '/';
    r += name;
    return r;
}

bool directory_table::load(const std::string& host_dir) {
    dir_ = host_dir.empty() ? "." : host_dir;
    block_.clear();
    std::size_t count = 0;
    bool ok = host_io().list_entries(dir_.c_str(), [&](const char* name, unsigned char type) {
        std::size_t n = std::strlen(name);
        if (n > 255) return;  // longer than a host file name can be
        block_ += static_cast<char>(type);
        block_ += static_cast<char>(n);
        block_.append(name, n + 1);
        ++count;
    });
    if (!ok) return false;
    std::size_t size = 16;
    while (size < count * 2) size *= 2;
    slots_.assign(size, 0);
    for (std::size_t at = 0; at < block_.size();) {
        std::string_view n = name_at(static_cast<std::uint32_t>(at + 2));
        place(static_cast<std::uint32_t>(at + 2), n);
        at += n.size() + 3;
    }
    loaded_ = true;
    return true;
}

void directory_table::place(std::uint32_t at, std::string_view name) {
    const std::uint32_t hash = folded_hash(name);
    std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i]) i = (i + 1) & mask;
    slots_[i] = at;
}

void directory_table::prefetch_slot(std::string_view name) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[folded_hash(name) & (slots_.size() - 1)]);
}

void directory_table::prefetch_name(std::string_view name) const {
    if (slots_.empty()) return;
    const std::uint32_t at = slots_[folded_hash(name) & (slots_.size() - 1)];
    if (at) __builtin_prefetch(block_.data() + at);
}

bool directory_table::lookup(std::string_view name, std::string_view& real, unsigned char& type) const {
    if (!loaded_ || slots_.empty()) return false;
    std::string_view best;
    const std::uint32_t hash = folded_hash(name);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask; slots_[i]; i = (i + 1) & mask) {
        std::string_view c = name_at(slots_[i]);
        if (!same_folded(c, name) || !better_spelling(c, name, best)) continue;
        best = c;
        if (c == name) break;
    }
    if (best.empty()) return false;
    real = best;
    type = static_cast<unsigned char>(best.data()[-2]);
    return true;
}

bool download_directory::load(const std::string& host_dir) {
    if (!table_.load(host_dir)) return false;
    dir_fd_.reset(host_io().open(table_.dir().c_str(), O_RDONLY | O_DIRECTORY));
    return true;
}

bool download_directory::find(std::string_view name, bool want_date, packed_date& date) const {
    if (name.empty() || name[0] == '.' || name.find('/') != std::string_view::npos ||
        name.find('\\') != std::string_view::npos)
        return false;
    std::string_view real;
    unsigned char type = DT_UNKNOWN;
    if (!table_.lookup(name, real, type)) return false;
    if (type != DT_REG && type != DT_LNK && type != DT_UNKNOWN) return false;
    if (type == DT_REG && !want_date) return true;
    struct stat st {};
    std::string n(real);
    int rc = dir_fd_ ? host_io().fstatat(dir_fd_.get(), n.c_str(), &st, 0)
                     : host_io().stat(host_join(table_.dir(), n).c_str(), &st);
    if (rc != 0 || !S_ISREG(st.st_mode)) return false;
    date = packed_date_from_time(st.st_mtime);
    return true;
}

listing_place find_listing_place(const std::string& listing_dir, const download_directory* dl,
                                 const resolved_path& dl_res) {
    listing_place p;
    p.dir = resolve_existing(listing_dir);
    if (!p.dir.ok()) return p;
    if (p.dir.host == ".") p.dir.host.clear();
    if (dl && dl_res.ok() && p.dir.host == (dl_res.host == "." ? std::string() : dl_res.host)) {
        std::string_view real;
        unsigned char type = DT_UNKNOWN;
        if (dl->table().lookup("files.bbs", real, type)) p.files_bbs = real;
        if (dl->table().lookup("filelist.bbs", real, type)) p.filelist_bbs = real;
        p.listed = &dl->table();
        return p;
    }
    std::string dir = p.dir.host.empty() ? "." : p.dir.host;
    // A large directory is left unread. A save's new file has no name until it
    // is whole where the file system allows, so a leftover to tidy is rare; in
    // a download directory every compile reads it anyway and finds any.
    if (large_directory(dir)) {
        if (probe_spelling(dir, "files.bbs", p.files_bbs) && probe_spelling(dir, "filelist.bbs", p.filelist_bbs))
            return p;
        p.files_bbs.clear();
        p.filelist_bbs.clear();
    }
    bool ok = host_io().list_entries(dir.c_str(), [&](const char* name, unsigned char) {
        std::string_view n(name);
        if (same_folded(n, "files.bbs") && better_spelling(n, "files.bbs", p.files_bbs)) p.files_bbs = n;
        if (same_folded(n, "filelist.bbs") && better_spelling(n, "filelist.bbs", p.filelist_bbs)) p.filelist_bbs = n;
        if (n[0] == '.') p.hidden_names.emplace_back(n);  // where leftover new files are
    });
    if (!ok) {
        // A directory that may be searched but not listed: the exact spellings still work.
        p.files_bbs = "files.bbs";
        p.filelist_bbs = "filelist.bbs";
    }
    return p;
}

// One listing file as a host path; one not there yet is "ok" only to create.
resolved_path listing_file(const listing_place& p, const std::string& real, const char* name, bool for_create) {
    if (!p.dir.ok()) return p.dir;
    resolved_path r;
    r.status = !real.empty() || for_create ? resolve_status::ok : resolve_status::not_found;
    r.err = real.empty() ? ENOENT : 0;
    r.host = host_join(p.dir.host, real.empty() ? std::string_view(name) : std::string_view(real));
    return r;
}

open_result open_listing_file(const resolved_path& res, int flags, io_fd& fd, struct stat& st) {
    if (!res.ok()) return res.status == resolve_status::not_found ? open_result::missing : open_result::failed;
    fd.reset(host_io().open(res.host.c_str(), flags | O_NONBLOCK));
    if (!fd) return errno == ENOENT ? open_result::missing : open_result::failed;
    if (host_io().fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return open_result::failed;
    // O_NONBLOCK only kept a FIFO from hanging the open; a regular file reads and writes the same with it.
    if (!S_ISREG(st.st_mode)) return open_result::not_regular;
    return open_result::opened;
}
