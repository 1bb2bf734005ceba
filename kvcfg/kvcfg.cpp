#include "kvcfg/kvcfg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "kvcfg/commands.h"
#include "platform/host_file.h"

#ifndef KV_VERSION
#define KV_VERSION "2.0"
#endif
#ifndef KV_SCHEMA_DIR
#define KV_SCHEMA_DIR "/usr/local/share/kvcfg/schema"
#endif

namespace {

const char usage_text[] =
    "Usage: kvcfg COMMAND [ARGUMENTS]\n"
    "Every data file of the BBS as a JSON document.\n"
    "\n"
    "  kvcfg export [FILE...] [-o DIR]   write a document per file into DIR (default: the current\n"
    "                                    directory; -o - writes them to standard output). Without FILE,\n"
    "                                    every data file, menu, file listing and advertisement file.\n"
    "  kvcfg import DOCUMENT.json...     write the files the documents stand for: all of them or none\n"
    "  kvcfg check                       report every problem of the data files, one line each\n"
    "  kvcfg get KEY                     print one value, record or group\n"
    "  kvcfg set KEY VALUE               change one value\n"
    "  kvcfg schema KIND                 print the JSON Schema of a document kind\n"
    "  kvcfg --help | --version\n"
    "\n"
    "FILE is config.bbs, msgarea.bbs, filearea.bbs, events.bbs, userlist.bbs, kvconf.cfg,\n"
    "NAME.MNU (in the menu directory), NAME.AD (in the data directory) or filelist:AREA (the\n"
    "listing of the file area numbered AREA).\n"
    "\n"
    "KEY is a file and a field: config.bbs_name, kvconf.color_box1_normal,\n"
    "msgarea[12].read_priv and filearea[12].path (12 is the area number), events[2].time and\n"
    "userlist[5].city (2 and 5 count records from 1, as the editor numbers them),\n"
    "menu[MAIN].prompt, menu[MAIN].lines[3].text, filelist[12][4].description; bit sets and\n"
    "arrays by their part: config.option_flags.locked_baud, config.arc_commands.ZIP.\n"
    "\n"
    "The data directory is KORVANE, else the current directory; drive letters in stored paths\n"
    "are mapped by KORVANE_DRIVE_X. Exit status: 0 done (check: clean), 1 refused or problems\n"
    "found, 2 a file could not be read or written.\n"
    "Schemas: " KV_SCHEMA_DIR "\n";

int usage(const char* problem) {
    if (problem) std::fprintf(stderr, "kvcfg: %s\n", problem);
    std::fputs("Usage: kvcfg export|import|check|get|set|schema ... (kvcfg --help tells more)\n", stderr);
    return 1;
}

}  // namespace

int kvcfg_main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage(nullptr);
    const std::string& cmd = args[0];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::printf("kvcfg %s\n", KV_VERSION);
        return 0;
    }
    if (cmd == "schema") {
        if (args.size() != 2) return usage("schema takes one document kind");
        std::string s = document_schema(args[1]);
        if (s.empty()) return usage(("\"" + args[1] + "\" is not a document kind").c_str());
        std::fputs(s.c_str(), stdout);
        return 0;
    }
    data_dir dir;
    std::string error;
    if (cmd != "export" && cmd != "import" && cmd != "check" && cmd != "get" && cmd != "set")
        return usage(("unknown command \"" + cmd + "\"").c_str());
    if (!data_dir_init(dir, error)) {
        std::fputs(error.c_str(), stderr);
        return 2;
    }
    if (cmd == "export") {
        std::vector<std::string> files;
        std::string out_dir = ".";
        for (std::size_t n = 1; n < args.size(); ++n) {
            if (args[n] == "-o") {
                if (++n == args.size()) return usage("-o needs a directory");
                out_dir = args[n];
            } else {
                files.push_back(args[n]);
            }
        }
        return run_export(dir, files, out_dir);
    }
    if (cmd == "import") {
        if (args.size() < 2) return usage("import needs at least one document");
        return run_import(dir, {args.begin() + 1, args.end()});
    }
    if (cmd == "check") {
        if (args.size() != 1) return usage("check takes no arguments");
        return run_check(dir);
    }
    if (cmd == "get") {
        if (args.size() != 2) return usage("get takes one key");
        return run_get(dir, args[1]);
    }
    if (args.size() != 3) return usage("set takes a key and a value");
    return run_set(dir, args[1], args[2]);
}
