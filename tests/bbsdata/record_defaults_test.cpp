// Message area, user and event records: the defaults of new records, the
// board kinds as the editor names them, the index entry of a user.
#include <gtest/gtest.h>

#include "bbsdata/event_rec.h"
#include "bbsdata/msg_area.h"
#include "bbsdata/user_rec.h"

namespace {

TEST(MsgAreaRecord, BoardKindsReadAsTheEditorNamesThem) {
    struct kind_case {
        std::uint8_t kind;
        const char* type;
        const char* kinds;
    } cases[] = {
        {0x19, "Local", "Public/Private"},
        {0x32, "Echomail", "Public"},
        {0x08, "Local Fileattach", "Private"},
        {0x04, "Netmail", ""},
        {0x03, "", ""},
        {0xDF, "", "Public/Private"},
    };
    for (const kind_case& c : cases) {
        // Type and kinds are looked up separately: 0xDF has no type name yet still reads
        // Public/Private. An unknown value must give an empty string, since EXPECT_STREQ treats a
        // null pointer as different from "".
        EXPECT_STREQ(msg_area_type_name(c.kind), c.type) << int(c.kind);
        EXPECT_STREQ(msg_area_kinds_name(c.kind), c.kinds) << int(c.kind);
    }
}

TEST(MsgAreaRecord, ANewAreaIsLocalPublicAndPrivateWithTheNewUserAccess) {
    msg_area a;
    // Filling the record with 0xEE first makes a byte that the initialiser skips show up as 0xEE
    // instead of passing as zero by luck.
    a.raw.fill(0xEE);
    msg_area_init_new(a, 15, 0x1234);
    const std::uint8_t* b = a.data();
    EXPECT_EQ(b[0] | (b[1] << 8), 0);
    EXPECT_EQ(b[43], 0x19);
    EXPECT_EQ(b[44], 15);
    // Words are stored low byte first: 0x1234 lies as 0x34 at 45 and 0x12 at 46.
    EXPECT_EQ(b[45] | (b[46] << 8), 0x1234);
    EXPECT_EQ(b[47], 15);
    EXPECT_EQ(b[48] | (b[49] << 8), 0x1234);
    EXPECT_EQ(b[50], 255);
    for (int i : {2, 51, 117, 118}) EXPECT_EQ(b[i], 0) << i;
}

TEST(UserRecord, ANewUserAndItsIndexEntry) {
    user_rec u;
    u.raw.fill(0xEE);
    user_init_new(u, 7, 0x0005, 300);
    const std::uint8_t* b = u.data();
    EXPECT_EQ(b[212], 7);
    EXPECT_EQ(b[213] | (b[214] << 8), 0x0005);
    EXPECT_EQ(b[215], 0);
    EXPECT_EQ(b[220], 24);
    // 300 does not fit one byte (44 + 1 * 256), so this also proves that the high byte is written.
    EXPECT_EQ(b[221] | (b[222] << 8), 300);
    EXPECT_EQ(b[223], 0x02);
    for (int i : {0, 166, 224, 229, 255}) EXPECT_EQ(b[i], 0) << i;

    u.set(user_rec::user_name, "Ann Sysop");
    u.set(user_rec::city, "Springfield");
    u.set(user_rec::user_status, 0x81);  // deleted, with another bit kept
    user_index_entry e;
    user_index_entry_from(e, u);
    EXPECT_EQ(e.user_name, "Ann Sysop");
    EXPECT_EQ(e.city, "Springfield");
    // The status byte is 0x81, but the index entry holds a plain 1: the deleted bit is reduced to
    // a yes or no.
    EXPECT_EQ(e.deleted, 1);
    EXPECT_EQ(e.std_priv, 7);
    EXPECT_EQ(e.std_flags, 0x0005);
    // ANSI with the full-screen editor, no page pause.
    u.set(user_rec::user_options, 0x0C);
    // The second argument is a bit number, not a mask: 0x0C has bits 2 and 3 set and bit 1 clear.
    EXPECT_TRUE(u.bit(user_rec::user_options, 2));
    EXPECT_TRUE(u.bit(user_rec::user_options, 3));
    EXPECT_FALSE(u.bit(user_rec::user_options, 1));
}

TEST(EventRecord, ANewEventIsZeroButTheLowestErrorlevel) {
    event_rec e;
    e.raw.fill(0xEE);
    event_init_new(e);
    for (std::size_t i = 0; i < 28; ++i) EXPECT_EQ(e.data()[i], i == 5 ? 6 : 0) << i;
    // Days run from the high bit down, 0x40 shifted right by the day number, so day 6 ends at
    // 0x01.
    EXPECT_EQ(event_day_bit(0), 0x40);  // Sunday
    EXPECT_EQ(event_day_bit(6), 0x01);  // Saturday
}

}  // namespace
