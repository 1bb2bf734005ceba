// How many windows are open, one above the other: the mouse gives a click only
// to a screen on the top one. Kept apart from the windows so the mouse, which
// the windows' own boxes use, does not depend on them.
#pragma once

int win_open_count();
void win_depth_enter();
void win_depth_leave();
