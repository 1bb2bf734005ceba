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
    std::string intent_dir;  // where the record of intent goes (the data directory)

    off_t keep() const { return align > 1 ? old_size - old_size % static_cast<off_t>(align) : old_size; }
    bool dropped_fragment() const { return keep() != old_size; }
    // The last byte the file holds: -1 for none, -2 on a read error.
    int last_byte() const;
};

// The old bytes kept, then `between`, then the producer's bytes.
commit_result add_to_listing(const listing_addition& a, std::string_view between, const content_producer& produce);
