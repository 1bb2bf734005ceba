#include "kvcfg/commands.h"
int run_check(data_dir&) { return 0; }
int run_get(data_dir&, const std::string&) { return 0; }
int run_set(data_dir&, const std::string&, const std::string&) { return 0; }
std::string document_schema(const std::string&) { return ""; }
