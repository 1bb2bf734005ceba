#include "kvconf/kvconf_main.h"

int main(int argc, char** argv) { return kvconf_main(argc, argv); }
