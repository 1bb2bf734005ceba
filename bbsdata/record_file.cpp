/*
 * Moves fixed-size records between open descriptors and callers as raw bytes, leaving their
 * meaning to the callbacks and the templates in the header. Loading runs either as one sequential
 * pass or split over threads that each read their own range of record numbers. A single record is
 * addressed by index times record size, so the same size must be used for every call on a file.
 * Replacing a whole file and closing the gap after a delete are handed to the platform routines,
 * whose results are translated here into return codes and a file_error.
 */
#include "bbsdata/record_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/host_path.h"
#include "platform/write_intent.h"

namespace {
// The editor shows its own wait; a record left by a killed program is settled without a word.
class quiet_lock_wait final : public lock_wait {
public:
    void begin(const std::string&) override {}
};
}  // namespace

int load_records(int fd, std::size_t record_size, bool (*sink)(void* ctx, const std::uint8_t* rec), void* ctx,
                 off_t from) {
    file_io& io = host_io();
    // Whole records are read many at a time (a large user list would otherwise
    // cost one system call per record); the records handed on are the same.
    const std::size_t per_read = record_size >= 65536 ? 1 : 65536 / record_size;
    // The buffer is a whole number of records, so a full read never splits one: at 119 bytes a
    // record it holds 550 of them, 65450 bytes.
    std::vector<std::uint8_t> buf(per_read * record_size);
    off_t off = from;
    for (;;) {
        ssize_t n = io.pread_full(fd, buf.data(), buf.size(), off);
        if (n < 0) return LOAD_READ_ERROR;
        if (n == 0) return LOAD_OK;
        std::size_t got = static_cast<std::size_t>(n);
        std::size_t whole = got / record_size * record_size;
        for (std::size_t at = 0; at < whole; at += record_size)
            if (!sink(ctx, buf.data() + at)) return LOAD_NO_MEMORY;
        // A read that did not fill the buffer is taken as the end of the file, which saves a
        // further call just to get 0.
        if (got < buf.size()) {
            // A fragment becomes a record whose missing bytes are zero.
            if (got > whole) {
                // With 119-byte records and 300 bytes read, whole is 238 and the last 57 bytes of
                // the third record are cleared. This stays inside the buffer because its size is a
                // multiple of the record size.
                std::memset(buf.data() + got, 0, whole + record_size - got);
                if (!sink(ctx, buf.data() + whole)) return LOAD_NO_MEMORY;
            }
            return LOAD_OK;
        }
        off += static_cast<off_t>(got);
    }
}

// For example, 20000 records on 8 cores give 2 parts, since 20000 / 8192 is 2. A core count of 0,
// meaning unknown, is treated as a single core.
std::size_t record_parts_for(std::size_t records, std::size_t most) {
    constexpr std::size_t least_records = 8192;
    const std::size_t cores = std::thread::hardware_concurrency();
    if (cores <= 1) return 1;
    return std::max<std::size_t>(1, std::min({cores, most, records / least_records}));
}

namespace {

// Negative, so that they share one int with errno values, which are positive.
constexpr int cut_short = -1, no_memory = -2;

// Records [first, end): 0, an errno, cut_short when the file ended before
// them, or no_memory.
int load_part(int fd, std::size_t record_size, std::size_t first, std::size_t end,
              void (*make)(void* ctx, std::size_t i, const std::uint8_t* rec), void* ctx) {
    // Small pieces: every part holds one at once, beside the list it fills.
    const std::size_t per_read = std::max<std::size_t>(1, 16384 / record_size);
    std::vector<std::uint8_t> buf;
    // Caught here because an exception leaving a thread's function would end the program.
    try {
        buf.resize(per_read * record_size);
    } catch (const std::bad_alloc&) {
        return no_memory;
    }
    for (std::size_t at = first; at < end;) {
        const std::size_t want = std::min(per_read, end - at) * record_size;
        const ssize_t n = host_io().pread_full(fd, buf.data(), want, static_cast<off_t>(at * record_size));
        // A zero errno would read as success, so EIO stands in for it.
        if (n < 0) return errno ? errno : EIO;
        if (static_cast<std::size_t>(n) < want) return cut_short;
        for (std::size_t off = 0; off < want; off += record_size) make(ctx, at++, buf.data() + off);
    }
    return 0;
}

}  // namespace

int read_records_in_parts(int fd, std::size_t record_size, std::size_t records, std::size_t parts,
                          void (*make)(void* ctx, std::size_t i, const std::uint8_t* rec), void* ctx) {
    parts = std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(records, 1));
    std::vector<int> results(parts, 0);
    {
        std::vector<std::jthread> others;
        auto run = [&](std::size_t i) {
            // Neighbouring parts share a boundary, so no record is skipped or read twice: 10
            // records in 3 parts give [0,3), [3,6) and [6,10). Each part writes only its own
            // element of results, so no lock is needed.
            results[i] = load_part(fd, record_size, records * i / parts, records * (i + 1) / parts, make, ctx);
        };
        for (std::size_t i = 1; i < parts; ++i) {
            try {
                others.emplace_back(run, i);
            } catch (const std::system_error&) {
                run(i);  // no thread to be had: the part is read here
            }
        }
        // The calling thread takes part 0 itself; leaving the block then joins the others, and
        // only after that may results be read.
        run(0);
    }  // every part joined
    // Memory failure outranks a read error, and both outrank a short file. load_records_in_parts
    // answers LOAD_CUT_SHORT by clearing the list and reading again, so it is returned only when
    // no part failed otherwise.
    for (int r : results)
        if (r == no_memory) return LOAD_NO_MEMORY;
    for (int r : results)
        if (r > 0) {
            // errno belongs to each thread, so the failing part's value is set again for the
            // caller.
            errno = r;
            return LOAD_READ_ERROR;
        }
    for (int r : results)
        if (r < 0) return LOAD_CUT_SHORT;
    return LOAD_OK;
}

bool save_file_bytes(const std::string& host_path, std::string_view bytes, file_error& error) {
    replace_result r = replace_file(host_path, bytes);
    error = r.error;
    return r.ok();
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
    // A failed flush also returns -1, although the write before it has succeeded.
    if (io.fdatasync(fd) != 0) return -1;
    return 0;
}

int delete_record(int fd, const std::string& host_path, std::size_t index, std::size_t record_size, file_error& error,
                  const std::string& intent_dir) {
    file_io& io = host_io();
    error.clear();
    struct stat st;
    if (io.fstat(fd, &st) != 0) {
        error = file_error_now(host_path, "stat");
        return -1;
    }
    std::size_t count = static_cast<std::size_t>(st.st_size) / record_size;
    // This check also keeps count - index - 1 below from wrapping around.
    if (index >= count) {
        error = file_error{host_path, "delete", EINVAL};
        return -1;
    }
    // The records after the one deleted move up one place, in the file's own
    // bytes: a descriptor the BBS holds goes on seeing the listing.
    const std::size_t before = index * record_size, after = (count - index - 1) * record_size;
    // Deleting record 3 of 10 at 119 bytes keeps the first 357 bytes and follows them with the 714
    // bytes from offset 476. For the last record the piece has length 0.
    const content_piece rest[] = {
        {.bytes = {}, .from_fd = fd, .offset = static_cast<off_t>(before + record_size), .length = after},
    };
    const intent_file f{.host_path = host_path,
                        .in_place = true,
                        .fd = fd,
                        .keep = static_cast<off_t>(before),
                        .contents = rest,
                        .new_bits = 0};
    quiet_lock_wait wait;
    commit_result r = commit_files(intent_dir.empty() ? directory_of(host_path) : intent_dir, {&f, 1}, wait);
    if (!r.ok()) {
        error = r.error;
        // The caller must tell these apart: after -1 the file is unchanged, after -2 the delete is
        // already recorded.
        return r.nothing_written ? -1 : -2;
    }
    return 0;
}

bool read_whole_file(int fd, std::string& out) {
    struct stat st {};
    if (host_io().fstat(fd, &st) != 0) return false;
    out.assign(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0), '\0');
    ssize_t got = host_io().pread_full(fd, out.data(), out.size(), 0);
    if (got < 0) return false;
    // The file may have shrunk since fstat, so the unused zero bytes are cut off.
    out.resize(static_cast<std::size_t>(got));
    // Grown since it was sized: the rest as well.
    char buf[65536];
    // Each pass continues at the current length of out; the loop ends with 0 at the end of the
    // file or a negative value on error, which decides the result.
    while ((got = host_io().pread_full(fd, buf, sizeof buf, static_cast<off_t>(out.size()))) > 0)
        out.append(buf, static_cast<std::size_t>(got));
    return got == 0;
}
