#include "kvlist/listing_writer.h"

#include <vector>

#include "bbsdata/change_journal.h"
#include "platform/file_io.h"

namespace {

// The bytes a run adds, told to the journal on their way to the file.
class journalled_sink : public content_sink {
public:
    journalled_sink(content_sink& to, journal_write& entry) : to_(to), entry_(entry) {}
    bool put(std::string_view bytes) override {
        entry_.appended(bytes);
        return to_.put(bytes);
    }
    bool copy(int from_fd, off_t offset, std::size_t length) override {
        std::string bytes(length, '\0');
        const ssize_t n = host_io().pread_full(from_fd, bytes.data(), length, offset);
        if (n < 0) return false;
        entry_.appended(std::string_view(bytes).substr(0, static_cast<std::size_t>(n)));
        return to_.copy(from_fd, offset, length);
    }

private:
    content_sink& to_;
    journal_write& entry_;
};

}  // namespace

commit_result add_to_listing(const listing_addition& a, std::string_view between, const content_producer& produce) {
    // Journalled as an append at the kept length: what stood after it (a cut
    // record, the listing's end mark) is kept in the entry for an undo.
    std::string replaced_tail = a.after;
    if (a.old_fd >= 0 && a.dropped_fragment()) {
        replaced_tail.assign(static_cast<std::size_t>(a.old_size - a.keep()), '\0');
        host_io().pread_full(a.old_fd, replaced_tail.data(), replaced_tail.size(), a.keep());
    }
    journal_write entry = journal_write::append(a.host, static_cast<std::uint64_t>(a.keep()), replaced_tail);
    entry.appended(between);
    const content_producer journalled = [&](content_sink& out) {
        journalled_sink tee(out, entry);
        return produce(tee);
    };
    std::vector<content_piece> pieces;
    if (!between.empty())
        pieces.push_back({.bytes = between, .from_fd = -1, .offset = 0, .length = 0, .produce = nullptr});
    pieces.push_back({.bytes = {}, .from_fd = -1, .offset = 0, .length = 0, .produce = &journalled});
    if (!a.after.empty())
        pieces.push_back({.bytes = a.after, .from_fd = -1, .offset = 0, .length = 0, .produce = nullptr});
    const intent_file f{.host_path = a.host,
                        .in_place = true,
                        .fd = a.old_fd,
                        .keep = a.old_fd >= 0 ? a.keep() : 0,
                        .contents = pieces,
                        .new_bits = 0};
    stderr_lock_wait wait;
    commit_result r = commit_files(a.intent_dir, {&f, 1}, wait);
    entry.appended(a.after);  // put back after the new lines: part of what follows the kept length
    entry.finish(!r.error || r.pending);
    return r;
}
