/*
 * Sets up the record of a new user and condenses a stored record into its index entry, working on
 * the raw bytes so that a caller holding only a buffer needs no user_rec.
 */
#include "bbsdata/user_rec.h"

void user_init_new(user_rec& u, std::uint8_t new_user_priv, std::uint16_t new_user_flags,
                   std::uint16_t new_user_credit) {
    // Comes first, so that it cannot wipe the values set below.
    u.clear();
    u.set(user_rec::std_priv, new_user_priv);
    u.set(user_rec::std_flags, new_user_flags);
    u.set(user_rec::net_credits, new_user_credit);
    u.set(user_rec::screen_length, 24);
    u.set(user_rec::user_options, UOPT_PAGE_PAUSE);
}

namespace {

std::string_view text_at(const std::uint8_t* rec, text_field f) {
    const char* p = reinterpret_cast<const char*>(rec + f.off);
    // Searches one byte less than the field, so a 41-byte name without a NUL yields 40 characters,
    // just what its inline_text holds.
    const void* end = std::memchr(p, 0, f.size - 1);
    return {p, end ? static_cast<std::size_t>(static_cast<const char*>(end) - p) : f.size - 1};
}

}  // namespace

void user_index_entry_from(user_index_entry& e, const std::uint8_t* rec) {
    e.user_name = text_at(rec, user_rec::user_name);
    e.city = text_at(rec, user_rec::city);
    e.deleted = (rec[user_rec::user_status.off] & USTAT_DELETED) ? 1 : 0;
    e.std_priv = rec[user_rec::std_priv.off];
    e.std_flags = load_u16(rec + user_rec::std_flags.off);
}

void user_index_entry_from(user_index_entry& e, const user_rec& u) { user_index_entry_from(e, u.data()); }
