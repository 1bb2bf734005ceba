// Stand-ins for screens not yet built; each real screen replaces its stand-in.
#include "kvconf/screens.h"

#define KV_STUB(name) __attribute__((weak)) void name() {}


#include "kvconf/menu_editor.h"
__attribute__((weak)) void menu_edit(menu_file&, const char*) {}
