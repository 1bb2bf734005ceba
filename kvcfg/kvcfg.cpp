/*
 * Turns the command line of kvcfg into one call of a run_ function and an exit status. kvcfg_main
 * wraps run_command in run_guarded, so an exception from parsing or from a command ends as a
 * message and status 2. run_command answers the standard options and the schema command first,
 * since they need no data directory. It then rejects unknown commands, prepares the data
 * directory, and only after that parses the arguments of the chosen command. Usage mistakes go
 * through usage(), which gives status 1.
 */
#include "kvcfg/kvcfg.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "kvcfg/commands.h"
#include "kvcfg/shown_text.h"
#include "platform/file_io.h"
#include "platform/standard_options.h"
#include "platform/write_intent.h"

#ifndef KV_SCHEMA_DIR
// Used when no schema directory is found beside the program; a build can define its own path.
#define KV_SCHEMA_DIR "/usr/local/share/kvcfg/schema"
#endif

namespace {

// The text has to end with "Schemas: ", because run_command appends the directory found at run
// time right behind it.
const char help_text[] =
    "Usage: kvcfg export [FILE...] [-o DIR]\n"
    "       kvcfg import [--as-is] DOCUMENT.json...\n"
    "       kvcfg check\n"
    "       kvcfg get KEY\n"
    "       kvcfg set KEY VALUE\n"
    "       kvcfg schema KIND\n"
    "       kvcfg log [FILE...] [--since WHEN] [--program NAME] [--json]\n"
    "       kvcfg diff ENTRY | FILE --since WHEN [--json]\n"
    "       kvcfg undo [--partial] ENTRY\n"
    "       kvcfg --help | --version\n"
    "\n"
    "Every data file of the BBS as a JSON document.\n"
    "\n"
    "Commands:\n"
    "  export  write a document per file into DIR, made when missing; without -o\n"
    "          into the current directory (-o - writes them to standard output);\n"
    "          without FILE, every data file, menu, file listing and advertisement\n"
    "          file (a menu or listing directory that cannot be reached is named,\n"
    "          status 1)\n"
    "  import  write the files the documents stand for: all of them or none;\n"
    "          --as-is writes every value the layout holds as given, also one the\n"
    "          screens would refuse (each named as a warning)\n"
    "  check   report every problem of the data files, one line each:\n"
    "          FILE: RECORD: FIELD: PROBLEM\n"
    "  get     print one value, record or group\n"
    "  set     change one value, with the checks of import\n"
    "  log     the journal of writes, newest first: one line an entry with the\n"
    "          records and fields it changed\n"
    "  diff    an entry's changes field by field, old -> new; or every change\n"
    "          made to FILE since WHEN\n"
    "  undo    write an entry's old values back where the file still holds what\n"
    "          it wrote; a field changed since is named and nothing written\n"
    "          (--partial writes the rest)\n"
    "  schema  print the JSON Schema of a document kind (config.bbs, msgarea.bbs,\n"
    "          filearea.bbs, events.bbs, userlist.bbs, kvconf.cfg, menu,\n"
    "          filelist.bbs, advertisements)\n"
    "\n"
    "FILE is config.bbs, msgarea.bbs, filearea.bbs, events.bbs, userlist.bbs,\n"
    "kvconf.cfg, NAME.MNU (in the menu directory), NAME.AD (in the data directory)\n"
    "or filelist:AREA (the listing of the file area numbered AREA).\n"
    "\n"
    "KEY is a file and a field: config.bbs_name, kvconf.color_box1_normal,\n"
    "msgarea[12].read_priv and filearea[12].path (12 is the area number),\n"
    "events[2].time and userlist[5].city (2 and 5 count records from 1, as the\n"
    "editor numbers them), menu[MAIN].prompt, menu[MAIN].lines[3].text,\n"
    "filelist[12][4].description; bit sets and arrays by their part:\n"
    "config.option_flags.locked_baud, config.arc_commands.ZIP.\n"
    "\n"
    "WHEN is 2027-01-01, \"2027-01-01 21:30\", today, yesterday, or 30m, 2h, 3d,\n"
    "1w ago. ENTRY is an entry's number as log shows it (#12 or 12).\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  KORVANE            the data directory (a host path or a BBS path such as\n"
    "                     C:\\DATA); unset: the current directory\n"
    "  KORVANE_DRIVE_<X>  the host directory that stands for BBS drive X:\n"
    "  KORVANE_JOURNAL    the journal's file (default kvjournal.db in the data\n"
    "                     directory), or off\n"
    "  KORVANE_JOURNAL_SIZE  the journal's bound in MB (default 64)\n"
    "  KORVANE_LOCK_WAIT  seconds to wait for a file another program holds\n"
    "                     (default 5, at most 600)\n"
    "\n"
    "Exit status: 0 done (check: no problem), 1 usage, a refused document or value\n"
    "(check: problems found), 2 a file could not be read or written.\n"
    "\n"
    "Schemas: ";

// Where the schemas were installed: ../share/kvcfg/schema from the program's
// directory (a package, wherever its prefix lies), else the place it was built for.
std::string schema_place() {
    char buf[4096];
    // readlink writes no terminating NUL, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        std::string program(buf, static_cast<std::size_t>(n));
        // The slash is kept: /usr/bin/kvcfg gives /usr/bin/../share/kvcfg/schema, which realpath
        // shortens to /usr/share/kvcfg/schema.
        std::string place = program.substr(0, program.find_last_of('/') + 1) + "../share/kvcfg/schema";
        // realpath fails for a path that does not exist, so this also tests whether the directory
        // is there. It allocates the result, which has to be freed here.
        if (char* real = realpath(place.c_str(), nullptr)) {
            place = real;
            std::free(real);
            return place;
        }
    }
    return KV_SCHEMA_DIR;
}

// Returns the status so that callers can write `return usage(...)`. A null problem prints the
// usage line alone; problems may quote arguments, hence shown().
int usage(const char* problem) {
    if (problem) std::fprintf(stderr, "kvcfg: %s\n", shown(problem).c_str());
    std::fputs("Usage: kvcfg export|import|check|get|set|log|diff|undo|schema ... (kvcfg --help tells more)\n", stderr);
    return 1;
}

int run_command(int argc, char** argv) {
    const std::string help = help_text + schema_place() + "\nSee kvcfg(1) and korvane(5).\n";
    // A negative status means no standard option was given and the run goes on; zero or more is
    // the final exit status.
    if (int status = answer_standard_option(argc, argv, "kvcfg", help.c_str()); status >= 0) return status;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage(nullptr);
    const std::string& cmd = args[0];
    if (cmd == "schema") {
        if (args.size() != 2) return usage("schema takes one document kind");
        std::string s = document_schema(args[1]);
        // document_schema returns an empty string for a kind it does not know.
        if (s.empty()) return usage(("\"" + args[1] + "\" is not a document kind").c_str());
        // The schema already ends in a newline, so fputs, which adds none, is enough.
        std::fputs(s.c_str(), stdout);
        return 0;
    }
    data_dir dir;
    std::string error;
    const bool journal_cmd = cmd == "log" || cmd == "diff" || cmd == "undo";
    // Checked before the data directory is touched, so a mistyped command gives status 1 even
    // where the directory is unusable. A new command must be added here as well as to the dispatch
    // below.
    if (cmd != "export" && cmd != "import" && cmd != "check" && cmd != "get" && cmd != "set" && !journal_cmd)
        return usage(("unknown command \"" + cmd + "\"").c_str());
    if (!data_dir_init(dir, error)) {
        // shown() would print a final newline as \x0a, so it is taken off first.
        if (!error.empty() && error.back() == '\n') error.pop_back();
        std::fprintf(stderr, "%s\n", shown(error).c_str());
        return 2;
    }
    {
        // The block ends the life of the wait object before any command starts.
        stderr_lock_wait wait;
        if (!settle_data_dir(dir.bbs_path, wait, error)) {
            std::fprintf(stderr, "kvcfg: %s\n", error.c_str());
            return 2;
        }
    }
    if (journal_cmd) {
        journal_options o;
        // One loop serves log, diff and undo; args[0] is the command itself, so it starts at 1.
        for (std::size_t n = 1; n < args.size(); ++n) {
            if (args[n] == "--json") {
                o.json = true;
            } else if (args[n] == "--partial" && cmd == "undo") {
                // With log or diff, --partial fails the condition above and ends as an unknown
                // option.
                o.partial = true;
            } else if (args[n] == "--since" || args[n] == "--program") {
                // Keeps args[n + 1] inside the vector. The next argument is taken whatever it
                // looks like: in `log --since --json`, "--json" becomes the value of --since.
                if (n + 1 == args.size()) return usage((args[n] + " needs a value").c_str());
                (args[n] == "--since" ? o.since : o.program) = args[n + 1];
                // Steps over the value, so that it is not read again as an option or a file.
                ++n;
            } else if (args[n].rfind("--", 0) == 0) {
                // rfind from position 0 can match only at the start, which makes it a prefix test.
                return usage(("unknown option \"" + args[n] + "\"").c_str());
            } else {
                // An ENTRY for diff or undo is collected here too, unparsed; the command gets it
                // in files.
                o.files.push_back(args[n]);
            }
        }
        if (cmd == "log") return run_log(dir, o);
        if (cmd == "diff") return run_diff(dir, o);
        return run_undo(dir, o);
    }
    if (cmd == "export") {
        std::vector<std::string> files;
        std::string out_dir = ".";
        for (std::size_t n = 1; n < args.size(); ++n) {
            if (args[n] == "-o") {
                // The increment both moves to the value and tests that there is one. A repeated -o
                // replaces the earlier directory.
                if (++n == args.size()) return usage("-o needs a directory");
                out_dir = args[n];
            } else {
                files.push_back(args[n]);
            }
        }
        // An empty list makes run_export take every target it finds.
        return run_export(dir, files, out_dir);
    }
    if (cmd == "import") {
        std::vector<std::string> documents;
        bool as_is = false;
        // The whole list is read before the import starts, so --as-is applies to all documents
        // wherever it stands.
        for (std::size_t n = 1; n < args.size(); ++n)
            if (args[n] == "--as-is")
                as_is = true;
            else
                documents.push_back(args[n]);
        if (documents.empty()) return usage("import needs at least one document");
        return run_import(dir, documents, as_is);
    }
    if (cmd == "check") {
        if (args.size() != 1) return usage("check takes no arguments");
        return run_check(dir);
    }
    if (cmd == "get") {
        if (args.size() != 2) return usage("get takes one key");
        return run_get(dir, args[1]);
    }
    // Only set can reach this point, as the other commands have returned above.
    if (args.size() != 3) return usage("set takes a key and a value");
    return run_set(dir, args[1], args[2]);
}

}  // namespace

int run_guarded(const std::function<int()>& command) {
    try {
        return command();
    } catch (const std::bad_alloc&) {
        std::fputs("kvcfg: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvcfg: %s\n", shown(e.what()).c_str());
    } catch (...) {
        std::fputs("kvcfg: stopped by an unexpected error\n", stderr);
    }
    return 2;
}

int kvcfg_main(int argc, char** argv) {
    // The argument strings are built inside the guarded call, so running out of memory there is
    // reported too.
    return run_guarded([&] { return run_command(argc, argv); });
}
