// The journal read back on a demonstration board: each program's writes with
// the fields they changed, diff, and undo that leaves what others wrote since.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kvcfg_fixture.h"

namespace {

// Runs kvcfg against the board's own data directory. The env entries are added after the board's
// two variables and reach this one run only, so a test can turn the journal off for a single
// command.
run_result kvcfg(const demo_board& b, const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    std::vector<std::string> e = b.env();
    e.insert(e.end(), env.begin(), env.end());
    return run_program(KV_KVCFG_EXE, args, e);
}

// The args go between "log" and "--json", so a caller passes just the filters. The status check
// does not stop the test, so output that isn't JSON makes parse throw.
nlohmann::json log_of(const demo_board& b, std::vector<std::string> args = {}) {
    args.insert(args.begin(), "log");
    args.push_back("--json");
    run_result r = kvcfg(b, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out);
}

// The log lists the newest write first, so index 0 is the command that ran last. Take the number
// before the next journalled command, or it names that one instead. An empty log makes get throw.
std::string latest_entry(const demo_board& b) { return std::to_string(log_of(b)[0]["entry"].get<long long>()); }

// Area 1 of msgarea.bbs with two fields changed, imported as one write.
void import_two_area_fields(const demo_board& b, int read_priv, int write_priv) {
    run_result ex = kvcfg(b, {"export", "msgarea.bbs", "-o", b.tmp.path()});
    // ASSERT leaves this helper only. The calling test runs on and fails at its own checks.
    ASSERT_EQ(ex.status, 0) << ex.err;
    const std::string doc = b.tmp.file("msgarea.bbs.json");
    // The ordered type keeps the members in the order export wrote them, so the edited document
    // differs from the exported one just in the two values.
    nlohmann::ordered_json d = nlohmann::ordered_json::parse(read_file(doc));
    for (auto& rec : d["records"])
        if (rec["area_number"] == 1) {
            rec["read_priv"] = read_priv;
            rec["write_priv"] = write_priv;
        }
    write_file(doc, d.dump(2));
    run_result im = kvcfg(b, {"import", doc});
    ASSERT_EQ(im.status, 0) << im.err;
}

TEST(KvcfgJournal, EachProgramsWritesAreLoggedWithTheFieldsTheyChanged) {
    demo_board b;
    ASSERT_EQ(kvcfg(b, {"set", "userlist[2].city", "Bergen"}).status, 0);
    run_result pack = run_program(KV_KVADPK_EXE, {"sales"}, b.env());
    ASSERT_EQ(pack.status, 0) << pack.err;
    import_two_area_fields(b, 20, 210);

    const nlohmann::json all = log_of(b);
    // Three commands wrote, so there are three entries, newest first: the import is all[0], the
    // pack all[1] and the set all[2].
    ASSERT_EQ(all.size(), 3u) << all.dump();
    EXPECT_EQ(all[0]["program"], "kvcfg");
    EXPECT_EQ(all[0]["file"], "msgarea.bbs");
    // The import handed over the whole document, yet the entry names just the fields whose values
    // differ. The board starts with 10 and 200 here, so the 20 and 210 passed in must stay
    // different from those.
    EXPECT_EQ(all[0]["fields"], nlohmann::json({"msgarea[1].read_priv", "msgarea[1].write_priv"}));
    EXPECT_EQ(all[1]["program"], "kvadpk");
    EXPECT_EQ(all[1]["file"], "sales.ad");
    EXPECT_EQ(all[2]["file"], "userlist.bbs");
    EXPECT_EQ(all[2]["kind"], "records");
    EXPECT_EQ(all[2]["fields"], nlohmann::json({"userlist[2].city"}));
    EXPECT_EQ(all[2]["state"], "done");

    EXPECT_EQ(log_of(b, {"userlist.bbs"}).size(), 1u);
    EXPECT_EQ(log_of(b, {"--program", "kvadpk"}).size(), 1u);
    // All three writes were made moments ago, so a window of one day drops none of them.
    EXPECT_EQ(log_of(b, {"--since", "1d"}).size(), 3u);
    run_result text = kvcfg(b, {"log"});
    EXPECT_NE(text.out.find("userlist.bbs   userlist[2].city"), std::string::npos) << text.out;
    // February has no 30th and the x is left over, so this is refused instead of being read as
    // some nearby date.
    EXPECT_EQ(kvcfg(b, {"log", "--since", "1992-02-30x"}).status, 1);
}

TEST(KvcfgJournal, DiffShowsEachFieldOldToNew) {
    demo_board b;
    import_two_area_fields(b, 20, 210);
    run_result d = kvcfg(b, {"diff", latest_entry(b)});
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_EQ(d.out, "msgarea[1].read_priv: 10 \u2192 20\nmsgarea[1].write_priv: 200 \u2192 210\n");
    ASSERT_EQ(kvcfg(b, {"set", "userlist[2].password", "OTHER"}).status, 0);
    run_result secret = kvcfg(b, {"diff", latest_entry(b)});
    // The diff of a password change must not print the value: OTHER is what was just set.
    EXPECT_EQ(secret.out.find("OTHER"), std::string::npos) << secret.out;
    EXPECT_EQ(secret.out.find("SECRET"), std::string::npos) << secret.out;
    run_result since = kvcfg(b, {"diff", "msgarea.bbs", "--since", "today", "--json"});
    ASSERT_EQ(since.status, 0) << since.err;
    const auto j = nlohmann::json::parse(since.out);
    // The file name filters too: the later password write went to userlist.bbs, so one entry is
    // left.
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["changes"][0]["key"], "msgarea[1].read_priv");
    // Old and new are JSON numbers, not text.
    EXPECT_EQ(j[0]["changes"][0]["old"], 10);
    EXPECT_EQ(j[0]["changes"][0]["new"], 20);
}

TEST(KvcfgJournal, UndoLeavesAFieldChangedSinceAndWritesNothingUnlessPartial) {
    demo_board b;
    import_two_area_fields(b, 20, 210);
    // Taken before the set below, which adds an entry of its own.
    const std::string entry = latest_entry(b);
    ASSERT_EQ(kvcfg(b, {"set", "msgarea[1].write_priv", "220"}).status, 0);  // another program, since
    const std::string before = read_file(b.path("msgarea.bbs"));

    // read_priv still holds the 20 that the import wrote and could go back to 10, but write_priv
    // is now 220, not 210. One such field holds back the whole undo.
    run_result refused = kvcfg(b, {"undo", entry});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("write_priv was changed since"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("nothing written"), std::string::npos) << refused.err;
    EXPECT_EQ(read_file(b.path("msgarea.bbs")), before);

    // With --partial, read_priv goes back from 20 to 10 while write_priv keeps the later 220.
    run_result partial = kvcfg(b, {"undo", "--partial", entry});
    ASSERT_EQ(partial.status, 0) << partial.err;
    EXPECT_EQ(kvcfg(b, {"get", "msgarea[1].read_priv"}).out, "10\n");
    EXPECT_EQ(kvcfg(b, {"get", "msgarea[1].write_priv"}).out, "220\n");
    const nlohmann::json all = log_of(b);
    // An undo is journalled as a write itself, and its entry gives the number of the one it
    // reversed.
    EXPECT_EQ(all[0]["undoes"], std::stoll(entry));
    // A partial undo counts as well: the entry can't be undone a second time for the field left
    // behind.
    EXPECT_EQ(kvcfg(b, {"undo", entry}).status, 1);  // undone already
}

TEST(KvcfgJournal, UndoOfAUserKeepsWhatTheBBSWroteSince) {
    demo_board b;
    ASSERT_EQ(kvcfg(b, {"set", "userlist[2].city", "Bergen"}).status, 0);
    const std::string entry = latest_entry(b);
    // The BBS counts a download in the same record, without the journal.
    ASSERT_EQ(kvcfg(b, {"set", "userlist[2].downloads", "8"}, {"KORVANE_JOURNAL=off"}).status, 0);
    // Undo works field by field, not by putting the old record back: city returns to Portland and
    // the 8 downloads stay.
    run_result r = kvcfg(b, {"undo", entry});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kvcfg(b, {"get", "userlist[2].city"}).out, "Portland\n");
    EXPECT_EQ(kvcfg(b, {"get", "userlist[2].downloads"}).out, "8\n");

    ASSERT_EQ(kvcfg(b, {"set", "userlist[2].city", "Oslo"}).status, 0);
    const std::string again = latest_entry(b);
    ASSERT_EQ(kvcfg(b, {"set", "userlist[2].city", "Rome"}, {"KORVANE_JOURNAL=off"}).status, 0);
    // The change to Rome is in no journal entry, so it shows only by comparing the file with the
    // Oslo that the entry recorded.
    run_result left = kvcfg(b, {"undo", again});
    EXPECT_EQ(left.status, 1);
    EXPECT_NE(left.err.find("userlist[2].city was changed since"), std::string::npos) << left.err;
    EXPECT_EQ(kvcfg(b, {"get", "userlist[2].city"}).out, "Rome\n");
}

TEST(KvcfgJournal, UndoOfAPackRestoresTheAdvertisementsWhileNobodyChangedThem) {
    demo_board b;
    const std::string before = read_file(b.path("sales.ad"));
    ASSERT_EQ(run_program(KV_KVADPK_EXE, {"sales"}, b.env()).status, 0);
    const std::string entry = latest_entry(b);
    // The pack has to change the file, or the comparison after the undo would prove nothing.
    ASSERT_NE(read_file(b.path("sales.ad")), before);
    run_result r = kvcfg(b, {"undo", entry});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(b.path("sales.ad")), before);

    // Packing the restored file gives a new entry. Without one, latest_entry would return the undo
    // above.
    ASSERT_EQ(run_program(KV_KVADPK_EXE, {"sales"}, b.env()).status, 0);
    const std::string packed = latest_entry(b);
    std::string changed = read_file(b.path("sales.ad"));
    // Flipping one bit of the last byte changes the content for certain and leaves the length as
    // it was.
    changed.back() ^= 1;
    write_file(b.path("sales.ad"), changed);
    EXPECT_EQ(kvcfg(b, {"undo", packed}).status, 1);
    EXPECT_EQ(read_file(b.path("sales.ad")), changed);
}

TEST(KvcfgJournal, AListingCompiledByKvlist2IsAnAppendThatUndoCutsWhileItIsTheEnd) {
    demo_board b;
    const std::string listing = b.path("files/os2util/filelist.bbs");  // file area 2
    const std::string before = read_file(listing);
    run_result run = run_program(KV_KVLIST2_EXE, {"2"}, b.env());
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json e = log_of(b)[0];
    EXPECT_EQ(e["program"], "kvlist2");
    EXPECT_EQ(e["file"], "filelist:2");
    EXPECT_EQ(e["kind"], "append");
    // Both ends are included: 6 to 10 is five entries.
    EXPECT_EQ(e["fields"], nlohmann::json({"filelist[2][6] to [10] added"}));
    const std::string entry = std::to_string(e["entry"].get<long long>());

    // The BBS counts a download in an entry kvlist2 added: the append is no longer as it was.
    std::string counted = read_file(listing);
    counted[counted.size() - 1] ^= 1;
    write_file(listing, counted);
    EXPECT_EQ(kvcfg(b, {"undo", entry}).status, 1);
    // The same flip again restores the byte. The refused undo has not used up the entry, so it now
    // succeeds and cuts the listing back to its earlier bytes.
    counted[counted.size() - 1] ^= 1;
    write_file(listing, counted);
    run_result undo = kvcfg(b, {"undo", entry});
    ASSERT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(read_file(listing), before);
}

TEST(KvcfgJournal, AJournalThatCannotBeKeptIsSaidOnceAndTheWriteGoesOn) {
    demo_board b;
    // 4096 bytes of z stand where the journal is expected, so the file exists but can't be used as
    // one.
    write_file(b.tmp.file("broken.db"), std::string(4096, 'z'));
    run_result r = kvcfg(b, {"set", "config.bbs_name", "Still Saved"}, {"KORVANE_JOURNAL=" + b.tmp.file("broken.db")});
    // The status tells of the write to the board, which succeeded. The journal's trouble goes to
    // stderr only.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("not journalled"), std::string::npos) << r.err;
    EXPECT_EQ(kvcfg(b, {"get", "config.bbs_name"}).out, "Still Saved\n");
}

}  // namespace
