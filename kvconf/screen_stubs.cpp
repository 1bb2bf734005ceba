// Stand-ins for screens not yet built; each real screen replaces its stand-in.
#include "kvconf/screens.h"

#define KV_STUB(name) __attribute__((weak)) void name() {}

