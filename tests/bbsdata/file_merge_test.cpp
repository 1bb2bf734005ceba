// Merging a whole record file three ways: records found by what they are,
// fields merged one by one, conflicts named and decided.
#include "bbsdata/file_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_builders.h"

namespace {

template <typename R>
R record_at(const std::string& bytes, std::size_t i) {
    // Copies record i out of the file's bytes. There is no range check, so the callers first
    // assert that the bytes hold enough whole records.
    R r;
    std::memcpy(r.data(), bytes.data() + i * R::record_size, R::record_size);
    return r;
}

std::vector<std::string> conflict_names(const std::vector<file_conflict>& c) {
    std::vector<std::string> out;
    // A conflict over a field reads "area 5: name". One over the record as a whole, removed on one
    // side and changed on the other, reads "area 5: *".
    for (const file_conflict& f : c) out.push_back(f.record + ": " + (f.field == whole_record ? "*" : f.field_name));
    return out;
}

// One row of the merge table. Both edits start from their own copy of the same base, and since the
// lambdas capture nothing they fit plain function pointers.
struct area_case {
    const char* what;
    void (*mine)(std::vector<msg_area>&);
    void (*theirs)(std::vector<msg_area>&);
    std::vector<std::string> conflicts;
    void (*expect)(std::vector<msg_area>&);  // applied to the base: the file written (open conflicts: theirs)
};

std::vector<msg_area> base_areas() {
    // The numbers differ from the positions 0, 1 and 2, so a merge that mixed up the two would be
    // noticed. They also leave room for the areas 1 and 12 added below.
    return {make_msg_area(3, "Local"), make_msg_area(5, "Echo"), make_msg_area(9, "Net")};
}

TEST(FileMerge, AreasAreMatchedByNumberAndMergedFieldByField) {
    const area_case cases[] = {
        {"different records",
         [](auto& a) { a[2].set(msg_area::read_priv, 50); },
         [](auto& a) { a[0].set(msg_area::name, "Chat"); },
         {},
         [](auto& a) {
             a[0].set(msg_area::name, "Chat");
             a[2].set(msg_area::read_priv, 50);
         }},
        {"different fields of one record",
         [](auto& a) { a[1].set(msg_area::read_priv, 50); },
         [](auto& a) { a[1].set(msg_area::name, "Echo Mail"); },
         {},
         [](auto& a) {
             a[1].set(msg_area::name, "Echo Mail");
             a[1].set(msg_area::read_priv, 50);
         }},
        {"the same field",
         [](auto& a) { a[1].set(msg_area::name, "Mine"); },
         [](auto& a) { a[1].set(msg_area::name, "Theirs"); },
         {"area 5: name"},
         [](auto& a) { a[1].set(msg_area::name, "Theirs"); }},
        {"the file was reordered by the other program: found by number",
         [](auto& a) { a[0].set(msg_area::read_priv, 77); },
         [](auto& a) { std::swap(a[0], a[2]); },
         {},
         [](auto& a) {
             // After the swap area 3 stands at index 2. The privilege of 77 set here at index 0
             // has to follow it there; matching by position would give it to area 9.
             std::swap(a[0], a[2]);
             a[2].set(msg_area::read_priv, 77);
         }},
        {"added here and there: both kept, theirs in place, mine at the end",
         [](auto& a) { a.push_back(make_msg_area(12, "Mine")); },
         [](auto& a) { a.insert(a.begin(), make_msg_area(1, "Theirs")); },
         {},
         [](auto& a) {
             // The order of the other program's file is the frame: its new area stays in front,
             // and the one added here goes after all of its records.
             a.insert(a.begin(), make_msg_area(1, "Theirs"));
             a.push_back(make_msg_area(12, "Mine"));
         }},
        {"removed here, untouched there: gone",
         [](auto& a) { a.erase(a.begin() + 1); },
         [](auto& a) { a[0].set(msg_area::name, "Chat"); },
         {},
         [](auto& a) {
             a.erase(a.begin() + 1);
             a[0].set(msg_area::name, "Chat");
         }},
        {"removed here, changed there: a conflict, kept until chosen",
         [](auto& a) { a.erase(a.begin() + 1); },
         [](auto& a) { a[1].set(msg_area::name, "Echo Mail"); },
         {"area 5: *"},
         [](auto& a) { a[1].set(msg_area::name, "Echo Mail"); }},
        {"changed here, removed there: a conflict, stays removed until chosen",
         [](auto& a) { a[1].set(msg_area::read_priv, 50); },
         [](auto& a) { a.erase(a.begin() + 1); },
         {"area 5: *"},
         [](auto& a) { a.erase(a.begin() + 1); }},
        {"removed there, untouched here: stays removed",
         [](auto&) {},
         [](auto& a) { a.erase(a.begin()); },
         {},
         [](auto& a) { a.erase(a.begin()); }},
    };
    for (const area_case& c : cases) {
        // Three separate copies, so that no edit of one side leaks into another or into the base
        // passed to the merge.
        std::vector<msg_area> mine = base_areas(), theirs = base_areas(), expect = base_areas();
        c.mine(mine);
        c.theirs(theirs);
        c.expect(expect);
        // The order of the arguments matters: the file as first read, the file as it is now, then
        // the file wanted.
        file_merge_result r =
            merge_record_file(msgarea_bbs_kind(), records_of(base_areas()), records_of(theirs), records_of(mine));
        EXPECT_EQ(conflict_names(r.conflicts), c.conflicts) << c.what;
        // No choices are passed in, so each conflict found is also still open.
        EXPECT_EQ(r.open.size(), c.conflicts.size()) << c.what;
        EXPECT_EQ(r.bytes, records_of(expect)) << c.what;
    }
}

TEST(FileMerge, ChoicesDecideConflictsAgainstTheValueTheyWereMadeFor) {
    std::vector<msg_area> mine = base_areas(), theirs = base_areas();
    // The rename comes before the removal below, which moves area 5 from index 1 to index 0.
    mine[1].set(msg_area::name, "Mine");
    mine.erase(mine.begin());  // area 3 removed here ...
    theirs[1].set(msg_area::name, "Theirs");
    theirs[0].set(msg_area::read_priv, 99);  // ... and changed there
    const std::string base = records_of(base_areas()), now = records_of(theirs), wanted = records_of(mine);
    file_merge_result first = merge_record_file(msgarea_bbs_kind(), base, now, wanted);
    ASSERT_EQ(first.open.size(), 2u);
    file_merge_choices choices;
    // A choice is filed under the record's key and the field, and carries the other side's value
    // it was made against. That value is what lets a later merge tell whether the choice still
    // applies.
    for (const file_conflict& c : first.open) choices[{c.key, c.field}] = {merge_choice::mine, c.theirs};
    file_merge_result decided = merge_record_file(msgarea_bbs_kind(), base, now, wanted, choices);
    EXPECT_TRUE(decided.open.empty());
    // Choosing mine for area 3 means its removal goes through, leaving areas 5 and 9.
    ASSERT_EQ(decided.bytes.size(), 2 * msg_area::record_size);
    EXPECT_EQ(std::string(record_at<msg_area>(decided.bytes, 0).text(msg_area::name)), "Mine");
    EXPECT_EQ(record_at<msg_area>(decided.bytes, 1).get(msg_area::area_number), 9);
    // The other program wrote the name again after the question: asked afresh.
    theirs[1].set(msg_area::name, "Theirs again");
    // The choice for area 5 was made against "Theirs", which is no longer in the file, so that
    // question opens again. Area 3 is unchanged since, so its choice still holds and one conflict
    // is left.
    file_merge_result stale = merge_record_file(msgarea_bbs_kind(), base, records_of(theirs), wanted, choices);
    EXPECT_EQ(conflict_names(stale.open), std::vector<std::string>{"area 5: name"});
}

// A listing entry is its file name: an entry removed before it never moves a
// change onto the next file, and one that is gone is said to be gone.
TEST(FileMerge, ListingEntriesAreTheirFileNames) {
    const std::vector<file_entry> base = {make_entry("KILLEM.ZIP", "Kill"), make_entry("UP814001.ZIP", "Up"),
                                          make_entry("PMCLOCK.ZIP", "Clock")};
    std::vector<file_entry> mine = base, theirs = base;
    // PMCLOCK.ZIP is at index 2 here but at index 1 in the other file once KILLEM.ZIP is gone, so
    // the two changes meet only if the names are compared.
    mine[2].set(file_entry::view_priv, 40);
    mine[0].set(file_entry::description, "Kill them all");
    theirs.erase(theirs.begin());                  // KILLEM.ZIP removed there
    theirs[1].set(file_entry::download_count, 7);  // a download of PMCLOCK.ZIP
    file_merge_result r =
        merge_record_file(filelist_bbs_kind(), records_of(base), records_of(theirs), records_of(mine));
    // Changed here and removed there is a conflict over the whole entry. While it is open the
    // entry stays out of the bytes, which leaves two records.
    EXPECT_EQ(conflict_names(r.open), std::vector<std::string>{"KILLEM.ZIP: *"});
    ASSERT_EQ(r.bytes.size(), 2 * file_entry::record_size);
    const file_entry up = record_at<file_entry>(r.bytes, 0), clock = record_at<file_entry>(r.bytes, 1);
    EXPECT_EQ(std::string(up.text(file_entry::file_name)), "UP814001.ZIP");
    EXPECT_EQ(std::string(up.text(file_entry::description)), "Up");
    EXPECT_EQ(std::string(clock.text(file_entry::file_name)), "PMCLOCK.ZIP");
    EXPECT_EQ(clock.get(file_entry::view_priv), 40);
    EXPECT_EQ(clock.get(file_entry::download_count), 7);
    // One fate for each record of the file as it is now: UP814001.ZIP was left alone, and
    // PMCLOCK.ZIP took the view privilege from here.
    EXPECT_EQ(r.now_slots, (std::vector<slot_fate>{slot_fate::kept, slot_fate::changed}));
}

// Users by name: the BBS's counters and new users stay beside the sysop's changes.
TEST(FileMerge, UsersKeepTheBbsCountersAndNewUsers) {
    const std::vector<user_rec> base = {make_user("Ann Caller", "Springfield"), make_user("Bob Dialer", "Ogdenville")};
    std::vector<user_rec> mine = base, theirs = base;
    mine[1].set(user_rec::city, "Shelbyville");
    mine.push_back(make_user("Sysop Made", "Here"));
    theirs[1].set(user_rec::msgs_read, 4242);
    theirs[0].set(user_rec::downloads, 3);
    theirs.push_back(make_user("New Caller", "There"));
    file_merge_result r =
        merge_record_file(userlist_bbs_kind(), records_of(base), records_of(theirs), records_of(mine));
    EXPECT_TRUE(r.conflicts.empty());
    // The expected file is the other program's, with the city put into Bob's record and the
    // sysop's user last. New Caller therefore comes before Sysop Made.
    std::vector<user_rec> expect = theirs;
    expect[1].set(user_rec::city, "Shelbyville");
    expect.push_back(make_user("Sysop Made", "Here"));
    EXPECT_EQ(r.bytes, records_of(expect));
    // Counts the user added here, not the one the other program added.
    EXPECT_EQ(r.appended, 1u);
}

// Events by place: one removed here holds its place, and new events on both sides are all kept.
TEST(FileMerge, EventsByPlace) {
    const std::vector<event_rec> base = {make_event("Mail"), make_event("Pack"), make_event("Backup")};
    std::vector<event_rec> mine = base, theirs = base;
    // Both sides now have a new event at index 3. Place alone would take them for one record
    // changed twice, but they have to come out as two.
    mine.push_back(make_event("Mine"));
    theirs.push_back(make_event("Theirs"));
    theirs[2].set(event_rec::errorlevel, 77);
    mine[1].set(event_rec::deleted, 1);
    // Marks places in the wanted list, so it has four entries like that list. Place 1 is the event
    // flagged deleted just above.
    const std::vector<bool> removed = {false, true, false, false};
    file_merge_result r =
        merge_record_file(events_bbs_kind(), records_of(base), records_of(theirs), records_of(mine), {}, &removed);
    EXPECT_TRUE(r.conflicts.empty());
    // Pack is dropped, Backup keeps the errorlevel 77 from the other side, and the two new events
    // follow, theirs first.
    std::vector<event_rec> expect = {base[0], theirs[2], theirs[3], mine[3]};
    EXPECT_EQ(r.bytes, records_of(expect));
}

TEST(FileMerge, AFileAsReadTakesTheWantedOneAsIs) {
    const std::vector<msg_area> base = base_areas();
    // Reordered and with area 5 missing. As the file has not changed since it was read, there is
    // nothing to merge and this order is written as it stands.
    std::vector<msg_area> mine = {base[2], base[0]};
    file_merge_result r = merge_record_file(msgarea_bbs_kind(), records_of(base), records_of(base), records_of(mine));
    EXPECT_TRUE(r.wanted_as_is);
    EXPECT_EQ(r.bytes, records_of(mine));
    // The one record of the configuration: fields merge as anywhere else.
    bbs_config b = make_config(), m = b, t = b;
    m.set(bbs_config::bbs_name, "Mine");
    t.set(bbs_config::sysop_name, "Theirs");
    t.set(bbs_config::bbs_name, "Theirs");
    file_merge_result c =
        merge_record_file(config_bbs_kind(), bytes_of_record(b), bytes_of_record(t), bytes_of_record(m));
    // The configuration record has no name of its own, hence nothing before the colon. The sysop
    // name changed on one side only, so it raises no conflict.
    EXPECT_EQ(conflict_names(c.open), std::vector<std::string>{": bbs_name"});
    EXPECT_EQ(c.open[0].field_title, "BBS Name");
}

}  // namespace
