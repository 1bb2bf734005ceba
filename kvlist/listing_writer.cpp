#include "kvlist/listing_writer.h"

#include <vector>

#include "platform/file_io.h"

commit_result add_to_listing(const listing_addition& a, std::string_view between, const content_producer& produce) {
    std::vector<content_piece> pieces;
    if (!between.empty())
        pieces.push_back({.bytes = between, .from_fd = -1, .offset = 0, .length = 0, .produce = nullptr});
    pieces.push_back({.bytes = {}, .from_fd = -1, .offset = 0, .length = 0, .produce = &produce});
    if (!a.after.empty())
        pieces.push_back({.bytes = a.after, .from_fd = -1, .offset = 0, .length = 0, .produce = nullptr});
    const intent_file f{.host_path = a.host,
                        .in_place = true,
                        .fd = a.old_fd,
                        .keep = a.old_fd >= 0 ? a.keep() : 0,
                        .contents = pieces,
                        .new_bits = 0};
    stderr_lock_wait wait;
    return commit_files(a.intent_dir, {&f, 1}, wait);
}
