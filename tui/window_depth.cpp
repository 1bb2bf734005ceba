/*
 * Keeps one counter; each win_depth_enter needs one matching win_depth_leave.
 */
#include "tui/window_depth.h"

namespace {

int windows_open = 0;

}  // namespace

int win_open_count() { return windows_open; }
void win_depth_enter() { ++windows_open; }
void win_depth_leave() { --windows_open; }
