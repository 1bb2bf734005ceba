// The journal of writes: what an entry says it changed, its bound, a write cut
// short, two processes at once, and a journal that cannot be kept.
#include "bbsdata/change_journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "bbsdata/file_merge.h"
#include "test_support.h"

namespace {

// Drives the journal of writes from entry to read-back. journal_configure names the program and
// the directory, a journal_write enters a change before it is made, finish() marks it done, and a
// journal_reader lists the entries, newest first. The configuration, the environment variables and
// the notice belong to the whole process, so tests that change them put them back or close the
// journal before they end. Other tests fork, to show what a killed program leaves and that several
// can write at once.
const field_desc& field_named(const record_layout& l, const char* name) {
    for (const field_desc& f : l.fields)
        if (field_key(f) == name) return f;
    // ADD_FAILURE marks the test failed but does not leave the function, so some field still has
    // to be returned.
    ADD_FAILURE() << name;
    return l.fields[0];
}

// A message area numbered `number` with `read_priv`.
std::string area(unsigned number, unsigned char read_priv) {
    const record_layout& l = msgarea_bbs_kind().layout();
    std::string rec(l.size, '\0');
    // The number is stored low byte first: 300 (0x012C) becomes 0x2C, 0x01.
    rec[0] = static_cast<char>(number & 0xFF);
    rec[1] = static_cast<char>(number >> 8);
    rec[field_named(l, "read_priv").off] = static_cast<char>(read_priv);
    return rec;
}

struct journal_dir {
    // Destroyed after the destructor's body has run, so the journal is closed before its directory
    // goes.
    temp_dir tmp;
    journal_dir(const char* program = "kvcfg") {
        // A setting inherited from the shell could switch the journal off or change its bound, so
        // both are cleared before journal_configure.
        unsetenv("KORVANE_JOURNAL");
        unsetenv("KORVANE_JOURNAL_SIZE");
        journal_configure({program, tmp.path()});
    }
    ~journal_dir() { journal_close(); }
    std::string file(const std::string& n) const { return tmp.file(n); }
    std::vector<journal_entry> entries() const {
        // A new reader for each call, so a test can look while a write is still open and again
        // after it is finished.
        journal_reader r(journal_path());
        EXPECT_TRUE(r.ok()) << r.error();
        return r.entries({});
    }
};

TEST(ChangeJournal, WhatAWriteChangedIsNamedByRecordAndField) {
    const std::string a1 = area(1, 10), a2 = area(2, 10), a3 = area(3, 5);
    struct {
        const char* what;
        std::string host;
        std::uint64_t offset;
        std::string before, after;
        std::vector<std::string> fields;
    } cases[] = {
        {"a field of an area, found by its number after another moved",
         "d/msgarea.bbs",
         0,
         a1 + a2,
         a2 + area(1, 20),
         {"[1].read_priv"}},
        {"an area added and one removed", "d/MSGAREA.BBS", 0, a1 + a2, a1 + a3, {"[3] added", "[2] removed"}},
        {"a user written in place: its place counted from 1",
         "userlist.bbs",
         2 * userlist_bbs_kind().layout().size,
         std::string(userlist_bbs_kind().layout().size, '\0'),
         std::string(userlist_bbs_kind().layout().size, '\0')
             .replace(field_named(userlist_bbs_kind().layout(), "city").off, 4, "Oslo"),
         {"[3].city"}},
        {"a menu: no records to name", "MAIN.MNU", 0, "a", "b", {}},
    };
    // Only a case with an offset is passed as a record written in place. There the place comes
    // from the offset: two record sizes in is the third record, "[3]". Whole files are matched by
    // area number instead, so area 1 moving from first to second place shows only its changed
    // read_priv.
    for (const auto& c : cases)
        EXPECT_EQ(journal_changed_fields(c.host, c.offset, c.before, c.after, c.offset != 0), c.fields) << c.what;
}

TEST(ChangeJournal, EachWriteIsEnteredBeforeAndFinishedAfter) {
    journal_dir j("kvconf2");
    const std::string msgarea = j.file("msgarea.bbs");
    {
        journal_write w = journal_write::whole(msgarea, area(1, 10), area(1, 20));
        ASSERT_TRUE(w.journalled());
        // Read while `w` is still open: the entry must be on record before the file itself would
        // be touched.
        const auto before = j.entries();
        ASSERT_EQ(before.size(), 1u);
        EXPECT_EQ(before[0].state, journal_state::unfinished);
        w.finish();
    }
    {
        journal_write failed = journal_write::record(j.file("userlist.bbs"), 0, "x", "y");
    }  // dropped unfinished: the write reported an error
    journal_write added = journal_write::append(j.file("files.bbs"), 100);
    // The append is opened with only its offset, and the bytes come later. The entry then holds
    // their count, 17 with the CR and LF, and their hash.
    added.appended("NEW.ZIP  a file\r\n");
    added.finish();
    journal_close();  // the last marks go with the journal's close

    auto e = j.entries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2].program, "kvconf2");
    EXPECT_EQ(e[2].state, journal_state::done);
    EXPECT_EQ(e[2].fields, std::vector<std::string>{"[1].read_priv"});
    EXPECT_EQ(e[1].state, journal_state::failed);
    EXPECT_EQ(e[0].kind, journal_kind::append);
    EXPECT_EQ(e[0].count, 17u);
    EXPECT_EQ(e[0].hash, journal_hash("NEW.ZIP  a file\r\n"));
    journal_reader r(journal_path());
    // Entries come without their bytes; read_pieces fills them into the entry it is given, so `e`
    // cannot be const.
    ASSERT_TRUE(r.read_pieces(e[2]));
    ASSERT_EQ(e[2].pieces.size(), 1u);
    EXPECT_EQ(e[2].pieces[0].old_bytes, area(1, 10));
    EXPECT_EQ(e[2].pieces[0].new_bytes, area(1, 20));
}

TEST(ChangeJournal, AKillBetweenTheEntryAndTheWriteLeavesItUnfinished) {
    journal_dir j;
    const pid_t child = fork();
    if (child == 0) {
        // The child takes its own name, and the entry must carry that one and not the parent's.
        journal_configure({"kvlist2", j.tmp.path()});
        journal_write w = journal_write::whole(j.file("events.bbs"), "old", "new");
        // _exit runs no destructors, so `w` cannot mark its entry failed as a dropped write does.
        // That is what makes this stand for a kill.
        _exit(w.journalled() ? 0 : 1);  // killed before the write: never finished
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    auto e = j.entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].program, "kvlist2");
    EXPECT_EQ(e[0].state, journal_state::unfinished);
}

TEST(ChangeJournal, TwoProgramsJournalAtOnce) {
    journal_dir j;
    constexpr int children = 4, writes = 40;
    std::vector<pid_t> pids;
    for (int c = 0; c < children; ++c) {
        const pid_t pid = fork();
        if (pid == 0) {
            journal_configure({"p" + std::to_string(c), j.tmp.path()});
            int made = 0;
            for (int n = 0; n < writes; ++n) {
                journal_write w = journal_write::whole(j.file("config.bbs"), "a", "b");
                made += w.journalled();
                w.finish();
            }
            // Needed before _exit, which would skip any cleanup: the last marks are written by the
            // close, and without it entries could stay unfinished.
            journal_close();
            _exit(made == writes ? 0 : 1);
        }
        pids.push_back(pid);
    }
    // Waiting starts only once all four children are running, so their writes can overlap.
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    auto e = j.entries();
    ASSERT_EQ(e.size(), static_cast<std::size_t>(children * writes));
    std::set<long long> ids;
    for (const journal_entry& x : e) {
        ids.insert(x.id);
        EXPECT_EQ(x.state, journal_state::done);
    }
    // The set drops duplicates, so equal sizes mean that no two of the 160 entries, from four
    // processes, share an id.
    EXPECT_EQ(ids.size(), e.size());
}

TEST(ChangeJournal, TheOldestGoFirstAndAWriteTooLargeKeepsOnlyItsHash) {
    setenv("KORVANE_JOURNAL_SIZE", "1", 1);
    temp_dir tmp;
    journal_configure({"kvcfg", tmp.path()});
    const std::string big(100 * 1024, 'x');
    // Each write holds about 200 KiB, old and new bytes together, so five fit in 1 MiB and twenty
    // cannot. Each also stays under a quarter of the bound, 256 KiB, which the 300 KiB menu below
    // passes.
    for (int n = 0; n < 20; ++n) journal_write::whole(tmp.file("kvconf.cfg"), big, big + "y").finish();
    journal_write::whole(tmp.file("MAIN.MNU"), std::string(300 * 1024, 'a'), "b").finish();
    unsetenv("KORVANE_JOURNAL_SIZE");
    journal_reader r(journal_path());
    auto e = r.entries({});
    journal_close();
    ASSERT_FALSE(e.empty());
    EXPECT_FALSE(e[0].undoable);  // the menu: more than a quarter of the bound
    EXPECT_LT(e.size(), 21u);     // the oldest were dropped
    // Guards the other side: making room must not throw away much more than it has to.
    EXPECT_GE(e.size(), 4u);
    std::uint64_t kept = 0;
    for (journal_entry& x : e) {
        ASSERT_TRUE(r.read_pieces(x));
        for (const journal_piece& p : x.pieces) kept += p.old_bytes.size() + p.new_bytes.size();
    }
    EXPECT_LE(kept, 1u << 20);
}

TEST(ChangeJournal, AJournalThatCannotBeKeptNeverStopsAWriteAndIsSaidOnce) {
    temp_dir tmp;
    write_file(tmp.file("kvjournal.db"), std::string(8192, '\x5a'));  // not a database
    std::vector<std::string> said;
    // The notice holds a reference to `said`, so it is replaced below before the first ASSERT that
    // could leave the test early.
    journal_set_notice([&](const std::string& m) { said.push_back(m); });
    journal_configure({"kvcfg", tmp.path()});
    for (int n = 0; n < 3; ++n) {
        journal_write w = journal_write::whole(tmp.file("config.bbs"), "a", "b");
        EXPECT_FALSE(w.journalled());
    }
    journal_close();
    journal_set_notice([](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("not journalled"), std::string::npos) << said[0];

    // Set before journal_configure, as the size is above. With "off" the write goes unjournalled
    // and no journal file is even made.
    setenv("KORVANE_JOURNAL", "off", 1);
    temp_dir off;
    journal_configure({"kvcfg", off.path()});
    EXPECT_FALSE(journal_write::whole(off.file("config.bbs"), "a", "b").journalled());
    EXPECT_FALSE(file_exists(off.file("kvjournal.db")));
    unsetenv("KORVANE_JOURNAL");
    journal_close();
}

}  // namespace
