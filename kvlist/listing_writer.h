// Adding data at the end of a listing file so that it shows all of it or
// none, through the file layer's one replacement: the new contents are the
// old records (as a range of the open file), then what the run makes, block
// by block, so a large run is never held in memory. Where the file keeps its
// identity by a rename, a kill at any moment leaves the old file or the new;
// else the data is added in place and cut off again on any failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "kvlist/listing_directory.h"
#include "platform/file_replace.h"

struct listing_addition {
    std::string host;  // the listing as named
    int old_fd = -1;   // open on it; -1 when there is none yet
    off_t old_size = 0;
    std::size_t align = 1;  // a trailing fragment shorter than this is dropped
    off_t insert_at = -1;   // where the new data goes when not at the end
    std::string after;      // old bytes from insert_at on, kept after the new data

    off_t keep() const {
        if (insert_at >= 0) return insert_at;
        return align > 1 ? old_size - old_size % static_cast<off_t>(align) : old_size;
    }
    bool dropped_fragment() const { return insert_at < 0 && keep() != old_size; }
};

// The old bytes kept, then `between`, then the producer's bytes, then
// `after`. Leftover new files of killed runs are looked for in `place`'s reading.
replace_result add_to_listing(const listing_addition& a, std::string_view between, const content_producer& produce,
                              const listing_place& place);
