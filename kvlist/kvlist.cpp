#include "kvlist/kvlist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bbsdata/change_journal.h"
#include "bbsdata/records.h"
#include "bbsdata/shared_file.h"
#include "kvlist/listing_directory.h"
#include "kvlist/listing_reader.h"
#include "kvlist/listing_writer.h"
#include "platform/bbs_path.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/file_replace.h"
#include "platform/packed_date.h"
#include "platform/process.h"
#include "platform/write_intent.h"

namespace {

constexpr int VERSION_MAJOR = 1;
constexpr int VERSION_MINOR = 0;
constexpr std::size_t UPLOADER_MAX = 39;
// filelist.bbs is read this many records at a time: a block small enough to
// stay in the cache while its lines are made.
constexpr std::size_t RECORDS_PER_READ = 128;
// files.bbs lines whose look-ups are started together.
constexpr std::size_t LINES_PER_BATCH = 32;

// Run settings, all taken from the command line before any file is opened.
struct run_settings {
    unsigned area_wanted = 0;
    bool to_filelist = true;
    bool use_today = false;
    packed_date today = 0;
    bool kill_files_bbs = false;
    std::string uploader_text;
    bool single_line = false;  // -s: every line on its own, continuation lines skipped
    bool verbose = false;      // -v: every skipped line told on the error stream
    std::string intent_dir;    // the data directory on the host: where a write records its intent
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
            case 's':
                s.single_line = true;
                std::fputs("Notice: One line per file: continuation lines are not joined.\n", stderr);
                continue;
            case 'v': s.verbose = true; continue;
            default: break;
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

int not_regular(const char* file) {
    std::fprintf(stderr, "Fatal Error: \"%s\" is not a regular file!\n", file);
    return 1;
}

// Tells the notes of a batch of lines in the order of their lines.
void tell_notes(std::vector<line_note>& notes) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const line_note& a, const line_note& b) { return a.line < b.line; });
    for (const line_note& n : notes) std::fputs(n.text.c_str(), stderr);
    notes.clear();
}

void note_line(std::vector<line_note>& notes, unsigned long line, const std::string& text) {
    notes.push_back({line, "Notice: Line " + std::to_string(line) + text});
}

// Builds one entry per listed file of the download directory.
bool compile_lines(const run_settings& s, const file_area& area, int in, const download_directory* dl,
                   content_sink& out, bool& read_failed, listing_counts& counts) {
    // The replacement may make its contents a second time (written in place
    // after all): each time from the first line.
    if (host_io().lseek(in, 0, SEEK_SET) != 0) {
        read_failed = true;
        return true;
    }
    std::vector<line_note> notes;
    std::vector<line_note>* told = s.verbose ? &notes : nullptr;
    listing_reader reader(in, s.single_line ? listing_form::single_line : listing_form::joined, told);
    // Files are taken a batch at a time, their look-ups started together: each
    // waits on memory once for the batch instead of twice for every file.
    std::array<listed_file, LINES_PER_BATCH> batch;
    packed_date date = 0;
    // What every new entry of the run shares.
    file_entry blank = new_file_entry(area);
    blank.set(file_entry::uploader, s.uploader_text);
    for (bool more = true; more;) {
        std::size_t n = 0;
        while (n < batch.size() && (more = reader.next(batch[n]))) ++n;
        if (dl) {
            for (std::size_t i = 0; i < n; ++i) dl->table().prefetch_slot(batch[i].name);
            for (std::size_t i = 0; i < n; ++i) dl->table().prefetch_name(batch[i].name);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const listed_file& f = batch[i];
            if (!dl || !dl->find(f.name, !s.use_today, date)) {
                ++counts.not_found;
                if (told) note_line(notes, f.line, " skipped, " + f.name + " is not in the download directory.\n");
                continue;
            }
            file_entry e = blank;
            e.set(file_entry::file_name, f.name);
            e.set(file_entry::description, f.description);
            e.set(file_entry::upload_date, s.use_today ? s.today : date);
            if (!out.put(std::string_view(reinterpret_cast<const char*>(e.data()), file_entry::record_size)))
                return false;
            ++counts.added;
            counts.joined += f.joined;
            if (f.cut_line) {
                ++counts.cut;
                if (told)
                    note_line(notes, f.cut_line, ": the description of " + f.name + " is cut " + f.cut_why + ".\n");
            }
        }
        if (told) tell_notes(notes);
    }
    counts.comments = reader.comments();
    counts.refused = reader.refused();
    read_failed = reader.error();
    return true;
}

// The run's summary on the standard output.
void print_summary(const listing_counts& c) {
    std::fprintf(stdout,
                 "Entries added:              %8lu\n"
                 "Continuation lines joined:  %8lu\n"
                 "Lines skipped as comments:  %8lu\n"
                 "Listed files not found:     %8lu\n"
                 "Lines refused (bad names):  %8lu\n"
                 "Descriptions cut:           %8lu\n",
                 c.added, c.joined, c.comments, c.not_found, c.refused, c.cut);
}

// Opens the file a conversion reads: 0, or the exit status after its message.
int open_source(const resolved_path& res, int flags, const char* name, const char* refused, io_fd& fd) {
    struct stat st {};
    switch (open_listing_file(res, flags, fd, st)) {
    case open_result::opened: std::fprintf(stdout, "Opened \"%s\"...\n", name); return 0;
    case open_result::not_regular: return not_regular(name);
    default: notice_if_unmapped(res); return fatal(refused);
    }
}

int lock_not_had(const interruptible_lock_wait& wait, const char* name) {
    if (wait.interrupted())
        std::fprintf(stderr, "Fatal Error: Interrupted while waiting for \"%s\" - nothing written!\n", name);
    else
        std::fprintf(stderr, "Fatal Error: \"%s\" is in use by another program - nothing written!\n", name);
    return 1;
}

// The filelist.bbs a conversion reads, under a read lock (so that no record
// is read half-written) on the file its name holds once the lock is had.
int open_locked_source(const resolved_path& res, const char* name, const char* refused, io_fd& fd, file_lock& lock) {
    if (int status = open_source(res, O_RDONLY, name, refused, fd)) return status;
    interruptible_lock_wait wait;
    file_error error;
    const std::string bare = name;
    lock = lock_named_whole({.fd = fd.get(), .host = res.host, .name = bare, .flags = O_RDONLY, .type = F_RDLCK}, wait,
                            error);
    if (lock) return 0;
    if (std::string_view(error.step) == STEP_LOCK) return lock_not_had(wait, name);
    return fatal(refused);
}

// Opens the file a conversion adds to (none there yet is fine), locked whole
// for the run (the editor and the BBS wait for it, and it for them) and sized
// only once the lock is had on the file the name holds: what another program
// added while this one waited, in place or in a new copy put under the name,
// is kept. 0, or the exit status after its message.
int open_target(const resolved_path& res, const char* name, const char* refused, std::size_t align, locked_file& old,
                listing_addition& out) {
    bool there = false;
    if (res.ok()) {
        interruptible_lock_wait wait;
        const file_error e = open_locked(res.host, name, wait, old, false);
        const std::string_view step = e.step;
        if (!e)
            there = true;
        else if (step == STEP_LOCK)
            return lock_not_had(wait, name);
        else if (step == "open" && e.err == EINVAL)
            return not_regular(name);
        else if (step != "open" || e.err != ENOENT)
            return fatal(refused);
    } else if (res.status != resolve_status::not_found) {
        notice_if_unmapped(res);
        return fatal(refused);
    }
    out.host = res.host;
    out.old_fd = there ? old.fd.get() : -1;
    out.old_size = there ? old.st.st_size : 0;
    out.align = align;
    std::fprintf(stdout, "Opened \"%s\"...\n", name);
    std::fflush(stdout);
    return 0;
}

struct conversion_messages {
    const char* written;       // the file added to
    const char* refused;       // said when it could not be created
    const char* write_failed;  // said when adding to it failed
    const char* read_failed;   // said when the source could not be read whole
};

// A conversion in one replacement of the file added to: the new data made
// durable and visible, or the file as it was. A source read only in part is
// not a conversion either. `durable` tells whether the result and its
// directory entry are surely on disk (only then may the source go).
int convert(const listing_addition& out, std::string_view between,
            const std::function<bool(content_sink&, bool& read_failed)>& make, const conversion_messages& m,
            bool& durable) {
    bool read_failed = false;
    const content_producer produce = [&](content_sink& sink) {
        if (!make(sink, read_failed)) return false;
        if (read_failed) errno = EIO;
        return !read_failed;
    };
    const commit_result r = add_to_listing(out, between, produce);
    durable = r.ok();
    if (durable) return 0;
    if (r.pending) {
        std::fprintf(stderr,
                     "Fatal Error: \"%s\" is not yet all written (%s); the next program to open the data "
                     "directory finishes it.\n",
                     m.written, r.error.message().c_str());
        return 1;
    }
    if (out.old_fd < 0 && std::string_view(r.error.step) == "create") return fatal(m.refused);
    std::fputs(read_failed ? m.read_failed : m.write_failed, stderr);
    return 1;
}

// A write another program was killed in is finished or undone before any
// data file is read; false (said) when it could not be.
bool finish_interrupted(const std::string& dir) {
    stderr_lock_wait wait;
    const file_error e = finish_interrupted_writes(dir, wait);
    if (e) std::fprintf(stderr, "Fatal Error: An interrupted write could not be finished: %s!\n", e.message().c_str());
    return !e;
}

int files_bbs_to_filelist(const run_settings& s, const file_area& area) {
    std::string listing_dir = with_trailing_backslash(listing_directory(area));
    std::string download_dir = with_trailing_backslash(std::string(area.text(file_area::path)));

    // The download directory is read once; when it also holds the listing,
    // that one reading finds the listing files too.
    resolved_path dir_res = resolve_existing(download_dir);
    download_directory dl;
    bool have_dl = dir_res.ok() && dl.load(dir_res.host == "." ? std::string() : dir_res.host);
    listing_place place = find_listing_place(listing_dir, have_dl ? &dl : nullptr, dir_res);
    if (place.dir.ok() && !finish_interrupted(place.dir.host)) return 1;

    resolved_path in_res = listing_file(place, place.files_bbs, "files.bbs", false);
    io_fd in;
    locked_file old;  // released after the file is written
    listing_addition out;
    const conversion_messages m = {
        "filelist.bbs", "Fatal Error: Unable to open/create \"filelist.bbs\"!\n",
        "Fatal Error: Unable to write to \"filelist.bbs\" - restoring file to original size!",
        "Fatal Error: Unable to read \"files.bbs\" - restoring \"filelist.bbs\" to original size!\n"};
    if (int status = open_source(in_res, O_RDWR, "files.bbs", "Fatal Error: Unable to find/open \"files.bbs\"!\n", in))
        return status;
    if (int status = open_target(listing_file(place, place.filelist_bbs, "filelist.bbs", true), "filelist.bbs",
                                 m.refused, file_entry::record_size, old, out))
        return status;
    out.intent_dir = s.intent_dir;
    if (out.dropped_fragment())
        std::fputs("Warning: \"filelist.bbs\" ends in a partial record; new entries replace it.\n", stderr);
    notice_if_unmapped(dir_res);

    bool durable = false;
    listing_counts counts;
    auto make = [&](content_sink& sink, bool& read_failed) {
        counts = listing_counts{};  // a replacement may start its producer over
        return compile_lines(s, area, in.get(), have_dl ? &dl : nullptr, sink, read_failed, counts);
    };
    if (convert(out, {}, make, m, durable) != 0) return 1;
    print_summary(counts);
    // files.bbs goes only once the listing is surely on disk.
    in.reset();
    if (durable && s.kill_files_bbs && host_io().unlink(in_res.host.c_str()) != 0)
        std::fprintf(stderr, "Warning: Unable to delete \"files.bbs\" (%s).\n", std::strerror(errno));
    return 0;
}

// Writes one files.bbs line per whole record of filelist.bbs.
bool write_lines(int in, std::string_view line_end, content_sink& out, bool& read_failed, unsigned long& written) {
    if (host_io().lseek(in, 0, SEEK_SET) != 0) {  // made again from the start, as above
        read_failed = true;
        return true;
    }
    std::vector<std::uint8_t> buf(RECORDS_PER_READ * file_entry::record_size);
    file_entry e;
    std::string text;
    for (;;) {
        ssize_t n = host_io().read_full(in, buf.data(), buf.size());
        if (n < 0) {
            read_failed = true;
            return true;
        }
        std::size_t whole = static_cast<std::size_t>(n) / file_entry::record_size;
        text.clear();
        for (std::size_t i = 0; i < whole; ++i) {
            std::memcpy(e.data(), buf.data() + i * file_entry::record_size, file_entry::record_size);
            append_files_bbs_line(e, text, line_end);
        }
        if (!out.put(text)) return false;
        written += whole;
        // A short read is the end of the file; a trailing fragment is not an entry.
        if (static_cast<std::size_t>(n) < buf.size()) return true;
    }
}

int filelist_to_files_bbs(const run_settings& s, const file_area& area) {
    listing_place place = find_listing_place(with_trailing_backslash(listing_directory(area)), nullptr, {});
    if (place.dir.ok() && !finish_interrupted(place.dir.host)) return 1;
    io_fd in;
    file_lock in_lock;
    locked_file old;  // released after the file is written
    listing_addition out;
    const conversion_messages m = {
        "files.bbs", "Fatal Error: Unable to find/open \"files.bbs\"!\n",
        "Fatal Error: Unable to write to \"files.bbs\" - restoring file to original size!\n",
        "Fatal Error: Unable to read \"filelist.bbs\" - restoring \"files.bbs\" to original size!\n"};
    if (int status = open_locked_source(listing_file(place, place.filelist_bbs, "filelist.bbs", false), "filelist.bbs",
                                        "Fatal Error: Unable to find/open \"filelist.bbs\"!\n", in, in_lock))
        return status;
    if (int status =
            open_target(listing_file(place, place.files_bbs, "files.bbs", true), "files.bbs", m.refused, 1, old, out))
        return status;

    out.intent_dir = s.intent_dir;
    // The new lines go before the end-of-file mark that may close the file, in
    // the line end it uses; a last line without its line end gets one first.
    const files_bbs_end end = read_files_bbs_end(out.old_fd, out.old_fd < 0 ? 0 : out.old_size);
    if (end.read_failed) {
        std::fputs(m.write_failed, stderr);
        return 1;
    }
    out.insert_at = end.insert_at;
    out.after = end.mark;
    bool durable = false;
    unsigned long written = 0;
    auto make = [&](content_sink& sink, bool& read_failed) {
        written = 0;
        return write_lines(in.get(), end.line_end, sink, read_failed, written);
    };
    const std::string_view between = end.needs_line_end ? end.line_end : std::string_view();
    if (convert(out, between, make, m, durable) != 0) return 1;
    std::fprintf(stdout, "Lines written:              %8lu\n", written);
    return 0;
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
    journal_configure_bbs("kvlist2", bbs_path);
    // Ctrl-C and Ctrl-Break (here also Ctrl-\) must not cut a conversion short.
    ignore_interrupt_signals();
    s.intent_dir = data_dir_host(bbs_path);
    {
        stderr_lock_wait wait;
        if (!settle_data_dir(bbs_path, wait, error)) {
            std::fprintf(stderr, "Fatal Error: %s!\n", error.c_str());
            return 1;
        }
    }

    resolved_path res;
    std::string filearea = std::string(bbs_path) + "filearea.bbs";
    io_fd areas(open_stored(filearea, "rb", &res));
    if (!areas) {
        std::fputs(missing_file_notice(filearea, res).c_str(), stderr);
        return fatal("Fatal Error: Unable to find/open \"filearea.bbs\"!\n");
    }
    file_area area;
    int found = find_file_area(areas.get(), static_cast<std::uint16_t>(s.area_wanted), area);
    if (found <= 0) {
        if (found < 0) {
            std::fprintf(stderr, "Fatal Error: Unable to read \"filearea.bbs\" (%s)!\n", std::strerror(errno));
            return 1;
        }
        std::fprintf(stderr, "Fatal Error: Unable to find area # %u!\n", s.area_wanted);
        return 1;
    }
    std::fprintf(stdout, "Preparing to convert area %d: \"%s\"....\n", area.get(file_area::area_number),
                 std::string(area.text(file_area::name)).c_str());

    int status = s.to_filelist ? files_bbs_to_filelist(s, area) : filelist_to_files_bbs(s, area);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
