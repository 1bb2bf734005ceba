#include "kvlist/kvlist.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "bbsdata/records.h"
#include "platform/file_lock.h"
#include "platform/host_file.h"
#include "platform/process.h"

namespace {

constexpr int VERSION_MAJOR = 1;
constexpr int VERSION_MINOR = 0;
constexpr std::size_t UPLOADER_MAX = 39;
// Records and lines are written in batches of about this many bytes; every
// batch write is checked.
constexpr std::size_t WRITE_BATCH = 64 * 1024;

// Run settings, all taken from the command line before any file is opened.
struct run_settings {
    unsigned area_wanted = 0;
    bool to_filelist = true;
    bool use_today = false;
    packed_date today = 0;
    bool kill_files_bbs = false;
    std::string uploader_text;
};

void print_banner() {
    std::fprintf(stderr, "KVLIST (Version %d.%02d of %s): Korvane File Area Listing Compiler.\n", VERSION_MAJOR,
                 VERSION_MINOR, __DATE__);
    std::fputs("Copyright (C) 1993 Korvane Software.\n", stderr);
    std::fputs("All Rights Reserved.\n", stderr);
    std::fputs("\n", stderr);
}

void print_usage() {
    std::fputs("Usage is: KVLIST [-options] FileAreaNum\n", stderr);
    std::fputs("   where options can be:\n", stderr);
    std::fputs("          -d               use current date as upload date.\n", stderr);
    std::fputs("          -k               kill \"files.bbs\" after transferring data.\n", stderr);
    std::fputs("          -uuploader_name  set uploader name to \"uploader name\".\n", stderr);
    std::fputs("   otherwise:\n", stderr);
    std::fputs("          -f               create a files.bbs listing from filelist.bbs.\n", stderr);
    std::fputs("          FileAreaNum = file area to convert.\n\n", stderr);
}

void parse_arguments(int argc, char** argv, run_settings& s) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (a[0] == '-' || a[0] == '/') {
            switch (std::tolower(static_cast<unsigned char>(a[1]))) {
            case 'd':
                s.use_today = true;
                s.today = packed_date_today();
                std::fputs("Notice: Using today's date as upload date.\n", stderr);
                continue;
            case 'k':
                s.kill_files_bbs = true;
                std::fputs("Notice: Killing \"files.bbs\" after data transfer.\n", stderr);
                continue;
            case 'u':
                if (a[2] == 0) continue;  // a bare -u is ignored
                s.uploader_text.clear();
                for (const char* p = a + 2; *p && s.uploader_text.size() < UPLOADER_MAX; ++p)
                    s.uploader_text += *p == '_' ? ' ' : *p;
                std::fprintf(stderr, "Notice: Setting uploader to \"%s\".\n", s.uploader_text.c_str());
                continue;
            case 'f':
                s.to_filelist = false;
                std::fputs("Notice: Translating \"filelist.bbs\" to  \"files.bbs\".\n", stderr);
                continue;
            default:
                break;
            }
        } else if (a[0] >= '0' && a[0] <= '9') {
            std::uint16_t n = 0;  // kept to 16 bits, as the BBS stores area numbers
            for (const char* p = a; *p >= '0' && *p <= '9'; ++p)
                n = static_cast<std::uint16_t>(n * 10u + static_cast<unsigned>(*p - '0'));
            s.area_wanted = n;
            continue;
        }
        std::fprintf(stderr, "Warning: Invalid argument \"%s\" on command line.\n", a);
    }
}

void notice_if_unmapped(const resolved_path& res) {
    if (res.status == resolve_status::unmapped_drive) std::fputs(unmapped_drive_notice(res.drive).c_str(), stderr);
}

int fatal(const char* message) {
    std::fputs(message, stderr);
    return 1;
}

// Opens a file that receives new data at its end: for update, else created
// when it does not exist yet. -1 on failure.
int open_for_append(const std::string& stored, resolved_path& res) {
    int fd = open_stored(stored, "r+b", &res);
    if (fd >= 0 || res.status != resolve_status::not_found) return fd;
    return open_stored(stored, "wb", &res);
}

// Appends to a file opened at its end and puts it back as it was when
// anything fails: the file then holds exactly what it held before the run.
class appender {
public:
    explicit appender(int fd) : fd_(fd) {}

    // Positions at the end; `align` > 1 starts at the last whole record and
    // keeps the fragment behind it so that a restore can put it back.
    bool start(std::size_t align) {
        off_t end = host_io().lseek(fd_, 0, SEEK_END);
        if (end < 0) return false;
        off_t frag = align > 1 ? end % static_cast<off_t>(align) : 0;
        std::string fragment(static_cast<std::size_t>(frag), '\0');
        if (frag && host_io().pread_full(fd_, fragment.data(), fragment.size(), end - frag) != frag) return false;
        start_size_ = end;
        base_ = write_at_ = end - frag;
        fragment_ = std::move(fragment);
        started_ = true;
        return true;
    }
    bool dropped_fragment() const { return !fragment_.empty(); }
    // The last byte already in the file before the run: -1 for an empty file, -2 on a read error.
    int last_byte() {
        if (start_size_ == 0) return -1;
        unsigned char c = 0;
        if (host_io().pread_full(fd_, &c, 1, start_size_ - 1) != 1) return -2;
        return c;
    }

    bool add(const void* data, std::size_t n) {
        pending_.append(static_cast<const char*>(data), n);
        return pending_.size() < WRITE_BATCH || flush();
    }
    bool flush() {
        if (pending_.empty()) return true;
        if (host_io().pwrite_all(fd_, pending_.data(), pending_.size(), write_at_) != 0) return false;
        write_at_ += static_cast<off_t>(pending_.size());
        pending_.clear();
        return true;
    }
    // Everything on disk before the caller reports success (and before -k deletes files.bbs).
    bool finish() { return flush() && host_io().fsync(fd_) == 0; }

    bool restore() {
        if (!started_) return true;  // nothing was written
        if (host_io().ftruncate(fd_, base_) != 0) return false;
        if (!fragment_.empty() && host_io().pwrite_all(fd_, fragment_.data(), fragment_.size(), base_) != 0)
            return false;
        return host_io().fsync(fd_) == 0;
    }

private:
    int fd_;
    off_t start_size_ = 0;
    off_t base_ = 0;  // where new data starts
    off_t write_at_ = 0;
    std::string fragment_;
    std::string pending_;
    bool started_ = false;
};

void report_restore(appender& out, const char* file) {
    int err = 0;
    if (!out.restore()) err = errno;
    if (err) std::fprintf(stderr, "\nFatal Error: Unable to restore \"%s\" (%s)!\n", file, std::strerror(err));
}

int files_bbs_to_filelist(const run_settings& s, const file_area& area) {
    resolved_path res;
    std::string files_bbs = files_bbs_path(area);
    std::string filelist_bbs = filelist_bbs_path(area);

    int in = open_stored(files_bbs, "r+b", &res);
    if (in < 0) {
        notice_if_unmapped(res);
        return fatal("Fatal Error: Unable to find/open \"files.bbs\"!\n");
    }
    std::fputs("Opened \"files.bbs\"...\n", stdout);

    int out_fd = open_for_append(filelist_bbs, res);
    if (out_fd < 0) {
        notice_if_unmapped(res);
        host_io().close(in);
        return fatal("Fatal Error: Unable to open/create \"filelist.bbs\"!\n");
    }
    std::fputs("Opened \"filelist.bbs\"...\n", stdout);
    std::fflush(stdout);
    // Locked whole for the run: the editor and the BBS wait for it, and it for them.
    stderr_lock_wait lock_wait;
    file_lock lock = lock_whole_file(out_fd, "filelist.bbs", lock_wait);
    if (!lock) {
        host_io().close(out_fd);
        host_io().close(in);
        return fatal("Fatal Error: \"filelist.bbs\" is in use by another program - nothing written!\n");
    }

    appender out(out_fd);
    bool failed = !out.start(file_entry::record_size);
    if (!failed && out.dropped_fragment())
        std::fputs("Warning: \"filelist.bbs\" ends in a partial record; new entries replace it.\n", stderr);

    std::string download_dir = with_trailing_backslash(std::string(area.text(file_area::path)));
    resolved_path dir_res = resolve_existing(download_dir);
    notice_if_unmapped(dir_res);

    files_bbs_reader reader(in);
    std::string line, name, description;
    found_file found;
    while (!failed && reader.next(line)) {
        if (!parse_files_bbs_line(line, name, description)) continue;
        if (!dir_res.ok() || !find_file(download_dir, name, found)) continue;
        file_entry e = new_file_entry(area);
        e.set(file_entry::file_name, name);
        e.set(file_entry::description, description);
        e.set(file_entry::upload_date, s.use_today ? s.today : found.date);
        e.set(file_entry::uploader, s.uploader_text);
        if (!out.add(e.data(), file_entry::record_size)) failed = true;
    }
    bool read_failed = !failed && reader.error();
    if (!failed && !read_failed && !out.finish()) failed = true;

    if (failed) {
        std::fputs("Fatal Error: Unable to write to \"filelist.bbs\" - restoring file to original size!", stderr);
        report_restore(out, "filelist.bbs");
    } else if (read_failed) {
        // A listing read only in part is not a conversion: leave both files as they were.
        std::fputs("Fatal Error: Unable to read \"files.bbs\" - restoring \"filelist.bbs\" to original size!\n",
                   stderr);
        report_restore(out, "filelist.bbs");
    }
    // Already flushed to disk: a late close error can't lose anything.
    lock.release();
    host_io().close(out_fd);
    host_io().close(in);
    if (failed || read_failed) return 1;

    if (s.kill_files_bbs && unlink_stored(files_bbs) != 0)
        std::fprintf(stderr, "Warning: Unable to delete \"files.bbs\" (%s).\n", std::strerror(errno));
    return 0;
}

int filelist_to_files_bbs(const file_area& area) {
    resolved_path res;
    std::string files_bbs = files_bbs_path(area);
    std::string filelist_bbs = filelist_bbs_path(area);

    int in = open_stored(filelist_bbs, "rb", &res);
    if (in < 0) {
        notice_if_unmapped(res);
        return fatal("Fatal Error: Unable to find/open \"filelist.bbs\"!\n");
    }
    std::fputs("Opened \"filelist.bbs\"...\n", stdout);

    int out_fd = open_for_append(files_bbs, res);
    if (out_fd < 0) {
        notice_if_unmapped(res);
        host_io().close(in);
        return fatal("Fatal Error: Unable to find/open \"files.bbs\"!\n");
    }
    std::fputs("Opened \"files.bbs\"...\n", stdout);
    std::fflush(stdout);
    stderr_lock_wait lock_wait;
    file_lock lock = lock_whole_file(out_fd, "files.bbs", lock_wait);
    if (!lock) {
        host_io().close(out_fd);
        host_io().close(in);
        return fatal("Fatal Error: \"files.bbs\" is in use by another program - nothing written!\n");
    }

    appender out(out_fd);
    bool failed = !out.start(1);
    // A last line without its line end would run into the first new one.
    int last = failed ? -1 : out.last_byte();
    if (last == -2) failed = true;
    if (!failed && last >= 0 && last != '\n') failed = !out.add("\r\n", 2);

    bool read_failed = false;
    file_entry e;
    while (!failed) {
        ssize_t n = host_io().read_full(in, e.data(), file_entry::record_size);
        if (n < 0) read_failed = true;
        if (n != static_cast<ssize_t>(file_entry::record_size)) break;  // a trailing fragment is not an entry
        std::string text = files_bbs_line(e);
        if (!out.add(text.data(), text.size())) failed = true;
    }
    if (!failed && !read_failed && !out.finish()) failed = true;

    if (failed) {
        std::fputs("Fatal Error: Unable to write to \"files.bbs\" - restoring file to original size!\n", stderr);
        report_restore(out, "files.bbs");
    } else if (read_failed) {
        std::fputs("Fatal Error: Unable to read \"filelist.bbs\" - restoring \"files.bbs\" to original size!\n",
                   stderr);
        report_restore(out, "files.bbs");
    }
    lock.release();
    host_io().close(out_fd);
    host_io().close(in);
    return failed || read_failed ? 1 : 0;
}

}  // namespace

int kvlist_main(int argc, char** argv) {
    print_banner();
    if (argc < 2) {
        print_usage();
        return 0;
    }
    run_settings s;
    parse_arguments(argc, argv, s);
    if (s.area_wanted == 0) return fatal("Fatal Error: No area number provided on command line!\n");

    char bbs_path[BBS_PATH_SIZE_LISTER];
    std::string error;
    if (bbs_path_init(bbs_path, sizeof bbs_path, error) != 0) return fatal(error.c_str());
    // Ctrl-C and Ctrl-Break (here also Ctrl-\) must not cut a conversion short.
    ignore_interrupt_signals();

    resolved_path res;
    std::string filearea = std::string(bbs_path) + "filearea.bbs";
    int areas = open_stored(filearea, "rb", &res);
    if (areas < 0) {
        notice_if_unmapped(res);
        return fatal("Fatal Error: Unable to find/open \"filearea.bbs\"!\n");
    }
    file_area area;
    int found = find_file_area(areas, static_cast<std::uint16_t>(s.area_wanted), area);
    if (found <= 0) {
        host_io().close(areas);
        if (found < 0) {
            std::fprintf(stderr, "Fatal Error: Unable to read \"filearea.bbs\" (%s)!\n", std::strerror(errno));
            return 1;
        }
        std::fprintf(stderr, "Fatal Error: Unable to find area # %u!\n", s.area_wanted);
        return 1;
    }
    std::fprintf(stdout, "Preparing to convert area %d: \"%s\"....\n", area.get(file_area::area_number),
                 std::string(area.text(file_area::name)).c_str());

    int status = s.to_filelist ? files_bbs_to_filelist(s, area) : filelist_to_files_bbs(area);
    host_io().close(areas);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
