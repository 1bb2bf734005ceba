/*
 * Keeps a copy of exported bytes in a store directory, named by their SHA-256, and fetches it back
 * by that hash. Keeping makes the store if needed, writes a temporary file, renames it to the hash
 * and then prunes old copies. Finding goes the other way: the origin's hash gives the name, and
 * the bytes read are hashed again before they count. Nothing is held in memory between calls, so
 * the directory itself is the only shared state.
 */
#include "kvcfg/export_base.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/file_io.h"

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // A failed digest gives an empty string, not 64 digits.
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr)) return {};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

export_origin origin_of(std::string_view bytes) { return {true, bytes.size(), sha256_hex(bytes)}; }

bool origin_holds(const export_origin& origin, std::string_view bytes) {
    // The sizes are compared first, so bytes of another length are never hashed.
    return origin.given && origin.size == bytes.size() && origin.sha256 == sha256_hex(bytes);
}

std::string export_store_dir(const std::string& data_dir_host) {
    // An empty directory means the current one; it also keeps `back()` off an empty string. "/bbs"
    // gives "/bbs/.kvcfg-exports".
    const std::string d = data_dir_host.empty() ? std::string(".") : data_dir_host;
    return d.back() == '/' ? d + ".kvcfg-exports" : d + "/.kvcfg-exports";
}

namespace {

bool is_hash_name(const std::string& n) {
    return n.size() == 64 && n.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Reads errno, so it must be called before anything else can change it.
std::string why(const std::string& what) { return what + ": " + std::strerror(errno); }

// The directory, made like the data directory (its group; its mode, with the owner's rwx).
std::string make_store(const std::string& data_dir_host, const std::string& store) {
    file_io& io = host_io();
    struct stat st {};
    if (io.stat(store.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? "" : store + " is not a directory";
    struct stat data {};
    if (io.stat(data_dir_host.empty() ? "." : data_dir_host.c_str(), &data) != 0) return why(data_dir_host);
    const mode_t mode = (data.st_mode & 0777) | 0700;
    // EEXIST is no failure: another process may have made the directory since the stat above.
    if (io.mkdir(store.c_str(), mode) != 0 && errno != EEXIST) return why(store);
    io_fd fd(io.open(store.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return why(store);
    if (io.fchown(fd.get(), static_cast<uid_t>(-1), data.st_gid) != 0 && errno != EPERM) return why(store);
    // mkdir's mode is cut by the umask, so the mode is set again here.
    if (io.fchmod(fd.get(), mode) != 0) return why(store);
    return {};
}

struct kept_copy {
    std::string name;
    std::int64_t mtime;
    std::uint64_t size;
};

// The oldest copies go beyond the bounds; the one just kept stays.
void prune(const std::string& store, const std::string& keep) {
    file_io& io = host_io();
    std::vector<std::string> names;
    if (!io.list_names(store.c_str(), names)) return;
    std::vector<kept_copy> copies;
    std::uint64_t total = 0;
    for (const std::string& n : names) {
        struct stat st {};
        const std::string p = store + "/" + n;
        // Temporary files start with a full stop, so they fail the name test and are neither
        // counted nor removed.
        if (!is_hash_name(n) || io.stat(p.c_str(), &st) != 0) continue;
        copies.push_back({n, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                          static_cast<std::uint64_t>(st.st_size)});
        total += static_cast<std::uint64_t>(st.st_size);
    }
    std::sort(copies.begin(), copies.end(), [](const kept_copy& a, const kept_copy& b) { return a.mtime < b.mtime; });
    std::size_t count = copies.size();
    for (const kept_copy& c : copies) {
        // Both bounds must hold before the loop stops: 10 copies that together exceed the byte
        // bound still lose their oldest.
        if (count <= export_store_files && total <= export_store_bytes) break;
        if (c.name == keep) continue;
        // Only a copy that really went is subtracted; after a failed unlink the next oldest is
        // tried.
        if (io.unlink((store + "/" + c.name).c_str()) == 0) {
            --count;
            total -= c.size;
        }
    }
}

}  // namespace

std::string keep_export_base(const std::string& data_dir_host, const std::string& data_file_host,
                             std::string_view bytes) {
    file_io& io = host_io();
    const std::string store = export_store_dir(data_dir_host);
    if (std::string e = make_store(data_dir_host, store); !e.empty()) return e;
    const std::string name = sha256_hex(bytes);
    const std::string path = store + "/" + name;
    struct stat st {};
    // Only the size is compared here; the hash is checked when the copy is read back.
    if (io.stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == bytes.size()) {
        // Kept already: made the newest, so the bound drops others first.
        io_fd fd(io.open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd) futimens(fd.get(), nullptr);
        prune(store, name);
        return {};
    }
    struct stat file {};
    if (io.stat(data_file_host.c_str(), &file) != 0) return why(data_file_host);
    const mode_t mode = file.st_mode & 0666;
    const std::string temp = store + "/." + name + "." + std::to_string(getpid());
    // Made with 0600 and opened to others only after the group step below.
    io_fd fd(io.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) return why(temp);
    // The chain stops at the first failure. Flush and close come before the rename, so the hash
    // name never appears on a half-written copy.
    std::string error;
    if (io.fchown(fd.get(), static_cast<uid_t>(-1), file.st_gid) != 0 && errno != EPERM)
        error = why(temp);
    else if (io.fchmod(fd.get(), mode) != 0 || io.write_all(fd.get(), bytes.data(), bytes.size()) != 0 ||
             io.fsync(fd.get()) != 0)
        error = why(temp);
    else if (fd.close() != 0)
        error = why(temp);
    else if (io.rename(temp.c_str(), path.c_str()) != 0)
        error = why(path);
    if (!error.empty()) {
        io.unlink(temp.c_str());
        return error;
    }
    prune(store, name);
    return {};
}

bool find_export_base(const std::string& data_dir_host, const export_origin& origin, std::string& bytes) {
    // The hash becomes part of a path, so anything but 64 hex digits is refused first.
    if (!origin.given || !is_hash_name(origin.sha256)) return false;
    file_io& io = host_io();
    io_fd fd(io.open((export_store_dir(data_dir_host) + "/" + origin.sha256).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    bytes.assign(static_cast<std::size_t>(origin.size), '\0');
    const ssize_t got = io.read_full(fd.get(), bytes.data(), bytes.size());
    // One byte more is asked for to catch a file that is too long: with a size of 100, byte 101
    // must not exist.
    char more;
    if (got != static_cast<ssize_t>(origin.size) || io.read(fd.get(), &more, 1) != 0) return false;
    return origin_holds(origin, bytes);  // a damaged copy is no base
}
