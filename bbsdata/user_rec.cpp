#include "bbsdata/user_rec.h"

void user_init_new(user_rec& u, std::uint8_t new_user_priv, std::uint16_t new_user_flags,
                   std::uint16_t new_user_credit) {
    u.clear();
    u.set(user_rec::std_priv, new_user_priv);
    u.set(user_rec::std_flags, new_user_flags);
    u.set(user_rec::net_credits, new_user_credit);
    u.set(user_rec::screen_length, 24);
    u.set(user_rec::user_options, UOPT_PAGE_PAUSE);
}

void user_index_entry_from(user_index_entry& e, const user_rec& u) {
    e.user_name = std::string(u.text(user_rec::user_name));
    e.city = std::string(u.text(user_rec::city));
    e.deleted = u.is_deleted() ? 1 : 0;
    e.std_priv = u.get(user_rec::std_priv);
    e.std_flags = u.get(user_rec::std_flags);
}
