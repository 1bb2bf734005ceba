// Files the benchmarks lay out before they time anything.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Writes the whole file, or stops the benchmark: a board laid out short
// would time the wrong thing.
inline void write_all(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}
