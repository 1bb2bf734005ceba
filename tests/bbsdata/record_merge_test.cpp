// Laying the fields the editor changed onto a record another program changed
// meanwhile: what each side keeps, which fields conflict, and the choices.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bbsdata/file_entry.h"
#include "bbsdata/record_merge.h"
#include "bbsdata/user_rec.h"

namespace {

// The common starting point of both sides. Several fields hold bits or counts already, so a case
// can clear as well as set them. Byte 230 is written raw, not through a field, to show whether a
// merge carries such bytes over.
user_rec base_user() {
    user_rec u;
    u.set(user_rec::user_name, "Ann Caller");
    u.set(user_rec::city, "Springfield");
    u.set(user_rec::std_priv, 10);
    u.set(user_rec::std_flags, 0x0003);
    u.set(user_rec::user_options, UOPT_PAGE_PAUSE | UOPT_ANSI);
    u.set(user_rec::user_status, 0x01);  // a bit the BBS keeps
    u.set(user_rec::msgs_read, 10);
    u.data()[230] = 0xAB;
    return u;
}

using change = std::function<void(user_rec&)>;

// One merge: both changes are applied to separate copies of base_user, and the result must equal a
// third copy changed by expect. No choices are passed, so a field in conflict keeps the value from
// theirs.
struct merge_case {
    const char* what;
    change mine, theirs;
    std::vector<std::string> conflicts;  // labels
    change expect;                       // applied to the base: the record written (choices: disk wins)
};

// A conflict without a label becomes "?", so it still shows up in a comparison and cannot be
// mistaken for no conflict at all.
std::vector<std::string> labels(const std::vector<merge_conflict>& c) {
    std::vector<std::string> out;
    for (const merge_conflict& m : c) out.push_back(m.label.empty() ? "?" : m.label);
    return out;
}

TEST(RecordMerge, UserRecordFieldsMergeOneByOne) {
    // Option, flag and status fields merge bit by bit, the others as whole values. In the case of
    // a flag cleared here, the base is 0x0003, mine 0x0001 drops bit 0x0002, theirs 0x0007 adds
    // 0x0004, and both changes together give 0x0005 without a conflict.
    const merge_case cases[] = {
        {"the city here, the counters there",
         [](user_rec& u) { u.set(user_rec::city, "Shelbyville"); },
         [](user_rec& u) {
             // Neither of these counters is touched by the other side, so both must arrive in the
             // result next to the new city.
             u.set(user_rec::msgs_read, 4242);
             u.set(user_rec::uploads, 17);
         },
         {},
         [](user_rec& u) {
             u.set(user_rec::city, "Shelbyville");
             u.set(user_rec::msgs_read, 4242);
             u.set(user_rec::uploads, 17);
         }},
        {"the same field both ways: disk kept until chosen",
         [](user_rec& u) { u.set(user_rec::city, "Shelbyville"); },
         [](user_rec& u) { u.set(user_rec::city, "Capital City"); },
         {"City"},
         [](user_rec& u) { u.set(user_rec::city, "Capital City"); }},
        {"the same field to the same value is no conflict",
         [](user_rec& u) { u.set(user_rec::std_priv, 20); },
         [](user_rec& u) { u.set(user_rec::std_priv, 20); },
         {},
         [](user_rec& u) { u.set(user_rec::std_priv, 20); }},
        {"different switches of one options byte",
         [](user_rec& u) { u.set(user_rec::user_options, UOPT_PAGE_PAUSE | UOPT_ANSI | UOPT_EXPERT); },
         [](user_rec& u) { u.set(user_rec::user_options, UOPT_PAGE_PAUSE); },
         {},
         [](user_rec& u) { u.set(user_rec::user_options, UOPT_PAGE_PAUSE | UOPT_EXPERT); }},
        {"different flags of one flag set",
         [](user_rec& u) { u.set(user_rec::std_flags, 0x0007); },
         [](user_rec& u) { u.set(user_rec::std_flags, 0x8003); },
         {},
         [](user_rec& u) { u.set(user_rec::std_flags, 0x8007); }},
        {"a flag cleared here, another set there",
         [](user_rec& u) { u.set(user_rec::std_flags, 0x0001); },
         [](user_rec& u) { u.set(user_rec::std_flags, 0x0007); },
         {},
         [](user_rec& u) { u.set(user_rec::std_flags, 0x0005); }},
        {"the deleted mark here, another status bit there",
         [](user_rec& u) { u.set(user_rec::user_status, 0x81); },
         [](user_rec& u) { u.set(user_rec::user_status, 0x03); },
         {},
         [](user_rec& u) { u.set(user_rec::user_status, 0x83); }},
        {"bytes behind a text's end are no change of the text",
         [](user_rec& u) { u.data()[user_rec::city.off + 20] = 0x66; },  // the same text, other bytes behind it
         [](user_rec& u) { u.data()[user_rec::city.off + 20] = 0x55; },
         {},
         [](user_rec& u) { u.data()[user_rec::city.off + 20] = 0x55; }},
    };
    for (const merge_case& c : cases) {
        SCOPED_TRACE(c.what);
        const user_rec original = base_user();
        // All three copies start from the same original, because the merge tells who changed a
        // field by comparing each side with it.
        user_rec edited = original, fresh = original, expected = original, out;
        c.mine(edited);
        c.theirs(fresh);
        c.expect(expected);
        auto conflicts = merge_record(user_layout, original.data(), edited.data(), fresh.data(), out.data(), {});
        EXPECT_EQ(labels(conflicts), c.conflicts);
        // Compares the whole record, not just the changed fields. This is what catches the bytes
        // behind a text: the city is the same on both sides, so the stray byte must be 0x55 from
        // the fresh record and not 0x66 from the edited one.
        EXPECT_EQ(out.raw, expected.raw);
    }
}

TEST(RecordMerge, AChoiceDecidesAConflictAndOnlyThatOne) {
    const user_rec original = base_user();
    user_rec edited = original, fresh = original, out;
    edited.set(user_rec::city, "Shelbyville");
    edited.set(user_rec::std_priv, 30);
    fresh.set(user_rec::city, "Capital City");
    fresh.set(user_rec::std_priv, 40);
    fresh.set(user_rec::msgs_read, 99);
    const record_layout& l = user_layout;
    // Room for one choice per field of the layout and one more per byte of the record, all
    // undecided at first. The field member of a conflict is the index into this vector.
    std::vector<merge_choice> choices(l.fields.size() + l.size, merge_choice::undecided);
    // The first merge only serves to learn which fields conflict and under which index. The
    // message counter was changed on one side alone, so it is not among them.
    auto conflicts = merge_record(l, original.data(), edited.data(), fresh.data(), out.data(), choices);
    ASSERT_EQ(labels(conflicts), (std::vector<std::string>{"City", "Std Priv"}));
    choices[conflicts[0].field] = merge_choice::mine;
    choices[conflicts[1].field] = merge_choice::theirs;
    // The merge is run again from the same three records, now with the choices filled in. The city
    // comes from the edited record and the privilege, 40, from the fresh one, while the counter of
    // 99 arrives without any choice.
    merge_record(l, original.data(), edited.data(), fresh.data(), out.data(), choices);
    EXPECT_EQ(std::string(out.text(user_rec::city)), "Shelbyville");
    EXPECT_EQ(out.get(user_rec::std_priv), 40);
    EXPECT_EQ(out.get(user_rec::msgs_read), 99u);
    EXPECT_EQ(out.data()[230], 0xAB);
}

// The sysop edits the description while a download changes the counter and the date. The changes
// fall in different fields, so an empty set of choices is enough and the count ends at 4, not at
// the 3 the editor had read.
TEST(RecordMerge, AListingEntryKeepsTheDownloadCountersOfTheBbs) {
    file_entry original;
    original.set(file_entry::file_name, "GAME.ZIP");
    original.set(file_entry::description, "Space game");
    original.set(file_entry::download_count, 3);
    original.data()[300] = 0x11;  // reserved bytes, kept
    file_entry edited = original, fresh = original, out;
    edited.set(file_entry::description, "Space game, version 2");
    fresh.set(file_entry::download_count, 4);
    fresh.set(file_entry::download_date, 0x5A21);
    auto conflicts = merge_record(file_entry_layout, original.data(), edited.data(), fresh.data(), out.data(), {});
    EXPECT_TRUE(conflicts.empty());
    EXPECT_EQ(std::string(out.text(file_entry::description)), "Space game, version 2");
    EXPECT_EQ(out.get(file_entry::download_count), 4);
    EXPECT_EQ(out.get(file_entry::download_date), 0x5A21);
    EXPECT_EQ(out.data()[300], 0x11);
}

}  // namespace
