// Stand-ins for screens not yet built; each real screen replaces its stand-in.
#include "kvconf/screens.h"

#define KV_STUB(name) __attribute__((weak)) void name() {}
KV_STUB(events_edit)
KV_STUB(msg_area_list_screen)
KV_STUB(file_area_list_screen)
KV_STUB(listing_area_choice)
KV_STUB(user_list_screen)
KV_STUB(menu_select)
