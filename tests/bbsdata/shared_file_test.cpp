// Every writer of a file the BBS shares keeps what the BBS wrote while it
// waited for the lock (or between its read and its write): a record added in
// place, a new copy of the file put under the name, a record changed in
// place. One table over kvlist2, kvadpk, kvcfg set and import, and the editor's record
// store; then the record store's identity (an entry moved or gone) and
// Ctrl-C during a lock wait.
#include "bbsdata/shared_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bbs_standin.h"
#include "bbsdata/ad_entry.h"
#include "bbsdata/records.h"
#include "record_builders.h"
#include "test_support.h"

namespace {

constexpr unsigned HOLD_MS = 700;  // long enough for the program to start and wait

enum class bbs_did { added_in_place, renamed_in, changed_in_place };
const char* said(bbs_did d) {
    switch (d) {
    case bbs_did::added_in_place: return "a record added in place";
    case bbs_did::renamed_in: return "a new copy renamed in";
    default: return "a record changed in place";
    }
}

// The BBS holds the whole of `file`, then gives it `bytes` the way `how` says, then lets go.
struct bbs_writes {
    held_lock lock;
    bbs_writes(const temp_dir& dir, const std::string& file, bbs_did how, const std::string& bytes)
        : lock(file, HOLD_MS, 0, 0, how == bbs_did::renamed_in ? held_lock::then::rename_in : held_lock::then::in_place,
               staged(dir, bytes)) {}
    static std::string staged(const temp_dir& dir, const std::string& bytes) {
        write_file(dir.file("bbs.new"), bytes);
        return dir.file("bbs.new");
    }
};

std::vector<std::string> env_of(const temp_dir& dir) { return {"KORVANE=" + dir.path() + "/", "KORVANE_LOCK_WAIT=10"}; }

// --- the programs -----------------------------------------------------------

// An advertisement: a header whose data is all `tag`, and a body.
std::string ad_chain(const std::vector<std::pair<char, packed_date>>& ads) {
    std::string out;
    std::int32_t prev = -1;
    for (std::size_t i = 0; i < ads.size(); ++i) {
        const std::string body(10, ads[i].first);
        const auto here = static_cast<std::int32_t>(out.size());
        ad_entry h;
        std::fill(h.bytes(ad_entry::ad_data), h.bytes(ad_entry::ad_data) + 116,
                  static_cast<std::uint8_t>(ads[i].first));
        h.set(ad_entry::expire_date, static_cast<std::int16_t>(ads[i].second));
        h.set(ad_entry::prev_offset, prev);
        h.set(ad_entry::next_offset, i + 1 < ads.size() ? here + 132 + 10 : AD_NO_LINK);
        h.set(ad_entry::body_length, 10);
        out += bytes_of_record(h) + body;
        prev = here;
    }
    return out;
}

const packed_date LATER = pack_date(2040, 1, 1), PAST = pack_date(1999, 1, 1);

file_entry counted(file_entry e, unsigned downloads) {
    e.set(file_entry::download_count, static_cast<std::uint16_t>(downloads));
    return e;
}

user_rec with_city(user_rec u, const char* city) {
    u.set(user_rec::city, city);
    return u;
}

user_rec with_msgs(user_rec u, unsigned n) {
    u.set(user_rec::msgs_read, n);
    return u;
}

// One writer: the file it writes, what that holds at first, what the BBS
// makes of it each way, how the writer runs and what must be there afterwards.
struct writer_case {
    const char* name;
    const char* file;
    std::function<std::string()> before;
    std::function<std::string(bbs_did)> bbs;
    std::function<int(const temp_dir&)> run;
    std::function<void(const std::string& after, bbs_did)> expect;
};

std::string listing_before() { return records_of<file_entry>({make_entry("A.ZIP")}); }
std::string listing_by_bbs(bbs_did d) {
    if (d == bbs_did::changed_in_place) return records_of<file_entry>({counted(make_entry("A.ZIP"), 7)});
    return records_of<file_entry>({make_entry("A.ZIP"), make_entry("BBS.ZIP")});
}

std::string users_before() {
    return records_of<user_rec>({make_user("Ann", "Ogdenville"), make_user("Bob", "Springfield")});
}
std::string users_by_bbs(bbs_did d) {
    if (d == bbs_did::changed_in_place)
        return records_of<user_rec>({make_user("Ann", "Ogdenville"), with_msgs(make_user("Bob", "Springfield"), 4242)});
    return records_of<user_rec>({make_user("Ann", "Ogdenville"), make_user("Bob", "Springfield"), make_user("Cy", "")});
}
// The users as the BBS left them, with Bob's city as the writer set it.
std::string users_expected(bbs_did d) {
    std::string bytes = users_by_bbs(d);
    user_rec bob;
    std::memcpy(bob.data(), bytes.data() + 256, 256);
    bytes.replace(256, 256, bytes_of_record(with_city(bob, "Shelbyville")));
    return bytes;
}

// The editor's record store, in this process, with the command-line wait.
int store_bob_city(const temp_dir& dir) {
    const std::string host = dir.file("userlist.bbs"), name = "userlist.bbs";
    const io_fd fd(host_io().open(host.c_str(), O_RDWR));
    const user_rec original = make_user("Bob", "Springfield");
    const user_rec edited = with_city(original, "Shelbyville");
    user_rec written;
    stderr_lock_wait wait;
    const store_result r = store_record({.fd = fd.get(), .host = host, .name = name, .record_size = 256, .wait = wait},
                                        userlist_bbs_kind(), 1, false, original.data(), edited.data(), written.data(),
                                        [](const merge_conflict&) {
                                            ADD_FAILURE() << "nothing conflicts";
                                            return merge_choice::theirs;
                                        });
    return r.status == store_status::stored && r.index == 1 ? 0 : 1;
}

const writer_case writers[] = {
    {"kvlist2", "filelist.bbs", listing_before, listing_by_bbs,
     [](const temp_dir& dir) {
         write_file(dir.file("filearea.bbs"), bytes_of_record(make_file_area(1, "Games", dir.path())));
         write_file(dir.file("files.bbs"), "NEW.ZIP A new game\r\n");
         write_file(dir.file("NEW.ZIP"), "zip");
         return run_program(KV_KVLIST2_EXE, {"1"}, env_of(dir)).status;
     },
     [](const std::string& after, bbs_did d) {
         const std::string bbs = listing_by_bbs(d);
         ASSERT_EQ(after.size(), bbs.size() + 384);
         EXPECT_EQ(after.substr(0, bbs.size()), bbs);
         EXPECT_STREQ(reinterpret_cast<const char*>(after.data() + bbs.size()), "NEW.ZIP");
     }},
    {"kvadpk", "sales.ad",
     [] {
         return ad_chain({{'x', LATER}, {'y', PAST}});
     },
     [](bbs_did d) {
         if (d == bbs_did::changed_in_place) return ad_chain({{'w', LATER}, {'y', PAST}});
         return ad_chain({{'x', LATER}, {'y', PAST}, {'z', LATER}});
     },
     [](const temp_dir& dir) { return run_program(KV_KVADPK_EXE, {"sales"}, env_of(dir)).status; },
     [](const std::string& after, bbs_did d) {
         // The expired ad is dropped; the BBS's new or changed one is there.
         EXPECT_EQ(after,
                   d == bbs_did::changed_in_place ? ad_chain({{'w', LATER}}) : ad_chain({{'x', LATER}, {'z', LATER}}));
     }},
    {"kvcfg set", "userlist.bbs", users_before, users_by_bbs,
     [](const temp_dir& dir) {
         return run_program(KV_KVCFG_EXE, {"set", "userlist[2].city", "Shelbyville"}, env_of(dir)).status;
     },
     [](const std::string& after, bbs_did d) { EXPECT_EQ(after, users_expected(d)); }},
    {"kvcfg import", "userlist.bbs", users_before, users_by_bbs,
     [](const temp_dir& dir) {
         // The document is made while the BBS holds the file (export takes no lock), then imported.
         if (run_program(KV_KVCFG_EXE, {"export", "userlist.bbs", "-o", dir.path()}, env_of(dir)).status != 0) return 2;
         std::string doc = read_file(dir.file("userlist.bbs.json"));
         const std::string from = "\"city\": \"Springfield\"";
         const std::size_t at = doc.find(from);
         if (at == std::string::npos) return 3;
         doc.replace(at, from.size(), "\"city\": \"Shelbyville\"");
         write_file(dir.file("userlist.bbs.json"), doc);
         return run_program(KV_KVCFG_EXE, {"import", dir.file("userlist.bbs.json")}, env_of(dir)).status;
     },
     [](const std::string& after, bbs_did d) { EXPECT_EQ(after, users_expected(d)); }},
    {"the editor's record store", "userlist.bbs", users_before, users_by_bbs, store_bob_city,
     [](const std::string& after, bbs_did d) { EXPECT_EQ(after, users_expected(d)); }},
};

TEST(SharedFileWriters, WhatTheBbsWroteWhileTheyWaitedIsKeptWithTheirOwnChange) {
    for (const writer_case& w : writers) {
        for (bbs_did d : {bbs_did::added_in_place, bbs_did::renamed_in, bbs_did::changed_in_place}) {
            SCOPED_TRACE(std::string(w.name) + ", " + said(d));
            temp_dir dir;
            const std::string file = dir.file(w.file);
            write_file(file, w.before());
            bbs_writes bbs(dir, file, d, w.bbs(d));
            ASSERT_TRUE(bbs.lock.holding());
            EXPECT_EQ(w.run(dir), 0);
            w.expect(read_file(file), d);
        }
    }
}

// What a writer reads after its wait is the file under the name, whole.
TEST(SharedFileWriters, AFileOpenedLockedIsReadAsTheNameHoldsItAfterTheWait) {
    for (bbs_did d : {bbs_did::added_in_place, bbs_did::renamed_in}) {
        SCOPED_TRACE(said(d));
        temp_dir dir;
        const std::string file = dir.file("userlist.bbs");
        write_file(file, users_before());
        bbs_writes bbs(dir, file, d, users_by_bbs(d));
        ASSERT_TRUE(bbs.lock.holding());
        locked_file f;
        stderr_lock_wait wait;
        ASSERT_FALSE(open_locked(file, "userlist.bbs", wait, f)) << "opened and locked";
        EXPECT_EQ(f.st.st_size, 3 * 256);
        std::string bytes;
        ASSERT_FALSE(read_locked_file(f, bytes));
        EXPECT_EQ(bytes, users_by_bbs(d));
    }
}

// --- record identity ----------------------------------------------------------

// The sysop's store of an entry read as it was, into a listing another
// session changed meanwhile (entries deleted, moved or changed).
struct identity_case {
    const char* what;
    std::vector<file_entry> now;  // the listing when the store comes
    std::size_t index;            // where the entry was read
    store_status status;
    long at;  // where it is stored
    std::vector<file_entry> after;
    int questions;
};

file_entry leveled(file_entry e, unsigned level) {
    e.set(file_entry::view_priv, static_cast<std::uint16_t>(level));
    return e;
}

TEST(SharedFileRecordStore, AnEntryIsFoundByItsFileNameOrSaidToBeGone) {
    const file_entry a = make_entry("A.ZIP"), killem = make_entry("KILLEM.ZIP"), pm = make_entry("PMCLOCK.ZIP");
    const file_entry pm_mine = leveled(pm, 50);
    const identity_case cases[] = {
        {"in place", {a, killem, pm}, 2, store_status::stored, 2, {a, killem, pm_mine}, 0},
        {"an entry before it deleted", {a, pm}, 2, store_status::stored, 1, {a, pm_mine}, 0},
        {"it deleted", {a, killem}, 2, store_status::gone, -1, {a, killem}, 0},
        {"the listing cut before it", {a}, 2, store_status::gone, -1, {a}, 0},
        // The question for a field changed on both sides is about the entry where it is now.
        {"moved and its level changed too", {leveled(pm, 9), a}, 2, store_status::stored, 0, {pm_mine, a}, 1},
    };
    for (const identity_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const std::string host = dir.file("filelist.bbs"), name = "filelist.bbs";
        write_file(host, records_of<file_entry>(c.now));
        const io_fd fd(host_io().open(host.c_str(), O_RDWR));
        file_entry written;
        int questions = 0;
        stderr_lock_wait wait;
        const store_result r = store_record(
            {.fd = fd.get(), .host = host, .name = name, .record_size = 384, .wait = wait}, filelist_bbs_kind(),
            c.index, false, pm.data(), pm_mine.data(), written.data(), [&](const merge_conflict&) {
                ++questions;
                return merge_choice::mine;
            });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.index, c.at);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(read_file(host), records_of<file_entry>(c.after));
        if (c.status == store_status::gone) {
            EXPECT_EQ(r.gone, "PMCLOCK.ZIP is no longer in the listing");
        }
    }
}

// --- Ctrl-C during a lock wait -----------------------------------------------

// A child setup that sends the program `sig` once it has run for a while (from
// a process of its own, so the program gets it while it waits).
std::function<void()> signal_after(int sig, unsigned ms) {
    return [sig, ms] {
        const pid_t program = ::getpid();
        if (::fork() != 0) return;
        struct timespec ts {
            static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
        };
        ::nanosleep(&ts, nullptr);
        ::kill(program, sig);
        ::_exit(0);
    };
}

TEST(SharedFileWriters, CtrlCOrBreakEndsTheLockWaitOfKvlist2AndKvadpkWithNothingWritten) {
    struct program {
        const char* name;
        const char* exe;
        const char* file;
        std::vector<std::string> args;
    } const programs[] = {{"kvlist2", KV_KVLIST2_EXE, "filelist.bbs", {"1"}},
                          {"kvadpk", KV_KVADPK_EXE, "sales.ad", {"sales"}}};
    for (const program& p : programs) {
        for (int sig : {SIGINT, SIGQUIT}) {
            SCOPED_TRACE(std::string(p.name) + (sig == SIGINT ? " Ctrl-C" : " Ctrl-\\"));
            temp_dir dir;
            write_file(dir.file("filearea.bbs"), bytes_of_record(make_file_area(1, "Games", dir.path())));
            write_file(dir.file("files.bbs"), "NEW.ZIP A new game\r\n");
            write_file(dir.file("NEW.ZIP"), "zip");
            const std::string before = p.file == std::string("sales.ad") ? ad_chain({{'x', PAST}}) : listing_before();
            write_file(dir.file(p.file), before);
            held_lock bbs(dir.file(p.file), 20000);
            ASSERT_TRUE(bbs.holding());
            const auto start = std::chrono::steady_clock::now();
            const run_result r = run_program(p.exe, p.args, env_of(dir), "", "", signal_after(sig, 500));
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the wait went on";
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("nterrupted"), std::string::npos) << r.err;
            EXPECT_EQ(read_file(dir.file(p.file)), before);
        }
    }
}

}  // namespace
