#include "platform/standard_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef KV_VERSION
#define KV_VERSION "unknown"
#endif

const char* tools_version() { return KV_VERSION; }

namespace {

// A help text that could not be written (a full disk, a closed pipe) is an
// error like any other, so a script does not take a cut text for the whole.
int finish_output(const char* program) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "Error: %s: cannot write to standard output: %s\n", program, std::strerror(errno));
    return 1;
}

}  // namespace

int answer_standard_option(int argc, char** argv, const char* program, const char* help_text) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(help_text, stdout);
            return finish_output(program);
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s (Korvane configuration tools) %s\n", program, tools_version());
            return finish_output(program);
        }
    }
    return -1;
}
