// The ways record files are read and written, on descriptors and host paths of
// the platform file layer (all I/O goes through host_io(), so tests can fail any call).
//  - whole-file load into a record_list;
//  - whole-file save of a record_list, leaving out deleted records, through the
//    one replacement routine (platform/file_replace.h: the file is old or new);
//  - one record read or updated in place (written, then flushed to disk);
//  - consolidating delete of one record (filelist.bbs), in place, all or nothing.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "bbsdata/record_list.h"
#include "platform/file_error.h"
#include "platform/file_io.h"

enum load_status {
    LOAD_OK = 0,
    LOAD_NO_MEMORY = -1,  // what was loaded before stays in the list
    LOAD_READ_ERROR = -2,
};

// Reads `fd` from offset 0, one record at a time, until a read returns nothing,
// handing each record to `sink` (which returns false when out of memory). A
// trailing fragment shorter than a record is handed over with the rest of the
// record zero-filled, so no stale bytes ever enter a record.
// `from`: the offset where the first record lies.
int load_records(int fd, std::size_t record_size, bool (*sink)(void* ctx, const std::uint8_t* rec), void* ctx,
                 off_t from = 0);

// How many parts a walk of `records` records is worth on this host: one on a
// single core, one per core up to `most`, each with enough records to pay for
// its thread.
std::size_t record_parts_for(std::size_t records, std::size_t most = 8);

// Reads records [0, records) of `fd` in up to `parts` runs at once, each on a
// thread of its own by pread (the descriptor's position is neither used nor
// moved), handing record i to `make(ctx, i, rec)` (on any thread, each i
// once). LOAD_OK, LOAD_READ_ERROR with errno, or LOAD_CUT_SHORT when the
// file ended before them.
constexpr int LOAD_CUT_SHORT = -3;
int read_records_in_parts(int fd, std::size_t record_size, std::size_t records, std::size_t parts,
                          void (*make)(void* ctx, std::size_t i, const std::uint8_t* rec), void* ctx);

// A whole file into the empty `list`, as load_records loads it, its records
// read in up to `parts` runs at once (0: as many as the host is worth for
// them, record_parts_for): `fill(element, rec)` makes an element
// from a record's bytes (on any thread). The records the file had are read in
// parts, whatever lies beyond them after; a file cut short meanwhile is read
// again as it is.
template <typename T, typename Fill>
int load_records_in_parts(int fd, std::size_t record_size, record_list<T>& list, std::size_t parts, Fill fill) {
    struct stat st {};
    if (host_io().fstat(fd, &st) != 0) return LOAD_READ_ERROR;
    const std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    const std::size_t records = size / record_size;
    struct target {
        record_list<T>* list;
        const Fill* fill;
        T* first;
    } to{&list, &fill, nullptr};
    auto append = [](void* ctx, const std::uint8_t* rec) {
        auto& t = *static_cast<target*>(ctx);
        T* e = t.list->append(T{});
        if (e) (*t.fill)(*e, rec);
        return e != nullptr;
    };
    parts = std::min(parts ? parts : record_parts_for(records), records);
    if (parts > 1) {
        to.first = list.append_slots(records);
        if (!to.first) return LOAD_NO_MEMORY;
        auto make = [](void* ctx, std::size_t i, const std::uint8_t* rec) {
            auto& t = *static_cast<target*>(ctx);
            (*t.fill)(*new (t.first + i) T{}, rec);
        };
        const int r = read_records_in_parts(fd, record_size, records, parts, make, &to);
        if (r == LOAD_OK) return load_records(fd, record_size, append, &to, static_cast<off_t>(records * record_size));
        if (r != LOAD_CUT_SHORT) return r;
        list.clear();
    }
    if (!list.reserve((size + record_size - 1) / record_size)) return LOAD_NO_MEMORY;
    return load_records(fd, record_size, append, &to);
}

template <typename T>
int load_record_file(int fd, record_list<T>& list) {
    auto sink = [](void* ctx, const std::uint8_t* rec) {
        T r;
        std::copy(rec, rec + T::record_size, r.data());
        return static_cast<record_list<T>*>(ctx)->append(r) != nullptr;
    };
    return load_records(fd, T::record_size, sink, &list);
}

// Replaces the file at `host_path` with the given bytes (replace_file). False
// with `error` naming the file, the step and the reason; the file then holds its
// old contents. A descriptor still open on the file may see either file after
// a success: reopen it by name.
bool save_file_bytes(const std::string& host_path, std::string_view bytes, file_error& error);

// The bytes of a whole-file save in list order, leaving out every record for
// which `is_deleted(const T&)` is true.
template <typename T, typename Deleted>
std::string record_file_bytes(const record_list<T>& list, Deleted is_deleted) {
    std::string bytes;
    bytes.reserve(list.count() * T::record_size);
    for (const T* r : list)
        if (!is_deleted(*r)) bytes.append(reinterpret_cast<const char*>(r->data()), T::record_size);
    return bytes;
}

// Whole-file save of those bytes (save_file_bytes).
template <typename T, typename Deleted>
bool save_record_file(const std::string& host_path, const record_list<T>& list, Deleted is_deleted, file_error& error) {
    return save_file_bytes(host_path, record_file_bytes(list, is_deleted), error);
}

// The whole file open as `fd`, from offset 0 to its end as it is now. false
// on a read error (errno set).
bool read_whole_file(int fd, std::string& out);

// Whole records in an open file: its length divided by the record size,
// rounded down (a trailing fragment is never counted). -1 on error.
long record_count(int fd, std::size_t record_size);

// Reads record `index`: 1 when read whole, 0 when the file holds no whole
// record there, -1 on a read error.
int read_record(int fd, std::size_t index, std::uint8_t* rec, std::size_t record_size);
template <typename T>
int read_record(int fd, std::size_t index, T& rec) {
    return read_record(fd, index, rec.data(), T::record_size);
}

// Writes record `index` in place (index = count appends) and flushes it to
// disk. 0 when stored; -1 when not (errno set), and the caller must say so.
int update_record(int fd, std::size_t index, const std::uint8_t* rec, std::size_t record_size);
template <typename T>
int update_record(int fd, std::size_t index, const T& rec) {
    return update_record(fd, index, rec.data(), T::record_size);
}

// Consolidating delete of record `index` of the file open as `fd` at
// `host_path`: the records after it move up one place in the file's own bytes
// (the file keeps its inode; `fd` stays as it is), all or nothing across a
// kill through a record of intent in `intent_dir` (the data directory; ""
// beside the file). The caller holds the file locked whole. Returns 0 when
// the record is gone and every other record intact; -1 when the file is as it
// was; -2 when the delete is recorded but not yet all written (the next
// program to look at the data directory finishes it). `error` names the file,
// step and reason. A trailing fragment is dropped with the record.
int delete_record(int fd, const std::string& host_path, std::size_t index, std::size_t record_size, file_error& error,
                  const std::string& intent_dir = "");
