// Adding data at the end of a listing file so that it shows all of it or
// none: what the run makes, block by block (a large run is never held in
// memory), goes first into the record of intent in the data directory, then is
// appended to the file in place (the BBS may hold it open), all or nothing
// across a kill (platform/write_intent.h). A listing not there yet is made
// whole beside its name and renamed into place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "kvlist/listing_directory.h"
#include "platform/file_replace.h"
#include "platform/write_intent.h"

struct listing_addition {
    std::string host;  // the listing as named
    int old_fd = -1;   // open on it; -1 when there is none yet
    off_t old_size = 0;
    std::size_t align = 1;   // a trailing fragment shorter than this is dropped
    off_t insert_at = -1;    // where the new data goes when not at the end
    std::string after;       // old bytes from insert_at on, kept after the new data
    std::string intent_dir;  // where the record of intent goes (the data directory)

    off_t keep() const {
        if (insert_at >= 0) return insert_at;
        return align > 1 ? old_size - old_size % static_cast<off_t>(align) : old_size;
    }
    bool dropped_fragment() const { return insert_at < 0 && keep() != old_size; }
};

// The old bytes kept, then `between`, then the producer's bytes, then `after`.
commit_result add_to_listing(const listing_addition& a, std::string_view between, const content_producer& produce);
