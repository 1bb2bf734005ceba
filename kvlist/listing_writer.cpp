#include "kvlist/listing_writer.h"

#include <vector>

#include "platform/file_io.h"

int listing_addition::last_byte() const {
    if (old_fd < 0 || old_size == 0) return -1;
    unsigned char c = 0;
    if (host_io().pread_full(old_fd, &c, 1, old_size - 1) != 1) return -2;
    return c;
}

commit_result add_to_listing(const listing_addition& a, std::string_view between, const content_producer& produce) {
    std::vector<content_piece> pieces;
    if (!between.empty())
        pieces.push_back({.bytes = between, .from_fd = -1, .offset = 0, .length = 0, .produce = nullptr});
    pieces.push_back({.bytes = {}, .from_fd = -1, .offset = 0, .length = 0, .produce = &produce});
    const intent_file f{.host_path = a.host,
                        .in_place = true,
                        .fd = a.old_fd,
                        .keep = a.old_fd >= 0 ? a.keep() : 0,
                        .contents = pieces,
                        .new_bits = 0};
    stderr_lock_wait wait;
    return commit_files(a.intent_dir, {&f, 1}, wait);
}
