/*
 * Pins the byte layout of the configuration record: defaults are stored through the library, then
 * read back as raw bytes at fixed offsets, so a moved or resized field fails even if its accessors
 * still agree with each other. One test covers the fields and their default values, a second the
 * ranges that must stay zero, and the last the offset arithmetic for array elements and the packed
 * time format.
 */
#include "bbsdata/bbs_config.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads from a bare pointer up to the first zero byte, so the field at `off` must hold its own
// terminator or the text of the next field would run into the result.
std::string text_at(const bbs_config& c, std::size_t off) {
    return std::string(reinterpret_cast<const char*>(c.data() + off));
}

TEST(BbsConfig, DefaultsLandAtTheFileOffsets) {
    bbs_config c;
    config_set_defaults(c);
    const std::uint8_t* b = c.data();
    EXPECT_EQ(load_u16(b + 0), 2400);  // max_baud
    EXPECT_EQ(load_u16(b + 2), 0);     // com_port
    EXPECT_EQ(text_at(c, 4), "ATZ|~~~AT&D3V1X4E0F1Q0C1H0M0S0=0S7=30|");
    EXPECT_EQ(text_at(c, 65), "OK");
    EXPECT_EQ(text_at(c, 86), "ATDT");
    EXPECT_EQ(text_at(c, 107), "|");
    // Two connect responses per speed, 42 bytes per speed.
    EXPECT_EQ(text_at(c, 128), "CONNECT");
    EXPECT_EQ(text_at(c, 149), "");
    EXPECT_EQ(text_at(c, 128 + 42 * 4), "CONNECT 9600");
    EXPECT_EQ(text_at(c, 149 + 42 * 4), "CONNECT 7200");
    EXPECT_EQ(text_at(c, 128 + 42 * 5), "CONNECT 14400");
    EXPECT_EQ(text_at(c, 149 + 42 * 5), "CONNECT 12000");
    EXPECT_EQ(text_at(c, 128 + 42 * 6), "");
    EXPECT_EQ(text_at(c, 422), "RING");
    EXPECT_EQ(text_at(c, 443), "ATA|");
    EXPECT_EQ(text_at(c, 464), "~~~~+++~~~~ATH0|");
    EXPECT_EQ(text_at(c, 485), "ATM0H1|");
    // Archiver slots in record order ARC, ZIP, ZOO, LZH, ARJ.
    EXPECT_EQ(text_at(c, 1282 + 61 * 0), "ARC2 xo %S %D*.*");
    EXPECT_EQ(text_at(c, 1282 + 61 * 1), "PKUNZIP2 -x -o %S %D");
    EXPECT_EQ(text_at(c, 1282 + 61 * 2), "");
    EXPECT_EQ(text_at(c, 1282 + 61 * 3), "LH2 x %S %D");
    // The five unpack slots of 61 bytes end at 1282 + 305 = 1587, where the pack commands begin in
    // the same archiver order.
    EXPECT_EQ(text_at(c, 1587 + 61 * 0), "ARC2 a %A %F");
    EXPECT_EQ(text_at(c, 1587 + 61 * 1), "PKZIP2 -a %A %F");
    EXPECT_EQ(text_at(c, 1587 + 61 * 2), "");
    EXPECT_EQ(text_at(c, 1587 + 61 * 3), "LH2 a %A %F");
    EXPECT_EQ(text_at(c, 1587 + 61 * 4), "");
    EXPECT_EQ(b[1892], 1);                // new_user_priv
    EXPECT_EQ(load_u16(b + 1897), 20);    // new_user_minutes
    EXPECT_EQ(b[1899], 0);                // ask_full_address
    EXPECT_EQ(b[1900], 1);                // ask_home_phone
    EXPECT_EQ(b[1901], 1);                // ask_data_phone
    EXPECT_EQ(load_u16(b + 1902), 300);   // min_baud
    EXPECT_EQ(load_u16(b + 1904), 1200);  // min_ansi_baud
    EXPECT_EQ(b[1906], 0);
    EXPECT_EQ(b[1907], 1);
    EXPECT_EQ(b[1908], 0);
    EXPECT_EQ(b[1909], 3);
    EXPECT_EQ(b[1910], 5);
    EXPECT_EQ(b[1911], 2);
    EXPECT_EQ(b[1912], 10);
    EXPECT_EQ(load_u16(b + 1913), 0);
    EXPECT_EQ(load_u16(b + 1915), 0xBF60);  // 23:59
    EXPECT_EQ(load_u16(b + 1917), 0);
    EXPECT_EQ(load_u16(b + 1919), 0xBF60);
}

TEST(BbsConfig, DefaultsLeaveOptionsAddressesNamesAndReservedBytesZero) {
    bbs_config c;
    config_set_defaults(c);
    const std::uint8_t* b = c.data();
    // This range stops where the archiver slots begin; the one below starts right after the last
    // 16-bit time, at 1919 + 2 = 1921.
    for (std::size_t off = 506; off < 1282; ++off) EXPECT_EQ(b[off], 0) << "offset " << off;
    for (std::size_t off = 1921; off < 2043; ++off) EXPECT_EQ(b[off], 0) << "offset " << off;
}

TEST(BbsConfig, ArrayElementsAndTimes) {
    // Speed 6, response 1 gives 128 + 252 + 21 = 401, the last 21-byte slot before the RING text
    // at 422.
    EXPECT_EQ(bbs_config::connect_string(6, 1).off, 128u + 42 * 6 + 21);
    EXPECT_EQ(bbs_config::aka_zone_at(4).off, 524u);
    EXPECT_EQ(bbs_config::aka_net_at(4).off, 534u);
    EXPECT_EQ(bbs_config::aka_node_at(4).off, 544u);
    EXPECT_EQ(bbs_config::arc_command(ARC_SLOT_LZH).off, 1587u + 3 * 61);
    EXPECT_EQ(bbs_config::unarc_command(ARC_SLOT_ARJ).off, 1282u + 4 * 61);
    // Hours start at bit 11 and minutes at bit 5: 23 * 2048 + 59 * 32 = 48992 = 0xBF60.
    EXPECT_EQ(make_packed_time(23, 59), 0xBF60);
    EXPECT_EQ(packed_time_hours(0xBF60), 23u);
    EXPECT_EQ(packed_time_minutes(0xBF60), 59u);
}

}  // namespace
