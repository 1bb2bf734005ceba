#include "kvlist/kvlist.h"

int main(int argc, char** argv) { return kvlist_main(argc, argv); }
