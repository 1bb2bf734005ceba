// The ways record files are read and written, on descriptors and host paths of
// platform/host_file.h (all I/O goes through host_io(), so tests can fail any call).
//  - whole-file load into a record_list;
//  - whole-file save of a record_list, leaving out deleted records, by writing a
//    new file and renaming it over the old one (the old file survives any failure);
//  - one record read or updated in place (written, then flushed to disk);
//  - consolidating delete of one record (filelist.bbs), all or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bbsdata/record_list.h"

enum load_status {
    LOAD_OK = 0,
    LOAD_NO_MEMORY = -1,   // what was loaded before stays in the list
    LOAD_READ_ERROR = -2,
};

// Reads `fd` from offset 0, one record at a time, until a read returns nothing,
// handing each record to `sink` (which returns false when out of memory). A
// trailing fragment shorter than a record is handed over with the rest of the
// record zero-filled, so no stale bytes ever enter a record.
int load_records(int fd, std::size_t record_size, bool (*sink)(void* ctx, const std::uint8_t* rec), void* ctx);

template <typename T>
int load_record_file(int fd, record_list<T>& list) {
    auto sink = [](void* ctx, const std::uint8_t* rec) {
        T r;
        std::copy(rec, rec + T::record_size, r.data());
        return static_cast<record_list<T>*>(ctx)->append(r) != nullptr;
    };
    return load_records(fd, T::record_size, sink, &list);
}

// Replaces the file at `host_path` with the given bytes (replace_file_contents).
// False with `error` naming the file, the step and the reason; the old file is
// then untouched. A descriptor still open on the old file keeps seeing the old contents.
bool save_file_bytes(const std::string& host_path, const std::string& bytes, std::string& error);

// Whole-file save in list order, leaving out every record for which
// `is_deleted(const T&)` is true.
template <typename T, typename Deleted>
bool save_record_file(const std::string& host_path, const record_list<T>& list, Deleted is_deleted,
                      std::string& error) {
    std::string bytes;
    bytes.reserve(list.count() * T::record_size);
    for (const T* r : list)
        if (!is_deleted(*r)) bytes.append(reinterpret_cast<const char*>(r->data()), T::record_size);
    return save_file_bytes(host_path, bytes, error);
}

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
// `host_path`: the remaining records are copied in order to a new file beside
// it, which is flushed and renamed over the old one in one step. Either the
// record is gone and every other record intact (returns 0; `fd` is then the
// read/write descriptor of the new file, the old descriptor closed), or the file
// and `fd` are as they were (returns -1, `error` names the file, step and
// reason). A trailing fragment is dropped with the record.
int delete_record(int& fd, const std::string& host_path, std::size_t index, std::size_t record_size,
                  std::string& error);
