// Stand-ins for screens not yet built; each real screen replaces its stand-in.
#include "kvconf/screens.h"

#define KV_STUB(name) __attribute__((weak)) void name() {}
KV_STUB(general_info_edit)
KV_STUB(general_paths_edit)
KV_STUB(network_paths_edit)
KV_STUB(archivers_edit)
KV_STUB(unarchivers_edit)
KV_STUB(misc_info_edit)
KV_STUB(modem_info_edit)
KV_STUB(color_config_edit)
KV_STUB(events_edit)
KV_STUB(msg_area_list_screen)
KV_STUB(file_area_list_screen)
KV_STUB(listing_area_choice)
KV_STUB(user_list_screen)
KV_STUB(menu_select)
