// kvcfg: every data file as a JSON document, for version control, review and scripts.
#pragma once

#include <functional>

int kvcfg_main(int argc, char** argv);

// Runs one command, turning what it throws (out of memory above all) into a
// message on standard error and status 2: kvcfg never ends in an abort.
int run_guarded(const std::function<int()>& command);
