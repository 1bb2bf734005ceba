// The journal of every write the programs make to the BBS's data files: when,
// which program, which account, which file, and what changed. Each write is
// entered before it is made (unfinished) and marked done or failed after, so a
// write cut short by a kill is in the journal too. The journal is an SQLite
// database, by default kvjournal.db in the data directory; KORVANE_JOURNAL
// names another file, or "off". It is bounded (KORVANE_JOURNAL_SIZE, in MB,
// default 64): the oldest entries go first, and a single write too large to
// keep keeps only its place and a hash, and cannot be undone.
//
// A journal that cannot be opened or written never stops a write: the write
// goes on and the program is told once (journal_notice) that it was not journalled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a write changed its file.
enum class journal_kind : std::uint8_t {
    records,  // records written in place: the old and new bytes of each
    whole,    // the whole file given new contents (or made)
    append,   // bytes added at the end: their place, count and a hash
};
const char* journal_kind_name(journal_kind k);

enum class journal_state : std::uint8_t { unfinished, done, failed };
const char* journal_state_name(journal_state s);

// One place of a write: the bytes at `offset` before and after.
struct journal_piece {
    std::uint64_t offset = 0;
    std::string old_bytes, new_bytes;
};

// Where the process's journal is and who writes through it; set once by each
// program's main before its first write. Without it nothing is journalled.
struct journal_setup {
    std::string program;        // "kvconf2", "kvlist2", "kvadpk", "kvcfg"
    std::string data_dir_host;  // the data directory as a host path ("" = the current directory)
};
void journal_configure(const journal_setup& setup);
// The same for a data directory given as the programs keep it (a BBS path, "" = here).
void journal_configure_bbs(const std::string& program, const std::string& bbs_path);
// How "not journalled" is said, once a process (the default writes to standard error).
void journal_set_notice(std::function<void(const std::string&)> notice);
// True when writes are journalled (configured, and not off).
bool journal_active();
// The journal's host path as configured (KORVANE_JOURNAL or the data
// directory's), empty when it is off or not configured.
std::string journal_path();
// Closes the process's journal (tests, and programs that change directory).
void journal_close();

// One write being made. Created (and entered in the journal) before the write,
// `finish`ed after it; one that is never finished stays unfinished (a kill)
// or, when destroyed, is marked failed (the write reported an error).
class journal_write {
public:
    journal_write() = default;
    journal_write(journal_write&& o) noexcept;
    journal_write& operator=(journal_write&& o) noexcept;
    journal_write(const journal_write&) = delete;
    journal_write& operator=(const journal_write&) = delete;
    ~journal_write();

    // The file at `host` is to hold `new_bytes` (it held `old_bytes`, or nothing when it did not exist).
    static journal_write whole(const std::string& host, std::optional<std::string_view> old_bytes,
                               std::string_view new_bytes);
    // The file at `host` (read here, as it is now) is to hold `new_bytes`.
    static journal_write replacing(const std::string& host, std::string_view new_bytes);
    // Records are to be written in place.
    static journal_write records(const std::string& host, const std::vector<journal_piece>& pieces);
    static journal_write record(const std::string& host, std::uint64_t offset, std::string_view old_bytes,
                                std::string_view new_bytes);
    // Bytes are to be added at `place` (the file's size before, or where what
    // stood from there, `replaced_tail`, is cut off first); their count and
    // hash are taken from `appended` calls and entered by `finish`.
    static journal_write append(const std::string& host, std::uint64_t place, std::string_view replaced_tail = {});
    void appended(std::string_view bytes);

    // The write was made (`ok`), or failed and changed nothing.
    void finish(bool ok = true);
    // This write undoes entry `id` (entered with the entry).
    long long id() const { return id_; }
    bool journalled() const { return id_ > 0; }

private:
    long long id_ = 0;
    bool append_ = false;
    std::uint64_t place_ = 0, count_ = 0;
    void* hash_state_ = nullptr;  // append: the running hash of the bytes added
    std::string host_;
    void drop_hash();
};

// The entry the next journal_write undoes (kvcfg undo), for one write; 0 for none.
void journal_mark_next_as_undo_of(long long id);

// A 64-bit hash of bytes, the same in every program and build (xxh3).
std::uint64_t journal_hash(std::string_view bytes);

// What an entry says, as the journal is read back.
struct journal_entry {
    long long id = 0;
    std::int64_t at_usec = 0;  // microseconds since 1970, UTC
    std::string program, account;
    std::string file;  // host path
    journal_kind kind = journal_kind::whole;
    journal_state state = journal_state::unfinished;
    long long undoes = 0;               // the entry this one undid, or 0
    long long undone_by = 0;            // the entry that undid this one, or 0
    bool undoable = true;               // false: too large, only its place and hash were kept
    bool existed = true;                // whole: the file was there before
    std::uint64_t count = 0, hash = 0;  // append: bytes added and their hash
    std::vector<std::string> fields;    // what changed: "[12].read_priv", ".bbs_name", "[3] added"
    std::vector<journal_piece> pieces;  // filled by journal_read_pieces
};

struct journal_query {
    std::vector<std::string> files;  // host paths (exact); empty: every file
    std::int64_t since_usec = 0;
    std::string program;
    long long id = 0;  // one entry
};

// Opens the journal at `path` for reading (none there: an empty journal). False with `error`.
class journal_reader {
public:
    explicit journal_reader(const std::string& path);
    ~journal_reader();
    journal_reader(const journal_reader&) = delete;
    journal_reader& operator=(const journal_reader&) = delete;
    const std::string& error() const { return error_; }
    bool ok() const { return error_.empty(); }
    // Newest first.
    std::vector<journal_entry> entries(const journal_query& q);
    // The old and new bytes of an entry's pieces.
    bool read_pieces(journal_entry& e);

private:
    void* db_ = nullptr;
    std::string error_;
};

// The fields a change touched, by the file's kind (its bare name): records
// matched by what they are; "[N].field" (N the area number, else the place
// counted from 1), ".field" in a one-record file, "[N] added" / "[N] removed".
// Files without records (menus, advertisements, files.bbs) give nothing.
// `in_place`: records written where they were (never matched by identity).
std::vector<std::string> journal_changed_fields(const std::string& host, std::uint64_t offset,
                                                std::string_view old_bytes, std::string_view new_bytes,
                                                bool in_place = false);
