#include "kvlist/listing_writer.h"

#include <vector>

#include "platform/file_io.h"

replace_result add_to_listing(const listing_addition& a, std::string_view between, const content_producer& produce,
                              const listing_place& place) {
    std::vector<content_piece> pieces;
    if (a.old_fd >= 0 && a.keep() > 0)
        pieces.push_back({.bytes = {},
                          .from_fd = a.old_fd,
                          .offset = 0,
                          .length = static_cast<std::size_t>(a.keep()),
                          .produce = nullptr});
    if (!between.empty())
        pieces.push_back({.bytes = between, .from_fd = -1, .offset = 0, .length = 0, .produce = nullptr});
    pieces.push_back({.bytes = {}, .from_fd = -1, .offset = 0, .length = 0, .produce = &produce});
    if (!a.after.empty())
        pieces.push_back({.bytes = a.after, .from_fd = -1, .offset = 0, .length = 0, .produce = nullptr});

    // The directory was read once already: its hidden names are all a leftover can be.
    std::vector<std::string> hidden;
    if (place.listed)
        place.listed->for_each_name([&](std::string_view n) {
            if (!n.empty() && n[0] == '.') hidden.emplace_back(n);
        });
    replace_options o;
    o.listed_dir = &place.dir.host;
    o.listed_names = place.listed ? hidden : place.hidden_names;
    return replace_file(a.host, pieces, o);
}
