#include "bbsdata/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host_file.h"

int load_records(int fd, std::size_t record_size, bool (*sink)(void* ctx, const std::uint8_t* rec), void* ctx) {
    file_io& io = host_io();
    // Whole records are read many at a time (a large user list would otherwise
    // cost one system call per record); the records handed on are the same.
    const std::size_t per_read = record_size >= 65536 ? 1 : 65536 / record_size;
    std::vector<std::uint8_t> buf(per_read * record_size);
    off_t off = 0;
    for (;;) {
        ssize_t n = io.pread_full(fd, buf.data(), buf.size(), off);
        if (n < 0) return LOAD_READ_ERROR;
        if (n == 0) return LOAD_OK;
        std::size_t got = static_cast<std::size_t>(n);
        std::size_t whole = got / record_size * record_size;
        for (std::size_t at = 0; at < whole; at += record_size)
            if (!sink(ctx, buf.data() + at)) return LOAD_NO_MEMORY;
        if (got < buf.size()) {
            // A fragment becomes a record whose missing bytes are zero.
            if (got > whole) {
                std::memset(buf.data() + got, 0, whole + record_size - got);
                if (!sink(ctx, buf.data() + whole)) return LOAD_NO_MEMORY;
            }
            return LOAD_OK;
        }
        off += static_cast<off_t>(got);
    }
}

bool save_file_bytes(const std::string& host_path, const std::string& bytes, std::string& error) {
    return replace_file_contents(host_path, bytes.data(), bytes.size(), error);
}

long record_count(int fd, std::size_t record_size) {
    struct stat st;
    if (host_io().fstat(fd, &st) != 0) return -1;
    return static_cast<long>(static_cast<std::size_t>(st.st_size) / record_size);
}

int read_record(int fd, std::size_t index, std::uint8_t* rec, std::size_t record_size) {
    ssize_t n = host_io().pread_full(fd, rec, record_size, static_cast<off_t>(index * record_size));
    if (n < 0) return -1;
    return static_cast<std::size_t>(n) == record_size ? 1 : 0;
}

int update_record(int fd, std::size_t index, const std::uint8_t* rec, std::size_t record_size) {
    file_io& io = host_io();
    if (io.pwrite_all(fd, rec, record_size, static_cast<off_t>(index * record_size)) != 0) return -1;
    if (io.fdatasync(fd) != 0) return -1;
    return 0;
}

namespace {

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string fail(const std::string& path, const char* step, int err) {
    return "\"" + path + "\": " + step + ": " + std::strerror(err);
}

}  // namespace

int delete_record(int& fd, const std::string& host_path, std::size_t index, std::size_t record_size,
                  std::string& error) {
    file_io& io = host_io();
    error.clear();
    struct stat st;
    if (io.fstat(fd, &st) != 0) {
        error = fail(host_path, "stat", errno);
        return -1;
    }
    std::size_t count = static_cast<std::size_t>(st.st_size) / record_size;
    if (index >= count) {
        error = fail(host_path, "delete", EINVAL);
        return -1;
    }

    // The new file lives beside the old one under a name no BBS pattern matches,
    // so the rename below replaces the old file in one step.
    // A symbolic link stays a link: the file it names is the one replaced.
    std::string target = host_path;
    if (char* real = ::realpath(host_path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    std::string dir = directory_of(target);
    std::size_t slash = target.rfind('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string tmp;
    int out = -1;
    static unsigned counter = 0;
    for (int tries = 0; tries < 100 && out < 0; ++tries) {
        tmp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + base + ".kvdel-" +
              std::to_string(static_cast<long>(::getpid())) + "-" + std::to_string(counter++);
        out = io.open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        error = fail(tmp, "create", errno);
        return -1;
    }
    auto abandon = [&](const std::string& path, const char* step) {
        int e = errno;
        io.close(out);
        io.unlink(tmp.c_str());
        error = fail(path, step, e);
        return -1;
    };

    // Copy in chunks of whole records so memory does not grow with the listing.
    const std::size_t per_chunk = record_size >= 65536 ? 1 : 65536 / record_size;
    std::vector<std::uint8_t> buf(per_chunk * record_size);
    for (std::size_t j = 0; j < count;) {
        if (j == index) {
            ++j;
            continue;
        }
        std::size_t end = j < index ? index : count;
        std::size_t n = end - j < per_chunk ? end - j : per_chunk;
        std::size_t bytes = n * record_size;
        ssize_t got = io.pread_full(fd, buf.data(), bytes, static_cast<off_t>(j * record_size));
        if (got < 0) return abandon(host_path, "read");
        if (static_cast<std::size_t>(got) != bytes) {
            errno = EIO;  // the file shrank under us
            return abandon(host_path, "read");
        }
        if (io.write_all(out, buf.data(), bytes) != 0) return abandon(tmp, "write");
        j += n;
    }
    if (io.fchmod(out, st.st_mode & 07777) != 0) return abandon(tmp, "chmod");
    if (io.fsync(out) != 0) return abandon(tmp, "fsync");
    if (io.rename(tmp.c_str(), target.c_str()) != 0) return abandon(host_path, "rename");

    // From here the record is gone for good; the new file is already open.
    int dfd = io.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        io.fsync(dfd);
        io.close(dfd);
    }
    io.close(fd);
    fd = out;
    return 0;
}
