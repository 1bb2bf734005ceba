/*
 * Prepares an event by clearing it first, then storing errorlevel 6.
 */
#include "bbsdata/event_rec.h"

void event_init_new(event_rec& e) {
    e.clear();
    e.set(event_rec::errorlevel, EVENT_MIN_ERRORLEVEL);
}
