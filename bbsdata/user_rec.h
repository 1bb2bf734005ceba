// userlist.bbs: one record per caller. The editor keeps only an index in
// memory and reads and writes single records in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "bbsdata/bytes.h"

// user_options bits
constexpr std::uint8_t UOPT_CLEAR_SCREEN = 0x01;
constexpr std::uint8_t UOPT_PAGE_PAUSE = 0x02;
constexpr std::uint8_t UOPT_ANSI = 0x04;
constexpr std::uint8_t UOPT_FULL_SCREEN_EDITOR = 0x08;
constexpr std::uint8_t UOPT_EXPERT = 0x10;
constexpr std::uint8_t UOPT_NET_FATTACH = 0x20;
constexpr std::uint8_t UOPT_GUEST = 0x40;
// user_status bit
constexpr std::uint8_t USTAT_DELETED = 0x80;

struct user_rec : record_bytes<256> {
    static constexpr text_field user_name{0, 41};
    static constexpr text_field address1{41, 31};
    static constexpr text_field address2{72, 31};
    static constexpr text_field city{103, 31};
    static constexpr text_field state{134, 16};
    static constexpr text_field zip{150, 16};
    static constexpr text_field password{166, 16};
    static constexpr text_field home_phone{182, 15};
    static constexpr text_field data_phone{197, 15};
    static constexpr u8_field std_priv{212};
    static constexpr u16_field std_flags{213};
    static constexpr u8_field spec_priv{215};
    static constexpr u16_field spec_flags{216};
    static constexpr u16_field expire_date{218};
    static constexpr u8_field screen_length{220};
    static constexpr u16_field net_credits{221};
    static constexpr u8_field user_options{223};
    static constexpr u8_field user_status{224};
    static constexpr u16_field first_call{225};
    static constexpr u16_field last_call{227};
    static constexpr bytes_field reserved1{229, 6};
    static constexpr u16_field uploads{235};
    static constexpr u32_field upload_bytes{237};
    static constexpr u16_field downloads{241};
    static constexpr u32_field download_bytes{243};
    static constexpr u32_field msgs_sent{247};
    static constexpr u32_field msgs_read{251};
    static constexpr bytes_field reserved2{255, 1};

    bool is_deleted() const { return (get(user_status) & USTAT_DELETED) != 0; }
};
static_assert(layout_is_contiguous(
    {user_rec::user_name,      user_rec::address1,    user_rec::address2,      user_rec::city,
     user_rec::state,          user_rec::zip,         user_rec::password,      user_rec::home_phone,
     user_rec::data_phone,     user_rec::std_priv,    user_rec::std_flags,     user_rec::spec_priv,
     user_rec::spec_flags,     user_rec::expire_date, user_rec::screen_length, user_rec::net_credits,
     user_rec::user_options,   user_rec::user_status, user_rec::first_call,    user_rec::last_call,
     user_rec::reserved1,      user_rec::uploads,     user_rec::upload_bytes,  user_rec::downloads,
     user_rec::download_bytes, user_rec::msgs_sent,   user_rec::msgs_read,     user_rec::reserved2},
    256));
static_assert(sizeof(user_rec) == 256 && user_rec::record_size == 256);

// A text of up to N - 1 characters kept in place (no allocation of its own).
template <std::size_t N>
class inline_text {
public:
    inline_text() = default;
    inline_text(std::string_view s) { assign(s); }
    inline_text& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    const char* c_str() const { return chars_; }
    operator std::string_view() const { return chars_; }
    friend bool operator==(const inline_text& a, std::string_view b) { return std::string_view(a) == b; }

private:
    void assign(std::string_view s) {
        const std::size_t n = s.size() < N ? s.size() : N - 1;
        std::memcpy(chars_, s.data(), n);
        chars_[n] = 0;
    }
    char chars_[N] = {};
};

// The editor's in-memory summary of one user, in file order. Its texts live in
// the entry, so the whole index is carved from one block.
struct user_index_entry {
    inline_text<user_rec::user_name.size> user_name;
    inline_text<user_rec::city.size> city;
    std::uint8_t deleted = 0;  // bit 7 of user_status
    std::uint8_t std_priv = 0;
    std::uint16_t std_flags = 0;
};

// A new user: the new-user level, flags and credit; 24 lines; page pause on.
void user_init_new(user_rec& u, std::uint8_t new_user_priv, std::uint16_t new_user_flags,
                   std::uint16_t new_user_credit);

// Fills an index entry from a record, or from a record's bytes where they lie.
void user_index_entry_from(user_index_entry& e, const user_rec& u);
void user_index_entry_from(user_index_entry& e, const std::uint8_t* rec);
