/*
 * Keeps an SQLite journal of writes to data files, so that changes can be listed and their old
 * bytes read back. A write takes two steps: journal_write has enter commit an unfinished entry,
 * which must come before the file itself is written, and finish then queues a done or failed mark.
 * All writers share one process_journal, opened on first use after journal_configure. When an
 * entry cannot be made, its id is 0 and the later steps do nothing, so journal trouble does not
 * stop the caller's write. journal_reader has its own connection and loads an entry's bytes only
 * on request.
 */
#include "bbsdata/change_journal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "bbsdata/file_merge.h"
#include "bbsdata/record_file.h"
#include "platform/file_io.h"
#include "platform/host_path.h"
#include "platform/write_intent.h"

namespace {

// In units of 2^20 bytes: 64 << 20 gives a bound of 67108864 bytes. It covers the old and new
// bytes in the piece table, not the entry rows or their field names.
constexpr std::uint64_t default_bound_mb = 64;
// A write whose bytes exceed this share of the bound keeps only its place and hash.
constexpr std::uint64_t largest_share = 4;
// Changed fields kept per entry; the rest are counted.
constexpr std::size_t fields_kept = 64;

// Run at every open, so each statement must do nothing when its table or row is already there.
// AUTOINCREMENT starts at 1 and does not reuse ids, which lets 0 mean "no entry", lets id order
// stand for age, and keeps an undoes link from pointing at a later entry. The single row of total
// is a running sum of entry.bytes, so checking the bound needs no scan; whatever adds or deletes
// entries must adjust it in the same transaction.
const char* schema_sql =
    "CREATE TABLE IF NOT EXISTS entry("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, at_usec INTEGER NOT NULL, program TEXT NOT NULL,"
    " account TEXT NOT NULL, file TEXT NOT NULL, kind INTEGER NOT NULL, state INTEGER NOT NULL,"
    " undoes INTEGER NOT NULL DEFAULT 0, undoable INTEGER NOT NULL, existed INTEGER NOT NULL,"
    " count INTEGER NOT NULL DEFAULT 0, hash INTEGER NOT NULL DEFAULT 0, bytes INTEGER NOT NULL,"
    " fields TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS entry_file ON entry(file, id);"
    "CREATE TABLE IF NOT EXISTS piece("
    " entry INTEGER NOT NULL, seq INTEGER NOT NULL, offset INTEGER NOT NULL, old BLOB, new BLOB,"
    " PRIMARY KEY(entry, seq)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS total(id INTEGER PRIMARY KEY CHECK (id = 1), bytes INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO total VALUES (1, 0);";

// Owns a prepared statement, or borrows one from a cache. A failed prepare leaves s null, so test
// the object before binding or stepping. Bind indexes start at 1 and column indexes at 0, as in
// SQLite itself.
struct statement {
    sqlite3_stmt* s = nullptr;
    statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
    }
    // One of the statements every write runs: prepared once a connection, reset after use.
    statement(sqlite3* db, const char* sql, std::unordered_map<std::string, sqlite3_stmt*>& cache) : cached(true) {
        // The SQL text is the key, so two live objects with the same text would share one
        // sqlite3_stmt and disturb each other. Let one go out of scope before making the next, as
        // the loop in write_marks does.
        auto it = cache.find(sql);
        if (it == cache.end()) {
            sqlite3_stmt* made = nullptr;
            // A failed prepare is not put in the cache, so the next use tries again.
            if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &made, nullptr) != SQLITE_OK) return;
            it = cache.emplace(sql, made).first;
        }
        s = it->second;
    }
    ~statement() {
        if (!cached) {
            sqlite3_finalize(s);
        } else if (s) {
            // Resetting ends the statement's hold on the database, and clearing the bindings drops
            // pointers given by bind_blob, whose bytes may be gone before the cached statement is
            // used again.
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    }
    bool cached = false;
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;
    explicit operator bool() const { return s != nullptr; }
    void bind(int i, long long v) { sqlite3_bind_int64(s, i, v); }
    void bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of
        // join_fields may be passed.
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    // The bytes must live until the statement has been stepped.
    void bind_blob(int i, std::string_view v) { sqlite3_bind_blob64(s, i, v.data(), v.size(), SQLITE_STATIC); }
    int step() { return sqlite3_step(s); }
    long long int64(int i) { return sqlite3_column_int64(s, i); }
    std::string text(int i) {
        // The text must be fetched before its length is asked for, since sqlite3_column_bytes
        // reports the size of the form the value was last converted to. NULL comes back as an
        // empty string.
        const unsigned char* t = sqlite3_column_text(s, i);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
                 : std::string();
    }
    std::string blob(int i) {
        // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both read
        // back as an empty string.
        const void* b = sqlite3_column_blob(s, i);
        return b ? std::string(static_cast<const char*>(b), static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
                 : std::string();
    }
};

// An absolute path, so that entries of one file match whatever directory a program ran in.
std::string absolute(const std::string& host) {
    // Only leading "./" parts are taken off: in /bbs, "././config.bbs" becomes "/bbs/config.bbs",
    // while ".." and symbolic links stay as written. If the current directory cannot be read, the
    // path is kept relative.
    if (!host.empty() && host[0] == '/') return host;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return host;
    std::string out(cwd);
    std::string rest = host;
    while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
    if (out != "/") out += '/';
    return out + rest;
}

std::string account_lookup() {
    // The effective user is the one recorded. The name points into buf and is copied out before
    // returning; with no passwd entry, or one too long for buf, the uid's digits stand in for it.
    uid_t uid = geteuid();
    struct passwd pw, *res = nullptr;
    char buf[1024];
    std::string out;
    if (getpwuid_r(uid, &pw, buf, sizeof buf, &res) == 0 && res) out = res->pw_name;
    if (out.empty()) out = std::to_string(uid);
    return out;
}

// Looked up once a process: the account does not change under it.
const std::string& account_name() {
    static const std::string name = account_lookup();
    return name;
}

std::int64_t now_usec() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The journal of this process: opened at its first write.
struct process_journal {
    journal_setup setup;
    bool configured = false;
    // Keeps a failed open from being repeated at every write; close clears it, so a later write
    // may open the journal again.
    bool tried = false;  // opening was tried (once)
    bool told = false;   // "not journalled" was said
    sqlite3* db = nullptr;
    std::string path;
    std::uint64_t bound = default_bound_mb << 20;
    // Id of the entry that the next entry will undo, or 0. enter uses it once and clears it.
    long long next_undoes = 0;
    // Done and failed marks wait for the next entry's transaction (or the
    // journal's close), so a write costs the journal one commit, not two. A
    // program killed before they are written leaves its last writes unfinished.
    struct pending_mark {
        long long id;
        journal_state state;
        // True when count, hash and fields are to be stored too. Otherwise only the state is
        // updated and the values written by enter stay.
        bool append;
        std::uint64_t count, hash;
        std::string fields;
    };
    std::vector<pending_mark> marks;
    // Cached statements belong to the open connection, and close must finalize them before it
    // closes db.
    std::unordered_map<std::string, sqlite3_stmt*> prepared;
    std::function<void(const std::string&)> notice = [](const std::string& m) {
        std::fprintf(stderr, "%s\n", m.c_str());
    };

    ~process_journal() { close(); }
    void close() {
        // If the write lock cannot be had, the waiting marks are dropped and their entries stay
        // unfinished in the journal.
        if (db && !marks.empty() && exec("BEGIN IMMEDIATE")) {
            write_marks();
            exec("COMMIT");
        }
        marks.clear();
        // Statements go first: sqlite3_close refuses a connection that still has prepared
        // statements and would leave it open.
        for (auto& [sql, st] : prepared) sqlite3_finalize(st);
        prepared.clear();
        if (db) sqlite3_close(db);
        db = nullptr;
        tried = false;
    }

    // Inside a transaction.
    void write_marks() {
        // Each statement is reset at the end of its turn, so the two SQL texts can alternate from
        // mark to mark. An append has its count, hash and fields stored here because they were not
        // known when it was entered.
        for (const pending_mark& m : marks) {
            statement up(db,
                         m.append ? "UPDATE entry SET state = ?, count = ?, hash = ?, fields = ? WHERE id = ?"
                                  : "UPDATE entry SET state = ? WHERE id = ?",
                         prepared);
            if (!up) return;
            up.bind(1, static_cast<long long>(m.state));
            if (m.append) {
                up.bind(2, static_cast<long long>(m.count));
                up.bind(3, static_cast<long long>(m.hash));
                up.bind(4, m.fields);
                up.bind(5, m.id);
            } else {
                up.bind(2, m.id);
            }
            up.step();
        }
        marks.clear();
    }

    void not_journalled(const std::string& why) {
        // At most one notice until journal_configure clears the flag, so a long run with an
        // unusable journal does not repeat it at every write.
        if (told) return;
        told = true;
        notice("Notice: this change was not journalled (" + why + ")");
    }

    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Making the journal (its log mode, its tables) while another program
    // makes it too can be refused at once as busy: tried again for a while.
    bool exec_busy(const char* sql) {
        for (int tries = 0; tries < 500; ++tries) {
            const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) return true;
            // The low byte is the primary result code, so extended codes count too:
            // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY. Other errors end the
            // loop at once. The sleeps add up to about 5 seconds, on top of any waiting inside
            // SQLite.
            if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) return false;
            usleep(10000);
        }
        return false;
    }

    std::string error() const { return path + ": " + (db ? sqlite3_errmsg(db) : "cannot be opened"); }

    // The new journal takes the group and mode of the data files beside it, so
    // the BBS's account and the sysop's can both write it.
    void share_like_data_files(const std::string& file) {
        struct stat like, st;
        const std::string dir = directory_of(file);
        // config.bbs is the model, and the directory is used when that file is missing. With
        // neither, the journal keeps the mode it was created with.
        if (stat((dir + "/config.bbs").c_str(), &like) != 0 && stat(dir.c_str(), &like) != 0) return;
        if (stat(file.c_str(), &st) != 0) return;
        // Passing -1 leaves the owner alone. If the group cannot be changed the mode is not
        // touched either, so group rights are not given to a different group.
        if (st.st_gid != like.st_gid && chown(file.c_str(), static_cast<uid_t>(-1), like.st_gid) != 0) return;
        // Execute bits are dropped and the owner's read and write bits already on the journal are
        // kept. A directory of 0775 gives want 0664; a model file of 0640 turns a journal of 0600
        // into 0640.
        const mode_t want = (S_ISDIR(like.st_mode) ? (like.st_mode & 0666) : like.st_mode) & 0666;
        if ((st.st_mode & 0777) != (want | (st.st_mode & 0600))) chmod(file.c_str(), want | (st.st_mode & 0600));
    }

    bool open() {
        if (db) return true;
        if (tried || !configured) return false;
        tried = true;
        // An empty path means that journalling is off or has no place set. That is not an error,
        // so there is no notice.
        path = journal_path();
        if (path.empty()) return false;
        if (const char* mb = std::getenv("KORVANE_JOURNAL_SIZE")) {
            char* end = nullptr;
            unsigned long long v = std::strtoull(mb, &end, 10);
            // The whole value must be a decimal number above 0, in units of 2^20 bytes: "16" gives
            // 16777216, while "16k" or "0" leaves the bound as it was.
            if (end != mb && *end == 0 && v > 0) bound = static_cast<std::uint64_t>(v) << 20;
        }
        struct stat st;
        // Has to be asked before sqlite3_open_v2, which creates the file. Only a journal made by
        // this call gets its group and mode set.
        const bool made = stat(path.c_str(), &st) != 0;
        // Said once; not tried again by this process.
        auto refuse = [this] {
            // The order matters: error() reads the message from db, which close discards, and
            // close also clears tried, so it must be set again afterwards to hold off further
            // attempts.
            not_journalled(error());
            close();
            tried = true;
            return false;
        };
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return refuse();
        // Set before the first statements, so that they already wait up to 10 seconds for another
        // program's lock.
        sqlite3_busy_timeout(db, 10000);
        // The last connection to close leaves the log for the next one: no
        // checkpoint (and its flushes) at the end of every short run.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // In WAL mode readers and a writer do not block each other. With synchronous=NORMAL a
        // commit is not flushed by itself: a power cut can lose the latest entries but does not
        // damage the database.
        if (!exec_busy("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") || !exec_busy(schema_sql))
            return refuse();
        if (made) {
            share_like_data_files(path);
            // The log and shared-memory files exist by now because the schema has been written in
            // WAL mode. Another account must be able to write them as well, or it could not use
            // the journal.
            share_like_data_files(path + "-wal");
            share_like_data_files(path + "-shm");
        }
        return true;
    }
};

process_journal& pj() {
    static process_journal j;
    return j;
}

std::string join_fields(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) {
        if (!out.empty()) out += '\n';
        out += f;
    }
    return out;
}

// Undoes join_fields: names are parted by newlines, so no name may contain one. Empty text gives
// an empty list.
std::vector<std::string> split_fields(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

void cap_fields(std::vector<std::string>& fields) {
    if (fields.size() <= fields_kept) return;
    // 70 names become the first 64 and a last line "and 6 more", so the list may hold 65 strings.
    const std::size_t more = fields.size() - fields_kept;
    fields.resize(fields_kept);
    fields.push_back("and " + std::to_string(more) + " more");
}

// Drops the oldest entries until the bytes kept are within the bound.
void keep_within_bound(process_journal& j) {
    statement total(j.db, "SELECT bytes FROM total WHERE id = 1", j.prepared);
    if (!total || total.step() != SQLITE_ROW) return;
    long long bytes = total.int64(0);
    if (static_cast<std::uint64_t>(bytes) <= j.bound) return;
    statement oldest(j.db, "SELECT id, bytes FROM entry ORDER BY id");
    if (!oldest) return;
    long long last = 0;
    // With a bound of 64 MB, 70 MB kept and oldest entries of 5 and 4 MB, the sum goes 70, 65, 61
    // and stops, and last is the second id. Entries that keep no bytes go too when they lie in
    // that range.
    while (static_cast<std::uint64_t>(bytes) > j.bound && oldest.step() == SQLITE_ROW) {
        last = oldest.int64(0);
        bytes -= oldest.int64(1);
    }
    // Ends the read over entry before rows are deleted from that same table.
    sqlite3_reset(oldest.s);
    if (last == 0) return;
    statement pieces(j.db, "DELETE FROM piece WHERE entry <= ?");
    statement entries(j.db, "DELETE FROM entry WHERE id <= ?");
    statement set(j.db, "UPDATE total SET bytes = ? WHERE id = 1");
    if (!pieces || !entries || !set) return;
    pieces.bind(1, last);
    entries.bind(1, last);
    set.bind(1, bytes < 0 ? 0 : bytes);
    pieces.step();
    entries.step();
    set.step();
}

// Filled by position in whole, records and append, so the order of the members matters.
struct new_entry {
    std::string file;
    journal_kind kind;
    bool existed = true;
    std::vector<journal_piece> pieces;
    std::vector<std::string> fields;
};

// Returns the id of the committed entry, or 0 when nothing was journalled. Waiting marks, the
// entry, its pieces and the total share one transaction.
long long enter(const new_entry& e) {
    process_journal& j = pj();
    if (!j.open()) return 0;
    std::uint64_t bytes = 0;
    for (const journal_piece& p : e.pieces) bytes += p.old_bytes.size() + p.new_bytes.size();
    // With the default bound the limit is 16 MB of old and new bytes together. A larger write gets
    // no pieces and adds nothing to the total; the hash of its new bytes is stored instead.
    const bool keep = bytes <= j.bound / largest_share;
    std::uint64_t hash = 0;
    if (!keep) {
        XXH3_state_t* st = XXH3_createState();
        XXH3_64bits_reset(st);
        for (const journal_piece& p : e.pieces) XXH3_64bits_update(st, p.new_bytes.data(), p.new_bytes.size());
        hash = XXH3_64bits_digest(st);
        XXH3_freeState(st);
    }
    const long long undoes = j.next_undoes;
    // Cleared before the transaction starts, so an entry that fails there does not pass its undo
    // link on to a later, unrelated write.
    j.next_undoes = 0;
    // IMMEDIATE takes the write lock at the start, where the busy timeout applies, rather than at
    // the first INSERT inside a transaction already under way.
    if (!j.exec("BEGIN IMMEDIATE")) {
        j.not_journalled(j.error());
        return 0;
    }
    j.write_marks();
    auto fail = [&]() -> long long {
        // The message is fetched before ROLLBACK, which would replace the connection's last error.
        j.not_journalled(j.error());
        j.exec("ROLLBACK");
        return 0;
    };
    statement ins(j.db,
                  "INSERT INTO entry(at_usec, program, account, file, kind, state, undoes, undoable, existed, "
                  "count, hash, bytes, fields) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                  j.prepared);
    if (!ins) return fail();
    ins.bind(1, now_usec());
    ins.bind(2, j.setup.program);
    ins.bind(3, account_name());
    ins.bind(4, e.file);
    ins.bind(5, static_cast<long long>(e.kind));
    ins.bind(6, static_cast<long long>(journal_state::unfinished));
    ins.bind(7, undoes);
    ins.bind(8, keep || e.kind == journal_kind::append ? 1 : 0);
    ins.bind(9, e.existed ? 1 : 0);
    std::uint64_t count = 0;
    for (const journal_piece& p : e.pieces) count += p.new_bytes.size();
    // Length of the new bytes, kept even when the pieces are not. For an append it is 0 here,
    // since its piece holds only the replaced tail, and finish supplies the real count.
    ins.bind(10, static_cast<long long>(count));
    ins.bind(11, static_cast<long long>(hash));
    ins.bind(12, static_cast<long long>(keep ? bytes : 0));
    ins.bind(13, join_fields(e.fields));
    if (ins.step() != SQLITE_DONE) return fail();
    const long long id = sqlite3_last_insert_rowid(j.db);
    if (keep) {
        statement p(j.db, "INSERT INTO piece(entry, seq, offset, old, new) VALUES (?,?,?,?,?)", j.prepared);
        if (!p) return fail();
        long long seq = 0;
        for (const journal_piece& piece : e.pieces) {
            // A stepped statement must be reset before it takes new bindings. All five values are
            // bound again for each piece, and the blobs point into e.pieces, which outlives the
            // loop.
            sqlite3_reset(p.s);
            p.bind(1, id);
            p.bind(2, seq++);
            p.bind(3, static_cast<long long>(piece.offset));
            p.bind_blob(4, piece.old_bytes);
            p.bind_blob(5, piece.new_bytes);
            if (p.step() != SQLITE_DONE) return fail();
        }
        statement t(j.db, "UPDATE total SET bytes = bytes + ? WHERE id = 1", j.prepared);
        if (!t) return fail();
        t.bind(1, static_cast<long long>(bytes));
        if (t.step() != SQLITE_DONE) return fail();
        keep_within_bound(j);
    }
    if (!j.exec("COMMIT")) return fail();
    return id;
}

void mark(long long id, journal_state state, bool append, std::uint64_t count, std::uint64_t hash,
          const std::vector<std::string>& fields) {
    process_journal& j = pj();
    // Only queued here. With the journal closed since the entry was made, the mark is dropped and
    // the entry stays unfinished.
    if (!j.db || id <= 0) return;
    j.marks.push_back({id, state, append, count, hash, join_fields(fields)});
}

// --- what changed, by the file's kind -------------------------------------

const record_file_kind* kind_of_file(const std::string& host) {
    // The base name alone picks the kind, whatever the directory. For other files the result is
    // null; they are still journalled, but without named fields or records.
    static const std::unordered_map<std::string, const record_file_kind* (*)()> kinds = {
        {"config.bbs", [] { return &config_bbs_kind(); }},     {"msgarea.bbs", [] { return &msgarea_bbs_kind(); }},
        {"filearea.bbs", [] { return &filearea_bbs_kind(); }}, {"events.bbs", [] { return &events_bbs_kind(); }},
        {"userlist.bbs", [] { return &userlist_bbs_kind(); }}, {"filelist.bbs", [] { return &filelist_bbs_kind(); }},
        {"kvconf.cfg", [] { return &kvconf_cfg_kind(); }},
    };
    auto it = kinds.find(base_name_lower(host));
    return it == kinds.end() ? nullptr : it->second();
}

void fields_of_record(const record_file_kind& kind, const std::string& before, const std::string& after,
                      const std::string& where, std::vector<std::string>& out) {
    // Both strings must hold one full record of the layout, since the field comparison works on
    // bare pointers. A difference that no field accounts for is reported as unnamed bytes, so a
    // changed record does not look unchanged.
    const record_layout& layout = kind.layout();
    const auto* a = reinterpret_cast<const std::uint8_t*>(before.data());
    const auto* b = reinterpret_cast<const std::uint8_t*>(after.data());
    bool any = false;
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        if (merge_field_same(layout, i, a, b)) continue;
        any = true;
        out.push_back(where + "." + field_key(layout.fields[i]));
    }
    if (!any && before != after) out.push_back(where + " (unnamed bytes)");
}

// The records two whole contents hold differently, when each record kept its
// place and is the same record (its identity) before and after.
bool records_in_place(const std::string& host, std::string_view before, std::string_view after,
                      std::vector<journal_piece>& changed) {
    const record_file_kind* kind = kind_of_file(host);
    if (!kind) return false;
    const std::size_t size = kind->layout().size;
    // Both contents must be the same length and a whole number of records. Two empty contents pass
    // and give no changes.
    if (before.size() != after.size() || before.size() % size != 0) return false;
    for (std::size_t at = 0; at < before.size(); at += size) {
        if (std::memcmp(before.data() + at, after.data() + at, size) == 0) continue;
        const std::string a(before.substr(at, size)), b(after.substr(at, size));
        // One record replaced by another with a different key makes the whole answer false.
        // changed may already hold earlier records then, so callers must use it only when the
        // result is true.
        if (record_keys(*kind, {a}) != record_keys(*kind, {b})) return false;
        changed.push_back({at, a, b});
    }
    return true;
}

// "[5] added", "[5] to [9] added": the records an append added.
std::vector<std::string> appended_records(const std::string& host, std::uint64_t place, std::uint64_t count) {
    const record_file_kind* kind = kind_of_file(host);
    if (!kind || count == 0) return {};
    const std::uint64_t size = kind->layout().size;
    // Records are numbered from 1 and a partial last one counts. With 100-byte records, 500 bytes
    // at place 400 give first 400 / 100 + 1 = 5 and last (400 + 500 + 99) / 100 = 9; 100 bytes
    // there give 5 for both.
    const std::uint64_t first = place / size + 1, last = (place + count + size - 1) / size;
    if (last <= first) return {"[" + std::to_string(first) + "] added"};
    return {"[" + std::to_string(first) + "] to [" + std::to_string(last) + "] added"};
}

}  // namespace

const char* journal_kind_name(journal_kind k) {
    switch (k) {
    case journal_kind::records: return "records";
    case journal_kind::whole: return "whole";
    case journal_kind::append: return "append";
    }
    return "?";
}

const char* journal_state_name(journal_state s) {
    switch (s) {
    case journal_state::unfinished: return "unfinished";
    case journal_state::done: return "done";
    case journal_state::failed: return "failed";
    }
    return "?";
}

std::vector<std::string> journal_changed_fields(const std::string& host, std::uint64_t offset,
                                                std::string_view old_bytes, std::string_view new_bytes, bool in_place) {
    std::vector<std::string> out;
    const record_file_kind* kind = kind_of_file(host);
    if (!kind) return out;
    const std::size_t size = kind->layout().size;
    // Bytes that do not start on a record boundary cannot be matched to records, so no names are
    // given.
    if (offset % size != 0) return out;
    // Index, from 0, of the first record in the buffers: offset 300 with 100-byte records gives 3,
    // so keys follow the place in the file and not in the piece.
    const std::size_t first = static_cast<std::size_t>(offset / size);
    // A whole save that kept every record in its place (the usual one): only the records that differ are looked at.
    if (std::vector<journal_piece> changed;
        !in_place && offset == 0 && records_in_place(host, old_bytes, new_bytes, changed)) {
        for (const journal_piece& p : changed)
            fields_of_record(*kind, p.old_bytes, p.new_bytes,
                             record_place_key(*kind, p.new_bytes, static_cast<std::size_t>(p.offset) / size), out);
        cap_fields(out);
        return out;
    }
    const std::vector<std::string> before = split_records(old_bytes, size), after = split_records(new_bytes, size);
    // In place (or by place): record i stays record i.
    const bool by_place = in_place || offset != 0 || kind->identity == record_identity::place ||
                          kind->identity == record_identity::one_record;
    // The last flag before the callback allows matching by identity. It is off for in-place
    // pieces, for parts that start after the beginning of the file, and for kinds whose records
    // have no identity beyond their place.
    for_each_record_change(
        *kind, before, after, first, !by_place,
        [&](record_difference c, const std::string& key, const std::string& was, const std::string& is) {
            if (c == record_difference::changed)
                fields_of_record(*kind, was, is, key, out);
            else
                out.push_back(key + (c == record_difference::added ? " added" : " removed"));
        });
    cap_fields(out);
    return out;
}

void journal_configure(const journal_setup& setup) {
    process_journal& j = pj();
    // Closing first writes the waiting marks to the old journal and lets the next write open one
    // at the new place.
    j.close();
    j.setup = setup;
    // journal_path appends the file name directly, so a directory needs its final slash. An empty
    // one stays empty, which makes the path relative.
    if (!j.setup.data_dir_host.empty() && j.setup.data_dir_host.back() != '/') j.setup.data_dir_host += '/';
    j.configured = true;
    j.told = false;
}

void journal_configure_bbs(const std::string& program, const std::string& bbs_path) {
    journal_configure({program, data_dir_host(bbs_path)});
}

void journal_set_notice(std::function<void(const std::string&)> notice) { pj().notice = std::move(notice); }

// KORVANE_JOURNAL comes first: "off" gives an empty path, which means no journal, and any other
// non-empty value is the path itself. An unset or empty variable falls back to the configured
// directory.
std::string journal_path() {
    process_journal& j = pj();
    const char* env = std::getenv("KORVANE_JOURNAL");
    if (env && std::strcmp(env, "off") == 0) return "";
    if (env && *env) return env;
    if (!j.configured) return "";
    return j.setup.data_dir_host + "kvjournal.db";
}

void journal_close() { pj().close(); }

// Tells whether journalling is wanted, without opening anything; an entry can still fail after
// this returns true.
bool journal_active() { return pj().configured && !journal_path().empty(); }

void journal_mark_next_as_undo_of(long long id) { pj().next_undoes = id; }

std::uint64_t journal_hash(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

journal_write::journal_write(journal_write&& o) noexcept
    : id_(o.id_),
      append_(o.append_),
      place_(o.place_),
      count_(o.count_),
      hash_state_(o.hash_state_),
      host_(std::move(o.host_)) {
    // The source must give up both its id and its hash state, or its destructor would mark the
    // same entry failed and free the state a second time.
    o.id_ = 0;
    o.hash_state_ = nullptr;
}

journal_write& journal_write::operator=(journal_write&& o) noexcept {
    if (this != &o) {
        // The write held so far is being abandoned, so its entry is marked failed before the id is
        // overwritten.
        if (id_ > 0) finish(false);
        drop_hash();
        id_ = o.id_;
        append_ = o.append_;
        place_ = o.place_;
        count_ = o.count_;
        hash_state_ = o.hash_state_;
        host_ = std::move(o.host_);
        o.id_ = 0;
        o.hash_state_ = nullptr;
    }
    return *this;
}

journal_write::~journal_write() {
    // A write dropped without finish, by an early return or an exception, is marked failed. An
    // entry left unfinished thus means that no mark reached the journal.
    if (id_ > 0) finish(false);
    drop_hash();
}

void journal_write::drop_hash() {
    if (hash_state_) XXH3_freeState(static_cast<XXH3_state_t*>(hash_state_));
    hash_state_ = nullptr;
}

journal_write journal_write::whole(const std::string& host, std::optional<std::string_view> old_bytes,
                                   std::string_view new_bytes) {
    journal_write w;
    if (!journal_active()) return w;
    // A save that kept every record in its place (the usual one: a few fields
    // changed) is entered as the records it changed, not as two whole copies.
    if (old_bytes) {
        std::vector<journal_piece> changed;
        if (records_in_place(host, *old_bytes, new_bytes, changed)) {
            // A save that changed nothing still gets an entry, with one empty piece at offset 0.
            if (changed.empty()) changed.push_back({0, {}, {}});
            return records(host, changed);
        }
    }
    // Reached for a new file or when records were added, removed, moved or replaced, and for files
    // of no known kind. existed tells a file that was not there from one that was empty, as both
    // have empty old bytes.
    new_entry e{absolute(host), journal_kind::whole, old_bytes.has_value(), {}, {}};
    e.pieces.push_back({0, std::string(old_bytes.value_or("")), std::string(new_bytes)});
    e.fields = journal_changed_fields(host, 0, old_bytes.value_or(""), new_bytes);
    w.id_ = enter(e);
    return w;
}

journal_write journal_write::replacing(const std::string& host, std::string_view new_bytes) {
    if (!journal_active()) return {};
    std::string old;
    file_io& io = host_io();
    const int fd = io.open(host.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened is entered as one that did not exist. One that opens but is not
    // a regular file, or cannot be read in full, is not journalled at all, so no wrong old content
    // is recorded.
    if (fd < 0) return whole(host, std::nullopt, new_bytes);
    struct stat st;
    const bool read = io.fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_whole_file(fd, old);
    io.close(fd);
    if (!read) return {};
    return whole(host, old, new_bytes);
}

journal_write journal_write::records(const std::string& host, const std::vector<journal_piece>& pieces) {
    journal_write w;
    new_entry e{absolute(host), journal_kind::records, true, pieces, {}};
    for (const journal_piece& p : pieces) {
        // Passing true keeps each record matched to its own place, even when the change altered
        // the bytes that identify it.
        std::vector<std::string> f = journal_changed_fields(host, p.offset, p.old_bytes, p.new_bytes, true);
        e.fields.insert(e.fields.end(), f.begin(), f.end());
    }
    cap_fields(e.fields);
    w.id_ = enter(e);
    return w;
}

journal_write journal_write::record(const std::string& host, std::uint64_t offset, std::string_view old_bytes,
                                    std::string_view new_bytes) {
    return records(host, {journal_piece{offset, std::string(old_bytes), std::string(new_bytes)}});
}

journal_write journal_write::append(const std::string& host, std::uint64_t place, std::string_view replaced_tail) {
    journal_write w;
    new_entry e{absolute(host), journal_kind::append, true, {}, {}};
    // Only the bytes about to be overwritten from place onward are known now. The new ones arrive
    // through appended, which keeps just their count and hash.
    e.pieces.push_back({place, std::string(replaced_tail), ""});
    w.id_ = enter(e);
    if (w.id_ <= 0) return w;
    w.append_ = true;
    w.place_ = place;
    w.host_ = host;
    auto* st = XXH3_createState();
    XXH3_64bits_reset(st);
    w.hash_state_ = st;
    return w;
}

void journal_write::appended(std::string_view bytes) {
    if (id_ <= 0 || !hash_state_) return;
    // Must be fed the bytes in file order. How they are cut into calls does not matter: the
    // streaming digest equals journal_hash over the same bytes in one piece.
    XXH3_64bits_update(static_cast<XXH3_state_t*>(hash_state_), bytes.data(), bytes.size());
    count_ += bytes.size();
}

void journal_write::finish(bool ok) {
    // A second call does nothing, because the first one sets the id to 0; the destructor relies on
    // this after a normal finish.
    if (id_ <= 0) return;
    std::uint64_t hash = 0;
    std::vector<std::string> fields;
    if (append_ && hash_state_) {
        hash = XXH3_64bits_digest(static_cast<XXH3_state_t*>(hash_state_));
        // Called for a failed append too, so count, hash and record names then cover the bytes
        // reported through appended up to that point.
        fields = appended_records(host_, place_, count_);
    }
    mark(id_, ok ? journal_state::done : journal_state::failed, append_, count_, hash, fields);
    id_ = 0;
    drop_hash();
}

// --- reading ----------------------------------------------------------------

journal_reader::journal_reader(const std::string& path) {
    sqlite3* db = nullptr;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;  // no journal yet: nothing in it
    // Writing is tried first because reading a WAL database normally needs its shared-memory file,
    // which may have to be created. sqlite3_open_v2 can leave a handle even when it fails, so that
    // one is closed before the read-only attempt. Neither call creates a missing journal.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK &&
        (sqlite3_close(db), sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr)) != SQLITE_OK) {
        error_ = path + ": " + (db ? sqlite3_errmsg(db) : "cannot be opened");
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 10000);
    db_ = db;
    // Opening does not yet read the file. Preparing a query on entry shows whether it really is a
    // database with the journal's table.
    statement probe(db, "SELECT 1 FROM entry LIMIT 1");
    if (!probe) error_ = path + ": " + sqlite3_errmsg(db);
}

journal_reader::~journal_reader() { sqlite3_close(static_cast<sqlite3*>(db_)); }

// Newest entries come first, and pieces are left out; read_pieces fetches them for one entry.
std::vector<journal_entry> journal_reader::entries(const journal_query& q) {
    std::vector<journal_entry> out;
    if (!db_ || !ok()) return out;
    auto* db = static_cast<sqlite3*>(db_);
    std::string sql =
        "SELECT e.id, e.at_usec, e.program, e.account, e.file, e.kind, e.state, e.undoes, e.undoable, e.existed,"
        " e.count, e.hash, e.fields FROM entry e WHERE e.at_usec >= ?";
    if (!q.program.empty()) sql += " AND e.program = ?";
    if (q.id) sql += " AND e.id = ?";
    if (!q.files.empty()) {
        sql += " AND e.file IN (";
        // Three files give "?,?,?". The conditions are bound below in the order they were added
        // here, so a new filter needs its place in both sequences.
        for (std::size_t i = 0; i < q.files.size(); ++i) sql += i ? ",?" : "?";
        sql += ")";
    }
    sql += " ORDER BY e.id DESC";
    statement s(db, sql.c_str());
    if (!s) {
        error_ = sqlite3_errmsg(db);
        return out;
    }
    int n = 1;
    s.bind(n++, static_cast<long long>(q.since_usec));
    if (!q.program.empty()) s.bind(n++, q.program);
    if (q.id) s.bind(n++, q.id);
    // Names are made absolute in the same way as when they were entered, or a relative name would
    // match nothing.
    for (const std::string& f : q.files) s.bind(n++, absolute(f));
    while (s.step() == SQLITE_ROW) {
        journal_entry e;
        e.id = s.int64(0);
        e.at_usec = s.int64(1);
        e.program = s.text(2);
        e.account = s.text(3);
        e.file = s.text(4);
        e.kind = static_cast<journal_kind>(s.int64(5));
        e.state = static_cast<journal_state>(s.int64(6));
        e.undoes = s.int64(7);
        e.undoable = s.int64(8) != 0;
        e.existed = s.int64(9) != 0;
        e.count = static_cast<std::uint64_t>(s.int64(10));
        e.hash = static_cast<std::uint64_t>(s.int64(11));
        e.fields = split_fields(s.text(12));
        out.push_back(std::move(e));
    }
    // Which entries were undone, and by which (the newest undo that finished).
    statement undos(db, "SELECT undoes, MAX(id) FROM entry WHERE undoes > 0 AND state = 1 GROUP BY undoes");
    if (undos) {
        std::unordered_map<long long, long long> by;
        while (undos.step() == SQLITE_ROW) by[undos.int64(0)] = undos.int64(1);
        if (!by.empty())
            for (journal_entry& e : out)
                if (auto it = by.find(e.id); it != by.end()) e.undone_by = it->second;
    }
    return out;
}

// Pieces come in the order they were entered. True means that the query could be prepared; an
// entry too large to keep its bytes also gives true, with no pieces, so check undoable as well.
bool journal_reader::read_pieces(journal_entry& e) {
    e.pieces.clear();
    if (!db_) return false;
    statement s(static_cast<sqlite3*>(db_), "SELECT offset, old, new FROM piece WHERE entry = ? ORDER BY seq");
    if (!s) return false;
    s.bind(1, e.id);
    while (s.step() == SQLITE_ROW) e.pieces.push_back({static_cast<std::uint64_t>(s.int64(0)), s.blob(1), s.blob(2)});
    return true;
}
