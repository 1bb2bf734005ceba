#include "bbsdata/color_cfg.h"

#include <cerrno>

#include "platform/bbs_path.h"
#include "platform/file_io.h"

namespace {

color_cfg make(const std::uint16_t (&values)[7]) {
    color_cfg rec;
    for (int i = 0; i < 7; ++i) rec.set(color_cfg::colors[i], values[i]);
    return rec;
}

}  // namespace

color_cfg color_cfg_defaults() { return make({0x17, 0x1E, 0x4F, 0x47, 0x4E, 0x03, 0x0E}); }
color_cfg color_cfg_monochrome() { return make({0x07, 0x0F, 0x70, 0x70, 0x70, 0x70, 0x70}); }

bool color_file_write(int fd, const color_cfg& rec) {
    file_io& io = host_io();
    return io.pwrite_all(fd, rec.data(), color_cfg::record_size, 0) == 0 && io.fdatasync(fd) == 0;
}

color_file_status color_file_open(const char* file_name, const color_cfg& current, int& fd, color_cfg& rec,
                                  std::string* host_path) {
    resolved_path res;
    fd = open_stored(file_name, "r+b", &res);
    if (fd >= 0) {
        // Words a short file lacks keep the colours in use rather than turning black on black.
        rec = current;
        color_cfg read_back;
        ssize_t n = host_io().pread_full(fd, read_back.data(), color_cfg::record_size, 0);
        for (ssize_t i = 0; i < n; ++i) rec.raw[i] = read_back.raw[i];
        if (host_path) *host_path = res.host;
        return color_file_status::opened;
    }
    // Only a missing file is created: one that exists but cannot be opened is kept as it is.
    if (errno != ENOENT) return color_file_status::failed;
    fd = open_stored(file_name, "w+b", &res);
    if (fd < 0) return color_file_status::failed;
    if (host_path) *host_path = res.host;
    rec = current;
    if (!color_file_write(fd, rec)) {
        // A file cut short by a full disk would be read as this run's colours next
        // time: the creation is undone so the next run creates it afresh.
        int e = errno;
        host_io().close(fd);
        host_io().unlink(res.host.c_str());
        fd = -1;
        errno = e;
        return color_file_status::failed;
    }
    return color_file_status::created;
}
