// A demonstration board in a temporary directory, for the kvcfg tests.
#pragma once

#include <cstdlib>
#include <string>

#include "test_support.h"

struct demo_board {
    temp_dir tmp;
    std::string data;  // the data directory, drive C: of the stored paths
    demo_board() : data(tmp.file("bbs")) {
        run_result r = run_program(KV_KVDEMO_EXE, {data});
        if (r.status != 0) std::abort();
    }
    std::vector<std::string> env() const { return {"KORVANE=" + data + "/", "KORVANE_DRIVE_C=" + data}; }
    std::string path(const std::string& name) const { return data + "/" + name; }
};
