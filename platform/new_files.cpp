#include "platform/new_files.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file_io.h"

namespace {
mode_t model_bits = 0;
bool have_model = false;

// Refusals that mean the file system has no such thing to change (FAT, some FUSE mounts).
bool not_kept_here(int err) { return err == ENOSYS || err == EOPNOTSUPP || err == EPERM || err == ENOTSUP; }
}  // namespace

void set_new_file_model(const std::string& host_path) {
    struct stat st {};
    have_model = host_io().stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    model_bits = have_model ? (st.st_mode & 0777) : 0;
}

mode_t new_file_bits() { return have_model ? model_bits : (0666 & ~host_io().umask_value()); }

mode_t file_bits_or(const std::string& host_path, mode_t otherwise) {
    struct stat st {};
    if (host_io().stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
    return otherwise;
}

bool give_new_file_identity(int fd, const std::string& dir, mode_t bits) {
    file_io& io = host_io();
    if (bits == 0) bits = new_file_bits();
    struct stat now {
    }, d{};
    if (io.fstat(fd, &now) != 0) return false;
    // The directory's group, where this account may give it (it is in that group).
    if (io.stat(dir.empty() ? "." : dir.c_str(), &d) == 0 && d.st_gid != now.st_gid &&
        io.fchown(fd, static_cast<uid_t>(-1), d.st_gid) != 0 && !not_kept_here(errno))
        return false;
    if ((now.st_mode & 0777) != bits && io.fchmod(fd, bits) != 0 && !not_kept_here(errno)) return false;
    return true;
}
