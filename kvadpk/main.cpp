#include "kvadpk/kvadpk.h"

int main(int argc, char** argv) { return kvadpk_main(argc, argv); }
