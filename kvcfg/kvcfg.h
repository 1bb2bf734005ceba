// kvcfg: every data file as a JSON document, for version control, review and scripts.
#pragma once

int kvcfg_main(int argc, char** argv);
