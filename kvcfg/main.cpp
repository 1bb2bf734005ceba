/*
 * Passes the command line to kvcfg_main and returns its result as the exit status.
 */
#include "kvcfg/kvcfg.h"

int main(int argc, char** argv) { return kvcfg_main(argc, argv); }
