// The program itself: the editor run on the real terminal.
#pragma once

#include "kvconf/startup.h"

// The program's own connections: standard error, /dev/tty and the terminal console.
startup_io terminal_startup_io();

int kvconf_main(int argc, char** argv);
