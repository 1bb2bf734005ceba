// kvhelpc: compiles the help source text into the editor's help file.
//   kvhelpc SOURCE OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "help/help_source.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: kvhelpc <help source> <help file>\n");
        return 1;
    }
    const std::string source_path = argv[1], out_path = argv[2];
    std::ifstream in(source_path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kvhelpc: cannot read %s\n", source_path.c_str());
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();

    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!help_compile(text.str(), source_path, bytes, error)) {
        std::fprintf(stderr, "kvhelpc: %s\n", error.c_str());
        return 1;
    }

    // Written beside the target and renamed over it, so a failed run leaves no half file.
    const std::string tmp = out_path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(tmp.c_str());
            std::fprintf(stderr, "kvhelpc: cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), out_path.c_str()) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "kvhelpc: cannot write %s\n", out_path.c_str());
        return 1;
    }
    return 0;
}
