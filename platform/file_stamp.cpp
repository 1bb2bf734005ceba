/*
 * Fingerprints a file by its size and a hash of its bytes, so that a later check can tell whether
 * it still holds the same contents. A stamp is taken either by reading the descriptor or from
 * bytes already in memory, and both ways must cut the data into the same pieces for their hashes
 * to agree. The hash rests on std::hash, which is stable only within one run of the program, so
 * stamps from different runs can't be compared.
 */
#include "platform/file_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/file_io.h"

namespace {

// The hash is taken over pieces of min(size, 64 KiB) bytes, so that bytes read
// earlier hash the same as the file read again.
constexpr std::size_t hash_piece = 65536;

std::uint64_t hash_start() { return 1469598103934665603ull; }
std::uint64_t hash_add(std::uint64_t h, std::string_view piece) {
    return (h ^ std::hash<std::string_view>{}(piece)) * 1099511628211ull;
}

bool contents_hash(int fd, off_t size, std::uint64_t& out) {
    // An empty file still gets a one-byte buffer, so the loop can ask for data and see the end;
    // its hash is then the plain start value, as bytes_hash gives for no bytes.
    std::vector<char> buf(
        static_cast<std::size_t>(size < static_cast<off_t>(hash_piece) ? (size > 0 ? size : 1) : hash_piece));
    std::uint64_t h = hash_start();
    off_t at = 0;
    for (;;) {
        ssize_t n = host_io().pread_full(fd, buf.data(), buf.size(), at);
        if (n < 0) return false;
        if (n == 0) break;
        h = hash_add(h, std::string_view(buf.data(), static_cast<std::size_t>(n)));
        at += n;
        // A piece shorter than the buffer ends the loop: 100000 bytes hash as 65536 and then
        // 34464, the same cut bytes_hash makes.
        if (static_cast<std::size_t>(n) < buf.size()) break;
    }
    out = h ^ static_cast<std::uint64_t>(at);
    return true;
}

std::uint64_t bytes_hash(std::string_view bytes) {
    const std::size_t piece = std::min(bytes.size(), hash_piece);
    std::uint64_t h = hash_start();
    for (std::size_t at = 0; at < bytes.size(); at += piece) h = hash_add(h, bytes.substr(at, piece));
    return h ^ static_cast<std::uint64_t>(bytes.size());
}

file_stamp stamp_from(int fd, const struct stat& st) {
    file_stamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime_sec = st.st_mtim.tv_sec;
    s.mtime_nsec = st.st_mtim.tv_nsec;
    s.known = contents_hash(fd, st.st_size, s.hash);
    return s;
}

}  // namespace

file_stamp file_stamp_of(int fd) {
    struct stat st {};
    if (fd < 0 || host_io().fstat(fd, &st) != 0) return {};
    return stamp_from(fd, st);
}

file_stamp file_stamp_of_contents(int fd, std::string_view bytes) {
    struct stat st {};
    if (fd < 0 || host_io().fstat(fd, &st) != 0) return {};
    file_stamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    // The size is that of the bytes held, not st_size: if the file grew while it was read,
    // file_changed_since finds the sizes different.
    s.size = static_cast<off_t>(bytes.size());
    s.mtime_sec = st.st_mtim.tv_sec;
    s.mtime_nsec = st.st_mtim.tv_nsec;
    s.hash = bytes_hash(bytes);
    s.known = true;
    return s;
}

bool file_stamp_holds(const file_stamp& read, std::string_view bytes) {
    return read.known && read.size == static_cast<off_t>(bytes.size()) && read.hash == bytes_hash(bytes);
}

file_stamp file_stamp_at(const std::string& host_path) {
    int fd = host_io().open(host_path.c_str(), O_RDONLY);
    if (fd < 0) return {};
    file_stamp s = file_stamp_of(fd);
    host_io().close(fd);
    return s;
}

bool file_changed_since(const file_stamp& read, const std::string& host_path, int open_fd) {
    if (!read.known) return false;
    struct stat st {};
    if (host_io().stat(host_path.c_str(), &st) != 0) return true;  // gone, or no longer reachable
    if (st.st_size != read.size) return true;
    // Same size: the bytes decide. A rewrite within one timestamp tick shows
    // there, and a touch or a copy with the same bytes loses nothing.
    struct stat held {};
    const bool same_file =
        open_fd >= 0 && host_io().fstat(open_fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino;
    file_stamp now = same_file ? file_stamp_of(open_fd) : file_stamp_at(host_path);
    // A file that can't be opened or read again counts as changed, as one that is gone does.
    return !now.known || now.hash != read.hash;
}
