// filearea.bbs: one 169-byte record per file area.
#pragma once

#include <cstdint>
#include <string>

#include "bbsdata/bytes.h"

struct file_area : record_bytes<169> {
    static constexpr u16_field area_number{0};
    static constexpr text_field name{2, 41};
    static constexpr text_field path{43, 61};        // download directory
    static constexpr text_field list_path{104, 61};  // listing directory when set
    static constexpr u8_field access_priv{165};
    static constexpr u16_field access_flags{166};
    static constexpr u8_field deleted{168};
};
static_assert(layout_is_contiguous({file_area::area_number, file_area::name, file_area::path, file_area::list_path,
                                    file_area::access_priv, file_area::access_flags, file_area::deleted},
                                   169));
static_assert(sizeof(file_area) == 169 && file_area::record_size == 169);

inline bool file_area_is_deleted(const file_area& a) { return a.get(file_area::deleted) != 0; }

// The directory that holds the area's filelist.bbs and files.bbs: `list_path`
// when its first byte is not NUL, else `path`; as stored (no separator added).
std::string listing_directory(const file_area& a);
// Stored names of the area's listing files: listing directory, separator, name.
std::string filelist_bbs_path(const file_area& a);
std::string files_bbs_path(const file_area& a);
// Stored name of a listed file: download directory, separator, file name.
std::string area_file_path(const file_area& a, const std::string& file_name);

// Looks an area up by number in an open filearea.bbs: the first record in file
// order whose number matches, deleted or not. 1 found, 0 not found, -1 read error.
int find_file_area(int fd, std::uint16_t number, file_area& out);
