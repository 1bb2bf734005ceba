// A stand-in for the running BBS in tests: changes records of a data file in
// place the way the BBS does, under the same advisory locks (or, with the word
// "nolock" last, ignoring them), or holds a lock for a while.
//
//   bbs_standin set    FILE RECSIZE INDEX OFFSET WIDTH VALUE [nolock]   a 1, 2 or 4-byte counter
//   bbs_standin text   FILE RECSIZE INDEX OFFSET SIZE TEXT [nolock]     a text field
//   bbs_standin append FILE RECSIZE NAME [nolock]                       a zero record, NAME at offset 0
//   bbs_standin hold   FILE MS [OFFSET LENGTH [RECSIZE NAME]]           "locked" on stdout, then MS ms;
//                      with RECSIZE NAME, then a new FILE (the old records and a zero record, NAME at offset 0)
//                      is renamed over the old one before the lock goes; with "inplace SOURCE", FILE is
//                      rewritten in place to hold the bytes of SOURCE, with "renamein SOURCE", SOURCE is
//                      renamed over FILE, before the lock goes
//
// Exit status 0 when done, 2 when the lock was not had, 1 on any other failure.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_lock.h"

namespace {

long num(const char* s) { return std::strtol(s, nullptr, 0); }

int fail(const char* what) {
    std::perror(what);
    return 1;
}

// Reads record `index`, lets `change` alter it, writes it back and flushes it.
template <typename Change>
int update(const char* file, std::size_t size, std::size_t index, bool locked, Change change) {
    int fd = ::open(file, O_RDWR);
    if (fd < 0) return fail("open");
    stderr_lock_wait wait;
    file_lock lock;
    if (locked) {
        lock = lock_record(fd, index, size, file, wait);
        if (!lock) return 2;
    }
    std::vector<unsigned char> rec(size, 0);
    const off_t at = static_cast<off_t>(index * size);
    if (::pread(fd, rec.data(), size, at) < 0) return fail("read");
    change(rec);
    if (::pwrite(fd, rec.data(), size, at) != static_cast<ssize_t>(size)) return fail("write");
    ::fdatasync(fd);
    lock.release();
    ::close(fd);
    return 0;
}

// Writes the records of `fd` and one more beside `file` and renames that over it, as a BBS tool rewriting a
// listing does.
int replace_adding(int fd, const char* file, std::size_t size, const char* name) {
    std::vector<unsigned char> bytes;
    unsigned char buf[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0) return fail("read");
        if (n == 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
        at += n;
    }
    bytes.resize(bytes.size() - bytes.size() % size + size, 0);
    std::memcpy(bytes.data() + bytes.size() - size, name, std::min(std::strlen(name), size - 1));
    const std::string temp = std::string(file) + ".standin";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return fail("open");
    if (::write(out, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return fail("write");
    ::fsync(out);
    ::close(out);
    if (::rename(temp.c_str(), file) != 0) return fail("rename");
    return 0;
}

// Rewrites `fd` in place to hold the bytes of `source`, as the BBS adding or changing a record does.
int rewrite_in_place(int fd, const char* source) {
    const int in = ::open(source, O_RDONLY);
    if (in < 0) return fail("open");
    std::vector<unsigned char> bytes;
    unsigned char buf[4096];
    for (ssize_t n; (n = ::read(in, buf, sizeof buf)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    ::close(in);
    if (::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return fail("write");
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return fail("truncate");
    ::fdatasync(fd);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    const std::string cmd = argv[1];
    const char* file = argv[2];
    const bool locked = std::strcmp(argv[argc - 1], "nolock") != 0;
    if (cmd == "set" && argc >= 8) {
        const std::size_t off = static_cast<std::size_t>(num(argv[5])), width = static_cast<std::size_t>(num(argv[6]));
        const unsigned long value = std::strtoul(argv[7], nullptr, 0);
        return update(file, static_cast<std::size_t>(num(argv[3])), static_cast<std::size_t>(num(argv[4])), locked,
                      [&](std::vector<unsigned char>& rec) {
                          for (std::size_t i = 0; i < width; ++i)
                              rec[off + i] = static_cast<unsigned char>(value >> (8 * i));
                      });
    }
    if (cmd == "text" && argc >= 8) {
        const std::size_t off = static_cast<std::size_t>(num(argv[5])), size = static_cast<std::size_t>(num(argv[6]));
        const std::string text = argv[7];
        return update(file, static_cast<std::size_t>(num(argv[3])), static_cast<std::size_t>(num(argv[4])), locked,
                      [&](std::vector<unsigned char>& rec) {
                          std::memset(rec.data() + off, 0, size);
                          std::memcpy(rec.data() + off, text.data(), std::min(text.size(), size - 1));
                      });
    }
    if (cmd == "append" && argc >= 5) {
        const std::size_t size = static_cast<std::size_t>(num(argv[3]));
        int fd = ::open(file, O_RDWR);
        if (fd < 0) return fail("open");
        stderr_lock_wait wait;
        file_lock lock;
        if (locked) {
            lock = lock_whole_file(fd, file, wait);
            if (!lock) return 2;
        }
        std::vector<unsigned char> rec(size, 0);
        std::memcpy(rec.data(), argv[4], std::min(std::strlen(argv[4]), size - 1));
        const off_t end = ::lseek(fd, 0, SEEK_END);
        if (::pwrite(fd, rec.data(), size, end - end % static_cast<off_t>(size)) != static_cast<ssize_t>(size))
            return fail("write");
        ::fdatasync(fd);
        return 0;
    }
    if (cmd == "hold" && argc >= 4) {
        int fd = ::open(file, O_RDWR);
        if (fd < 0) return fail("open");
        const off_t off = argc >= 6 ? static_cast<off_t>(num(argv[4])) : 0;
        const off_t len = argc >= 6 ? static_cast<off_t>(num(argv[5])) : 0;
        stderr_lock_wait wait;
        file_lock lock = lock_range(fd, off, len, file, wait);
        if (!lock) return 2;
        std::fputs("locked\n", stdout);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(num(argv[3])));
        if (argc >= 8 && std::strcmp(argv[6], "inplace") == 0) return rewrite_in_place(fd, argv[7]);
        if (argc >= 8 && std::strcmp(argv[6], "renamein") == 0)
            return ::rename(argv[7], file) == 0 ? 0 : fail("rename");
        if (argc >= 8) return replace_adding(fd, file, static_cast<std::size_t>(num(argv[6])), argv[7]);
        return 0;
    }
    return 1;
}
