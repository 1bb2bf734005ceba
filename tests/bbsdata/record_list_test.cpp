// The list's record storage: records carved from shared blocks keep their own
// bytes through reserve, growth past the reserved block, removal and reuse, and
// every record is destroyed exactly once.
#include "bbsdata/record_list.h"

#include <gtest/gtest.h>

#include <string>

#include "bbsdata/user_rec.h"

namespace {

// Counts the live copies, so a record destroyed twice or never shows.
struct counted {
    static inline int live = 0;
    int value;
    explicit counted(int v) : value(v) { ++live; }
    counted(const counted& o) : value(o.value) { ++live; }
    ~counted() { --live; }
};

TEST(RecordStorage, RecordsKeepTheirValuesAcrossBlocksRemovalAndReuse) {
    {
        record_list<counted> list(10);
        ASSERT_TRUE(list.reserve(25));
        for (int i = 0; i < 40; ++i) ASSERT_NE(list.append(counted(i)), nullptr);  // 25 reserved, 15 beyond
        EXPECT_EQ(counted::live, 40);
        list.remove_at(0);
        list.remove_at(24);  // the first record past the reserved block
        EXPECT_EQ(counted::live, 38);
        std::string seen;
        for (const counted* c : list) seen += std::to_string(c->value) + " ";
        std::string want;
        for (int i = 1; i < 40; ++i)
            if (i != 25) want += std::to_string(i) + " ";
        EXPECT_EQ(seen, want);
        list.clear();
        EXPECT_EQ(counted::live, 0);
        ASSERT_TRUE(list.reserve(3));
        for (int i = 0; i < 5; ++i) list.append(counted(100 + i));
        EXPECT_EQ(list[4]->value, 104);
    }
    EXPECT_EQ(counted::live, 0);
}

TEST(RecordStorage, AnIndexEntryHoldsItsTextsWholeUpToTheFieldSize) {
    user_rec u;
    const std::string longest(40, 'N');
    u.set(user_rec::user_name, longest);
    u.set(user_rec::city, "Springfield");
    u.set(user_rec::std_priv, 77);
    u.set(user_rec::std_flags, 0x8001);
    u.set(user_rec::user_status, USTAT_DELETED);
    record_list<user_index_entry> index(100);
    ASSERT_TRUE(index.reserve(2));
    for (int i = 0; i < 3; ++i) {
        user_index_entry e;
        user_index_entry_from(e, u);
        ASSERT_NE(index.append(e), nullptr);
    }
    for (const user_index_entry* e : index) {
        EXPECT_EQ(e->user_name, longest);
        EXPECT_EQ(e->city, "Springfield");
        EXPECT_EQ(e->std_priv, 77);
        EXPECT_EQ(e->std_flags, 0x8001);
        EXPECT_EQ(e->deleted, 1);
    }
    index[1]->city = "A City With A Longer Name Than The Field Holds";
    EXPECT_EQ(index[1]->city, "A City With A Longer Name Than");  // 30 characters, as the record holds
    EXPECT_EQ(index[2]->city, "Springfield");
}

}  // namespace
