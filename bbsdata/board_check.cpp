/*
 * Checks a board's record files, listings, menus and advertisement files, gathering problems in a
 * board_check: in full up to `keep`, beyond that as a count. A record's values are tested by steps
 * worked out from its layout; record_walk adds repeated area numbers and a piece left at the
 * file's end. record_file may share a file among check_task threads, whose separate findings are
 * merged in file order after all are joined. Areas, menus and advertisements have passes of their
 * own, which follow stored paths or offsets and check the values found there. A walk needs next()
 * in file order, then end() where the file ends.
 */
#include "bbsdata/board_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bbsdata/records.h"
#include "platform/bbs_path.h"
#include "platform/file_io.h"

namespace {

const record_layout& layout_of(board_file kind) {
    switch (kind) {
    case board_file::config_bbs: return config_layout;
    case board_file::msgarea: return msg_area_layout;
    case board_file::filearea: return file_area_layout;
    case board_file::events: return event_layout;
    case board_file::userlist: return user_layout;
    case board_file::kvconf: return color_layout;
    case board_file::filelist: return file_entry_layout;
    case board_file::menu: return menu_line_layout;
    }
    // Each kind has its case above, so this serves a value outside the enumeration; a new kind
    // needs its own case or it would be checked as a configuration.
    return config_layout;
}

// Where a record's problems are mended in the editor.
mend_place place_of(board_file kind) {
    switch (kind) {
    case board_file::config_bbs: return mend_place::config_paths;
    case board_file::msgarea: return mend_place::msg_area;
    case board_file::filearea: return mend_place::file_area;
    case board_file::events: return mend_place::event;
    case board_file::userlist: return mend_place::user;
    // Colors, listing entries and menu lines have no place of their own, so their problems can be
    // shown but not opened for mending.
    default: return mend_place::none;
    }
}

// Puts the low byte first whatever the host's byte order and needs no alignment: the bytes 0x34
// 0x12 give 0x1234.
std::uint16_t u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// "word N" (built by appending: GCC 12 misreports "text" + std::to_string as an overlap).
std::string numbered(const char* word, std::size_t n) {
    std::string s(word);
    s += std::to_string(n);
    return s;
}

// Reads `rec` for area files alone, where it must hold at least the two bytes of the area number;
// for the other kinds callers may pass null. Places count from 0 but are shown from 1, so area 7
// at index 2 becomes "area 7 (record 3)".
std::string record_label(board_file kind, std::size_t index, const std::uint8_t* rec) {
    switch (kind) {
    case board_file::msgarea:
    case board_file::filearea: {
        std::string s = numbered("area ", u16_at(rec));
        s += numbered(" (record ", index + 1);
        s += ")";
        return s;
    }
    case board_file::userlist: return numbered("user ", index + 1);
    case board_file::events: return numbered("event ", index + 1);
    case board_file::menu: return numbered("line ", index + 1);
    case board_file::filelist: return numbered("entry ", index + 1);
    case board_file::config_bbs: return "config";
    case board_file::kvconf: return "colors";
    }
    return numbered("record ", index + 1);
}

// Only the two area files are asked for their deleted mark here; for any other kind the answer is
// false, whatever the record holds.
bool is_deleted(board_file kind, const std::uint8_t* rec) {
    switch (kind) {
    case board_file::msgarea: return rec[msg_area::deleted.off] != 0;
    case board_file::filearea: return rec[file_area::deleted.off] != 0;
    default: return false;
    }
}

// Gives an empty string when the path resolves, which callers test with empty(), and otherwise the
// words for the problem.
std::string resolve_problem(const std::string& stored) {
    resolved_path res = resolve_existing(stored);
    switch (res.status) {
    case resolve_status::ok: return {};
    case resolve_status::unmapped_drive: {
        std::string s("drive ");
        s += res.drive;
        s += ": is not mapped (KORVANE_DRIVE_";
        s += res.drive;
        return s + ")";
    }
    case resolve_status::not_found: return "\"" + stored + "\" does not exist";
    default: return "\"" + stored + "\" cannot be read: " + std::strerror(res.err);
    }
}

// Goes by the hint of the menu type's table entry: one that starts with "Menuname" marks a line
// whose data names another menu. A type not in the table gives a negative index, which must be
// refused before the table is read.
bool names_a_menu(std::uint8_t type) {
    int i = menu_type_index(type);
    return i >= 0 && std::strncmp(menu_types[i].hint, "Menuname", 8) == 0;
}

}  // namespace

std::string board_problem::text() const {
    if (unreadable) return file + ": -: -: cannot be read: " + what;
    return file + ": " + record + ": " + field + ": " + what;
}

// Separates a file that is not there (`missing`, with `error` left alone) from one that could not
// be read (`failed`, with the reason in `error`), since a caller may word the two differently.
stored_read read_stored_file(const std::string& stored, std::string& out, std::string& error) {
    resolved_path res;
    int fd = open_stored(stored, "rb", &res);
    if (fd < 0) {
        // An unmapped drive is kept out of `missing` even if errno says ENOENT: nothing was looked
        // up on it, so the file's absence is not known.
        if (errno == ENOENT && res.status != resolve_status::unmapped_drive) return stored_read::missing;
        error = stored + ": ";
        if (res.status == resolve_status::unmapped_drive) {
            error += "drive ";
            error += res.drive;
            error += ": is not mapped";
        } else {
            error += std::strerror(errno);
        }
        return stored_read::failed;
    }
    io_fd owned(fd);
    if (!read_whole_file(fd, out)) {
        error = stored + ": read: " + std::strerror(errno);
        return stored_read::failed;
    }
    return stored_read::ok;
}

void board_check::add(const std::string& file, const std::string& record, const std::string& field,
                      const std::string& what, mend_place place, std::size_t index) {
    // The bound is on what is held, not on what is found: with `keep` 2, a third problem leaves
    // the list as it is and raises `more` to 1.
    if (keeping())
        problems.push_back({file, record, field, what, false, place, index});
    else
        ++more;
}

void board_check::unreadable(const std::string& file, const std::string& error) {
    if (keeping())
        problems.push_back({file, "-", "-", error, true});
    else
        ++more;
    // Set outside the bound, so a caller still learns that a file went unread when the problem
    // itself was only counted.
    failed = true;
}

// How one field of a layout is checked, worked out once per layout: most
// fields of a large user list take any value or a plain range, and a check of
// every record should not ask the table's rules of each again.
struct value_step {
    // `text` scans characters, `range` takes lo..hi or the single value `also`, and `rule` leaves
    // the decision to field_in_range on every record.
    enum kind_t : std::uint8_t { text, range, rule } kind;
    const field_desc* field;
    std::int64_t lo = 0, hi = 0, also = -1;
};

namespace {

// The steps point into the layout's own field table, so the layout must outlive them and its
// fields must not move.
std::vector<value_step> steps_of(const record_layout& layout) {
    std::vector<value_step> steps;
    for (const field_desc& f : layout.fields) {
        // Texts are taken before the test for hidden fields, so a hidden text is still checked,
        // while a hidden number and a hex field get no step.
        if (f.kind == value_kind::text) {
            steps.push_back({value_step::text, &f});
            continue;
        }
        if (f.hidden || f.kind == value_kind::hex) continue;
        // What field_in_range asks beyond a range of numbers (a value read from
        // up to four bytes always lies within what its bits hold).
        const bool plain = f.size <= 4 && f.kind != value_kind::choice && f.kind != value_kind::date &&
                           f.kind != value_kind::time && !(f.kind == value_kind::boolean && !f.mask) &&
                           f.allowed.empty();
        // Anything not plain keeps the full rule. A plain field with `lo` above `hi` has no bounds
        // and gets no step at all, which spares the walk from even reading it.
        if (!plain)
            steps.push_back({value_step::rule, &f});
        else if (f.lo <= f.hi)
            steps.push_back({value_step::range, &f, f.lo, f.hi, f.also});
        // else: any value is taken
    }
    return steps;
}

// Checks on several threads ask at once: the table is shared, each layout's
// steps made once; a walk asks once for all its records.
const std::vector<value_step>& value_steps(const record_layout& layout) {
    // One lock covers both the lookup and the making of the steps. The map is keyed by the
    // layout's address, so a layout must stay in place for as long as checks run.
    static std::mutex guard;
    static std::unordered_map<const record_layout*, std::vector<value_step>> known;
    std::lock_guard hold(guard);
    auto at = known.find(&layout);
    if (at == known.end()) at = known.emplace(&layout, steps_of(layout)).first;
    return at->second;  // a node's value stays where it is as others are added
}

// What is wrong with a field's value (for a text: `v` is the place of the
// character refused).
std::string value_problem_text(const field_desc& f, std::int64_t v) {
    // For a text, `v` counts from 0 and is shown from 1: a refused character at place 2 reads
    // "character 3 is not taken".
    if (f.kind == value_kind::text)
        return numbered("character ", static_cast<std::size_t>(v + 1)) + " is not taken: " + text_chars_text(f);
    std::string what = f.kind == value_kind::date   ? std::string("not a date")
                       : f.kind == value_kind::time ? std::string("not a time of day")
                                                    : "out of range (" + field_range_text(f) + ")";
    return std::to_string(v) + " is " + what;
}

// Values the screens would refuse and dates that are not dates. The record's
// label (`label()`) and the texts are built only for a problem that is kept.
template <typename Label>
void check_values(board_check& r, const std::string& file, const Label& label, const std::vector<value_step>& steps,
                  const std::uint8_t* rec, mend_place place, std::size_t index) {
    // Three ways for a refused value: past the bound it is counted, in a deferring part it is held
    // as bare numbers, and otherwise its texts are built now. `before` notes how many full
    // problems came first, which is what lets take_part restore the order.
    auto refused = [&](const field_desc& f, std::int64_t value) {
        if (!r.keeping())
            ++r.more;
        else if (r.defer)
            r.deferred.push_back({r.problems.size(), index, &f, value});
        else
            r.add(file, label(), field_key(f), value_problem_text(f, value), place, index);
    };
    for (const value_step& step : steps) {
        const field_desc& f = *step.field;
        if (step.kind == value_step::text) {
            // One pass finds the text's end and whether a character may be refused.
            const std::uint8_t* text = rec + f.off;
            std::size_t len = 0;
            bool printable = true;
            // Stops at a zero byte or one short of the field's size, so a text of size 41 is
            // scanned for at most 40 characters and a missing terminator cannot lead past the
            // field.
            for (; len + 1u < f.size && text[len]; ++len)
                if (text[len] < 0x20 || text[len] == 0x7F) printable = false;
            // The quick way out for the common case. Bytes from 0x80 up do not clear `printable`,
            // so a field with the plain printable rule takes them; any other rule, or a control
            // character, goes to refused_char, which gives a negative place when nothing is
            // refused.
            if (printable && f.chars == text_chars::printable) continue;
            const long at = refused_char(f, {reinterpret_cast<const char*>(text), len});
            if (at >= 0) refused(f, at);
            continue;
        }
        const std::int64_t v = field_value(f, rec);
        // With lo 1, hi 99 and also 0, the values 0 and 50 pass and 100 is refused.
        if (step.kind == value_step::range ? (v >= step.lo && v <= step.hi) || v == step.also : field_in_range(f, v))
            continue;
        refused(f, v);
    }
}

// For records whose label the caller has already built, such as a menu's header or an
// advertisement entry; the steps are looked up anew on each call.
void check_values_labelled(board_check& r, const std::string& file, const std::string& label,
                           const record_layout& layout, const std::uint8_t* rec, mend_place place, std::size_t index) {
    check_values(
        r, file, [&] { return label; }, value_steps(layout), rec, place, index);
}

bool is_area_file(board_file kind) { return kind == board_file::msgarea || kind == board_file::filearea; }

}  // namespace

record_walk::record_walk(board_check& check, board_file kind, std::string file, std::size_t first)
    : check_(check), kind_(kind), file_(std::move(file)), steps_(&value_steps(layout_of(kind))), n_(first) {
    // One slot for each value a 16-bit area number can take, so next() can index it without a
    // bounds check. Other kinds leave it empty and must never reach that lookup.
    if (is_area_file(kind)) first_.assign(0x10000, 0);
}

void record_walk::next(const std::uint8_t* rec) {
    const std::size_t n = n_++;
    check_values(
        check_, file_, [&] { return record_label(kind_, n, rec); }, *steps_, rec, place_of(kind_), n);
    // A deleted area has had its values checked above but does not claim its number, so a live
    // area may use the same one.
    if (!is_area_file(kind_) || is_deleted(kind_, rec)) return;
    const unsigned number = u16_at(rec);
    std::uint32_t& first = first_[number];
    // Holds the record's place plus one, as 0 means not seen yet. If records 1, 5 and 9 share
    // number 7, the slot stays at 1 and both later ones are reported against record 1. Number 0
    // may repeat.
    if (first == 0)
        first = static_cast<std::uint32_t>(n + 1);
    else if (number != 0)
        check_.add(file_, record_label(kind_, n, rec), "area_number", numbered("also the number of record ", first),
                   place_of(kind_), n);
}

void record_walk::end(const std::uint8_t* piece, std::size_t rest) {
    const record_layout& layout = layout_of(kind_);
    // A configuration is a single record: bytes after a whole one are surplus, told by the branch
    // below, and only a file too short for that one record is cut short. `piece` is read only when
    // `rest` is not 0, so it may be null otherwise.
    if (rest && (kind_ != board_file::config_bbs || n_ == 0)) {
        // The piece's label from its bytes, the missing ones as zero.
        std::vector<std::uint8_t> rec(layout.size, 0);
        std::memcpy(rec.data(), piece, std::min(rest, layout.size));
        check_.add(file_, record_label(kind_, n_, rec.data()), "-",
                   numbered("cut short (", rest) + numbered(" of ", layout.size) + " bytes)");
    } else if (kind_ == board_file::config_bbs && n_ * layout.size + rest > layout.size) {
        check_.add(file_, "config", "-",
                   std::to_string(n_ * layout.size + rest - layout.size) + " bytes beyond the record");
    }
}

// Passes on the whole of `keep`, not what is left of it, because the parts before may turn out to
// have found nothing. The findings, `failed` and `defer` start afresh.
board_check board_check::part() const {
    board_check c;
    c.keep = keep;
    c.read = read;
    return c;
}

// The thread works through `this`, so the object must stay where it is; copying is deleted and
// record_file holds tasks by pointer. `thread_` is the last member, so the check and the error
// exist before it starts and outlive its joining at destruction.
check_task::check_task(board_check part, std::function<void(board_check&)> work) : check_(std::move(part)) {
    auto run = [this, work = std::move(work)] {
        try {
            work(check_);
        } catch (...) {
            // An exception that left the thread's function would end the program, so it is held
            // here for join() to throw again in the caller's thread.
            error_ = std::current_exception();
        }
    };
    try {
        thread_ = std::jthread(run);  // a copy: `run` stays whole if no thread starts
    } catch (const std::system_error&) {
        run();  // no thread to be had: the check runs here and now
    }
}

board_check check_task::join() {
    // Waiting comes first: only after it may `error_` and `check_` be read without racing the
    // thread. When the check ran in the constructor there is nothing to wait for.
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    // Moves the findings out, so join() is meant to be called once.
    return std::move(check_);
}

namespace {

// Records [first, first + count) of a record file (count SIZE_MAX: to its
// end), a piece at a time. False when the file ended or could not be read
// within them: what follows them is not there to check.
bool walk_part(board_check& c, board_file kind, const std::string& file, int fd, std::size_t first, std::size_t count) {
    const std::size_t size = layout_of(kind).size;
    record_walk walk(c, kind, file, first);
    // Small pieces: every part holds one at once.
    std::vector<std::uint8_t> piece(std::max<std::size_t>(1, 16384 / size) * size);
    for (std::size_t done = 0; done < count;) {
        // Compares in records rather than bytes, since multiplying a `count` of SIZE_MAX by the
        // size would overflow; the product is formed only when less than a full piece is left.
        const std::size_t want = count - done < piece.size() / size ? (count - done) * size : piece.size();
        const ssize_t n = host_io().pread_full(fd, piece.data(), want, static_cast<off_t>((first + done) * size));
        if (n < 0) {
            c.unreadable(file, std::strerror(errno));
            return false;
        }
        const auto got = static_cast<std::size_t>(n);
        const std::size_t whole = got / size * size;
        for (std::size_t at = 0; at < whole; at += size) walk.next(piece.data() + at);
        done += whole / size;
        // Less than asked for means the file ended here. The bytes after the last whole record go
        // to end(), which must see them even when there are none; a walk that reaches its `count`
        // skips end(), because the next part goes on from there.
        if (got < want) {
            walk.end(piece.data() + whole, got - whole);
            return false;
        }
    }
    return true;
}

// Takes on what a part of a walk of `file` found, as if `into` had found it
// (kept while it keeps, counted after), the deferred problems built as they
// are kept, in the order the part found them.
void take_part(board_check& into, board_check&& part, board_file kind, const std::string& file) {
    std::size_t d = 0, p = 0;
    const std::size_t all = part.deferred.size() + part.problems.size();
    for (; d + p < all && into.keeping();) {
        // A deferred problem goes in once as many full ones as came before it are in. Found in the
        // order full A, deferred B (`before` 1), full C: A is taken as 1 is above 0, then B, then
        // C. `before` never exceeds the number of full problems, so the other branch cannot run
        // past their end.
        if (d < part.deferred.size() && part.deferred[d].before <= p) {
            const board_check::value_problem& v = part.deferred[d++];
            into.problems.push_back({file, record_label(kind, v.index, nullptr), field_key(*v.field),
                                     value_problem_text(*v.field, v.value), false, place_of(kind), v.index});
        } else {
            into.problems.push_back(std::move(part.problems[p++]));
        }
    }
    // Whatever did not fit is counted together with what the part had only counted itself, so the
    // total found is that of a single walk.
    into.more += all - d - p + part.more;
    into.failed = into.failed || part.failed;
}

}  // namespace

void board_check::record_file(board_file kind, const std::string& file, int fd, std::size_t parts) {
    struct stat st {};
    if (host_io().fstat(fd, &st) != 0) {
        unreadable(file, std::strerror(errno));
        return;
    }
    const std::size_t records = static_cast<std::size_t>(st.st_size) / layout_of(kind).size;
    // Never more parts than whole records, so each part has at least one, and an empty file still
    // gets one part to report its end. Area files stay in one part because repeated numbers are
    // found by comparing across the whole file.
    parts = is_area_file(kind) ? 1 : std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(records, 1));
    // Part i walks its share of the records the file had; the last one on to
    // wherever the file ends now.
    auto first_of = [&](std::size_t i) { return records * i / parts; };
    // Char rather than bool: vector<bool> packs its flags into shared words, and threads setting
    // neighbouring ones would race. Declared before `tasks`, so if starting a thread throws, the
    // tasks are destroyed and joined while this still exists.
    std::vector<char> went_on(parts, 0);
    std::vector<std::unique_ptr<check_task>> tasks;
    for (std::size_t i = 1; i < parts; ++i) {
        const std::size_t count = i + 1 == parts ? SIZE_MAX : first_of(i + 1) - first_of(i);
        board_check later = part();
        later.defer = true;  // its records are labelled by their place alone (no area file is walked in parts)
        // `i` and `count` are copied because they change or go out of scope as the loop goes on;
        // the rest is shared by reference and must stay unchanged until the joins.
        tasks.push_back(std::make_unique<check_task>(std::move(later), [&, i, count](board_check& c) {
            went_on[i] = walk_part(c, kind, file, fd, first_of(i), count);
        }));
    }
    // The first part runs on this thread, into a check of its own, so that an exception from any
    // part leaves the caller's findings untouched.
    board_check own = part();
    std::exception_ptr error;
    try {
        went_on[0] = walk_part(own, kind, file, fd, 0, parts == 1 ? SIZE_MAX : first_of(1));
    } catch (...) {
        error = std::current_exception();
    }
    // Every part is joined before anything is taken or thrown: they use this frame.
    std::vector<board_check> found;
    for (auto& t : tasks) {
        try {
            found.push_back(t->join());
        } catch (...) {
            if (!error) error = std::current_exception();
            // An empty check holds the failed part's place, keeping found[i - 1] in step with part
            // i; the first exception is the one thrown on.
            found.emplace_back();
        }
    }
    if (error) std::rethrow_exception(error);
    take_part(*this, std::move(own), kind, file);
    // Stops after a part that met the end of the file or a read error, as a single walk would
    // have. If the file shrinks meanwhile, the end reported by each part beyond it is thus
    // dropped.
    for (std::size_t i = 1; i < parts && went_on[i - 1]; ++i) take_part(*this, std::move(found[i - 1]), kind, file);
}

// The walk over bytes already in memory; whole records go to next() and the remainder, perhaps 0
// bytes, to end().
void board_check::records(board_file kind, const std::string& file, std::string_view bytes) {
    const std::size_t size = layout_of(kind).size;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    record_walk walk(*this, kind, file);
    const std::size_t count = bytes.size() / size;
    for (std::size_t n = 0; n < count; ++n) walk.next(p + n * size);
    walk.end(p + count * size, bytes.size() % size);
}

void board_check::file_areas(std::string_view bytes) {
    // Takes whole records only; a piece at the end is left to the walk of the file itself.
    for (std::size_t pos = 0; pos + file_area::record_size <= bytes.size(); pos += file_area::record_size)
        file_area_record(reinterpret_cast<const std::uint8_t*>(bytes.data()) + pos, pos / file_area::record_size);
}

void board_check::file_area_record(const std::uint8_t* rec, std::size_t index) {
    file_area a;
    std::memcpy(a.data(), rec, file_area::record_size);
    // A deleted area is passed over entirely: neither its paths nor its listing need exist.
    if (file_area_is_deleted(a)) return;
    const std::string label = record_label(board_file::filearea, index, a.data());
    const std::string path(a.text(file_area::path));
    const std::string list(a.text(file_area::list_path));
    if (path.empty())
        add("filearea.bbs", label, "path", "empty", mend_place::file_area, index);
    else if (std::string why = resolve_problem(path); !why.empty())
        add("filearea.bbs", label, "path", why, mend_place::file_area, index);
    // An empty `list_path` is allowed, unlike an empty `path`.
    if (!list.empty())
        if (std::string why = resolve_problem(list); !why.empty())
            add("filearea.bbs", label, "list_path", why, mend_place::file_area, index);
    std::string listing = filelist_bbs_path(a), content, error;
    const stored_read rs = read(listing, content, error);
    // A missing or failed listing is told only when its directory resolves, so a bad directory
    // does not bring a further problem for the file inside it.
    if (rs == stored_read::missing && resolve_existing(listing_directory(a)).ok())
        add("filearea.bbs", label, "filelist.bbs", "no listing (" + listing + ")", mend_place::file_area, index);
    else if (rs == stored_read::failed && resolve_existing(listing_directory(a)).ok())
        unreadable(listing, error);
    else if (rs == stored_read::ok) {
        // The listing's entries: their values, and that they say they belong to its area.
        const unsigned area = a.get(file_area::area_number);
        const std::string name = numbered("filelist:", area);
        // Checks the entries' values and any cut-off end; the loop below then compares each whole
        // entry's area number, so an entry saying 3 in area 7's listing is reported.
        records(board_file::filelist, name, content);
        const auto* p = reinterpret_cast<const std::uint8_t*>(content.data());
        for (std::size_t n = 0; (n + 1) * file_entry::record_size <= content.size(); ++n) {
            const unsigned own = u16_at(p + n * file_entry::record_size + file_entry::area_number.off);
            if (own != area)
                add(name, record_label(board_file::filelist, n, nullptr), "area_number",
                    std::to_string(own) + " is not the area of this listing");
        }
    }
}

namespace {

void check_menu(board_check& r, const std::string& dir, const std::string& name, const std::string& bytes) {
    // The size is tested first so that the magic is never read from too few bytes; it also keeps
    // the subtraction for the line count below from wrapping.
    if (bytes.size() < menu_header::record_size ||
        u16_at(reinterpret_cast<const std::uint8_t*>(bytes.data())) != MENU_FILE_MAGIC) {
        r.add(name, "header", "magic", "not a menu file");
        return;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    check_values_labelled(r, name, "header", menu_header_layout, p, mend_place::none, 0);
    const std::size_t count = (bytes.size() - menu_header::record_size) / menu_line::record_size;
    for (std::size_t n = 0; n < count; ++n) {
        const std::uint8_t* rec = p + menu_header::record_size + n * menu_line::record_size;
        const std::string label = record_label(board_file::menu, n, rec);
        check_values_labelled(r, name, label, menu_line_layout, rec, mend_place::none, 0);
        menu_line l;
        std::memcpy(l.raw.data(), rec, menu_line::record_size);
        // The line's values are checked above even when it is deleted, but only a live line of a
        // type that calls a menu needs its target.
        if (!names_a_menu(l.get(menu_line::type)) || l.get(menu_line::deleted)) continue;
        std::string data(static_cast<const record_bytes<154>&>(l).text(menu_line::data));
        // The name ends at the first space, or at the end of the text if there is none: "MAIN 2"
        // looks for MAIN.MNU. Data that starts with a space gives an empty name.
        std::string target = data.substr(0, data.find(' '));
        found_file found;
        if (target.empty())
            r.add(name, label, "data", "names no menu");
        else if (!find_file(dir, target + ".MNU", found))
            r.add(name, label, "data", "the menu \"" + target + "\" does not exist");
    }
    if (std::size_t rest = (bytes.size() - menu_header::record_size) % menu_line::record_size)
        r.add(name, record_label(board_file::menu, count, nullptr), "-",
              numbered("cut short (", rest) + numbered(" of ", menu_line::record_size) + " bytes)");
}

}  // namespace

// Needs a menu directory that is set and resolves; otherwise that one problem is reported and no
// menu is looked at.
void board_check::menus(std::string_view config) {
    bbs_config c;
    std::memcpy(c.data(), config.data(), std::min(config.size(), c.raw.size()));
    const std::string dir(c.text(bbs_config::menu_path));
    if (dir.empty()) {
        add("config.bbs", "config", "menu_path", "empty", mend_place::config_paths);
        return;
    }
    if (std::string why = resolve_problem(dir); !why.empty()) {
        add("config.bbs", "config", "menu_path", why, mend_place::config_paths);
        return;
    }
    std::vector<found_file> found;
    if (!list_matching(dir, "*.mnu", found)) {
        unreadable(dir, std::strerror(errno));
        return;
    }
    for (const found_file& f : found) {
        std::string bytes, error;
        // `read` is the check's own reader, not the system call, so a caller can supply the bytes
        // from elsewhere. One unreadable menu does not stop the others.
        if (read(with_trailing_backslash(dir) + f.name, bytes, error) != stored_read::ok)
            unreadable(f.name, error);
        else
            check_menu(*this, dir, f.name, bytes);
    }
}

namespace {

// Follows the chain from offset 0 as the packer does and says where it breaks.
void check_ad(board_check& r, const std::string& name, const std::string& bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::set<std::int64_t> seen;
    // An empty file has no chain and no problem. Otherwise the first entry is at 0 and must give
    // -1 as its previous one, the same value that ends the chain as a next offset.
    std::int64_t at = bytes.empty() ? -1 : 0, prev = -1;
    auto entry_at = [](std::int64_t off) { return "entry at " + std::to_string(off); };
    while (at != -1) {
        const std::string label = entry_at(at);
        // Below zero is ruled out before the cast, which would turn it into a huge offset. In a
        // 300-byte file an entry at 152 fits, as 152 + 132 = 284, and its body may have up to 16
        // bytes.
        if (at < 0 || static_cast<std::size_t>(at) + ad_entry::record_size > bytes.size()) {
            r.add(name, entry_at(prev), "next_offset", std::to_string(at) + " is not the offset of a whole entry");
            return;
        }
        // Without the record of offsets visited, a chain that loops back would never end.
        if (!seen.insert(at).second) {
            r.add(name, entry_at(prev), "next_offset", "leads back to the " + entry_at(at));
            return;
        }
        ad_entry e;
        std::memcpy(e.data(), p + at, ad_entry::record_size);
        check_values_labelled(r, name, label, ad_entry_layout, e.data(), mend_place::none, 0);
        // A wrong back link is reported but the walk goes on, since it follows only next_offset; a
        // body that does not fit ends it.
        if (e.get(ad_entry::prev_offset) != prev)
            r.add(name, label, "prev_offset",
                  std::to_string(e.get(ad_entry::prev_offset)) + " is not the previous entry (" + std::to_string(prev) +
                      ")");
        const std::int64_t body = e.get(ad_entry::body_length);
        if (body < 0 ||
            static_cast<std::size_t>(at) + ad_entry::record_size + static_cast<std::size_t>(body) > bytes.size()) {
            r.add(name, label, "body_length", std::to_string(body) + " runs past the end of the file");
            return;
        }
        prev = at;
        at = e.get(ad_entry::next_offset);
    }
}

}  // namespace

// `bbs_path` is joined to each name as it stands, so it must be empty or end in its separator. A
// directory that cannot be listed adds no problem here, unlike in menus().
void board_check::ads(const std::string& bbs_path) {
    std::vector<found_file> found;
    if (!list_matching(bbs_path.empty() ? "." : bbs_path, "*.ad", found)) return;
    for (const found_file& f : found) {
        std::string bytes, error;
        if (read(bbs_path + f.name, bytes, error) != stored_read::ok)
            unreadable(f.name, error);
        else
            check_ad(*this, f.name, bytes);
    }
}
