/*
 * Builds stored names for an area's listing files and its downloads, which may lie in different
 * directories, and searches the area file by number.
 */
#include "bbsdata/file_area.h"

#include "bbsdata/data_path.h"
#include "bbsdata/record_file.h"

std::string listing_directory(const file_area& a) {
    std::string_view list = a.text(file_area::list_path);
    return std::string(list.empty() ? a.text(file_area::path) : list);
}

std::string filelist_bbs_path(const file_area& a) {
    return with_trailing_backslash(listing_directory(a)) + "filelist.bbs";
}

std::string files_bbs_path(const file_area& a) { return with_trailing_backslash(listing_directory(a)) + "files.bbs"; }

std::string area_file_path(const file_area& a, const std::string& file_name) {
    return with_trailing_backslash(std::string(a.text(file_area::path))) + file_name;
}

int find_file_area(int fd, std::uint16_t number, file_area& out) {
    for (std::size_t i = 0;; ++i) {
        int r = read_record(fd, i, out);
        // The end of the file and a read error both leave the caller a zeroed record, not the last
        // one that failed to match.
        if (r <= 0) {
            out.clear();
            return r;
        }
        if (out.get(file_area::area_number) == number) return 1;
    }
}
