// Every field of the shared records at its byte offset, little-endian.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bbsdata/records.h"

namespace {

// Copies the whole record, exactly record_size bytes, so the tests can index the stored form
// without going through the accessors they check.
template <typename R>
std::vector<std::uint8_t> bytes_of(const R& r) {
    return std::vector<std::uint8_t>(r.data(), r.data() + R::record_size);
}

}  // namespace

TEST(Layout, FileArea) {
    file_area a;
    // A new record is all zero, and the vector comparison pins its size of 169 bytes as well.
    EXPECT_EQ(bytes_of(a), std::vector<std::uint8_t>(169, 0));
    a.set(file_area::area_number, 0x1234);
    a.set(file_area::name, "Uploads");
    a.set(file_area::path, "E:\\FILES");
    a.set(file_area::list_path, "D:\\LISTS");
    a.set(file_area::access_priv, 0xAB);
    a.set(file_area::access_flags, 0xC0DE);
    a.set(file_area::deleted, 1);
    auto b = bytes_of(a);
    // Low byte first: 0x1234 is stored as 0x34, 0x12.
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[2])), "Uploads");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[43])), "E:\\FILES");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[104])), "D:\\LISTS");
    EXPECT_EQ(b[165], 0xAB);
    EXPECT_EQ(b[166], 0xDE);
    EXPECT_EQ(b[167], 0xC0);
    EXPECT_EQ(b[168], 1);
    EXPECT_TRUE(file_area_is_deleted(a));
    // A text field keeps its last byte for the terminator.
    a.set(file_area::name, std::string(60, 'N'));
    // The name starts at offset 2 and the path at 43, which leaves 41 bytes: 60 letters are cut to
    // 40 and the terminator takes offset 42.
    EXPECT_EQ(std::string_view(a.text(file_area::name)).size(), 40u);
    EXPECT_EQ(a.data()[42], 0);
    // The first letter of the path set earlier is still there, so the overlong name did not spill
    // into its neighbour.
    EXPECT_EQ(a.data()[43], 'E');
}

TEST(Layout, FileEntry) {
    file_entry e;
    EXPECT_EQ(bytes_of(e), std::vector<std::uint8_t>(384, 0));
    e.set(file_entry::file_name, "GAME.ZIP");
    e.set(file_entry::area_number, 0x0102);
    e.set(file_entry::description, "Space game");
    e.set(file_entry::uploader, "Sysop");
    e.set(file_entry::upload_date, 0xA1B2);
    e.set(file_entry::download_date, 0xC3D4);
    e.set(file_entry::download_count, 0x0506);
    e.set(file_entry::view_priv, 0x0708);
    e.set(file_entry::view_flags, 0x090A);
    auto b = bytes_of(e);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[0])), "GAME.ZIP");
    EXPECT_EQ(b[16], 0x02);
    EXPECT_EQ(b[17], 0x01);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[18])), "Space game");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[316])), "Sysop");
    // 16-bit fields at odd offsets.
    const std::pair<std::size_t, std::uint16_t> words[] = {
        {357, 0xA1B2}, {359, 0xC3D4}, {361, 0x0506}, {363, 0x0708}, {365, 0x090A}};
    // Each word is checked as two single bytes, which needs no aligned access: 0xA1B2 at 357 must
    // appear as 0xB2 there and 0xA1 at 358.
    for (auto [off, v] : words) {
        EXPECT_EQ(b[off], v & 0xFF) << off;
        EXPECT_EQ(b[off + 1], v >> 8) << off;
    }
    // These gaps, one before the uploader and one after the last word (365 + 2 = 367), must stay
    // zero when every field around them has been set.
    for (std::size_t i = 275; i < 316; ++i) EXPECT_EQ(b[i], 0) << i;
    for (std::size_t i = 367; i < 384; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST(Layout, AdEntry) {
    ad_entry h;
    EXPECT_EQ(bytes_of(h), std::vector<std::uint8_t>(132, 0));
    // Negative values are stored in two's complement: -2 becomes 0xFFFE, so the bytes are 0xFE,
    // 0xFF. The -1 below fills all four of its bytes with 0xFF.
    h.set(ad_entry::expire_date, static_cast<std::int16_t>(-2));
    h.set(ad_entry::ad_flags, 0x80);
    h.set(ad_entry::prev_offset, -1);
    h.set(ad_entry::next_offset, 0x01020304);
    h.set(ad_entry::body_length, 1234);
    auto b = bytes_of(h);
    EXPECT_EQ(b[116], 0xFE);
    EXPECT_EQ(b[117], 0xFF);
    EXPECT_EQ(b[118], 0x80);
    for (std::size_t i = 120; i < 124; ++i) EXPECT_EQ(b[i], 0xFF);
    // 0x01020304 has its lowest byte at 124 and its highest at 127.
    EXPECT_EQ(b[124], 0x04);
    EXPECT_EQ(b[127], 0x01);
    EXPECT_EQ(b[128], 1234 & 0xFF);
    EXPECT_EQ(b[129], 1234 >> 8);
    EXPECT_FALSE(ad_is_deleted(h));  // only bit 0 means deleted
    // Setting the deleted bit must keep the other flags, so 0x80 becomes 0x81.
    h.set_bit(ad_entry::ad_flags, AD_DELETED_BIT, true);
    EXPECT_EQ(h.data()[118], 0x81);
    EXPECT_TRUE(ad_is_deleted(h));
}

// An ad has expired once its date, taken as a signed 16-bit number, is not later than today. Years
// count from 1980 in the bits from 9 up, so 2044 gives 64 * 512 = 32768, which sets the sign bit
// and sorts before every valid day. The last date that still works is 2043-12-31, 32671.
TEST(Layout, AdExpiry) {
    const packed_date today = pack_date(2026, 6, 15);
    struct {
        std::uint16_t expire;
        bool expired;
    } cases[] = {
        {0, true},  // never set
        {pack_date(2026, 6, 14), true},
        {pack_date(2026, 6, 15), true},  // expires today
        {pack_date(2026, 6, 16), false},
        {pack_date(2043, 12, 31), false},
        {pack_date(2044, 1, 1), true},  // bit 15 set: negative as signed
    };
    for (const auto& c : cases) {
        ad_entry h;
        // The cast keeps the bit pattern and changes how it is read; this is where dates from 2044
        // on turn negative.
        h.set(ad_entry::expire_date, static_cast<std::int16_t>(c.expire));
        EXPECT_EQ(ad_has_expired(h, today), c.expired) << c.expire;
    }
}
