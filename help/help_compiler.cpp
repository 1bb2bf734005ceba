// kvhelpc: compiles the help source text into the editor's help file.
//   kvhelpc SOURCE OUTPUT
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "help/help_source.h"
#include "platform/file_replace.h"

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

    // Replaced whole: a failed run leaves the old file or none, never half of one.
    const replace_result r =
        replace_file(out_path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!r.ok()) {
        std::fprintf(stderr, "kvhelpc: cannot write %s\n", r.error.message().c_str());
        return 1;
    }
    return 0;
}
