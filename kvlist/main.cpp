/*
 * Entry point of the kvlist2 command: the arguments go first to the shared handler of standard
 * options, together with the usage text, and the listing work in kvlist_main starts only when that
 * handler returns a negative value.
 */
#include "kvlist/kvlist.h"
#include "platform/standard_options.h"

namespace {

// The limits are typed out by hand: 256, 511 and 12 characters also stand in the messages of
// listing_reader.cpp, which tests names and descriptions against FILES_BBS_NAME_MAX and
// FILES_BBS_DESCRIPTION_MAX, so a changed limit has to be changed here too.
const char help_text[] =
    "Usage: kvlist2 [-d] [-k] [-uNAME] [-s] [-v] FileAreaNum\n"
    "       kvlist2 -f FileAreaNum\n"
    "       kvlist2 --help | --version\n"
    "\n"
    "Compiles a file area's files.bbs (one line per file: name and description)\n"
    "into binary filelist.bbs records appended to the area's listing; with -f,\n"
    "appends a files.bbs line for every entry of filelist.bbs instead.\n"
    "\n"
    "Continuation lines (indented, or starting with | or + after any blanks) are\n"
    "joined to the file line above them, one space between, up to the\n"
    "description's 256 characters. A TAB reads as a space, a UTF-8 byte order\n"
    "mark at the start is skipped, and a line over 511 characters loses the rest.\n"
    "A compile that succeeds ends with a summary on standard output: entries added,\n"
    "continuation lines joined, lines skipped as comments, listed files not found,\n"
    "lines refused for their names (longer than 12 characters, wildcards) and\n"
    "descriptions cut. -f adds its lines before an end-of-file mark (Ctrl-Z) and\n"
    "in the line end the file uses (CR LF for a new one).\n"
    "\n"
    "Options (they may also start with /):\n"
    "  -d         today's date as the upload date (instead of each file's date)\n"
    "  -k         delete files.bbs after a successful transfer\n"
    "  -uNAME     the uploader of every new entry (_ stands for a space)\n"
    "  -s         single-line: every line on its own, continuation lines skipped\n"
    "             and a description cut at its first control character (TAB too)\n"
    "  -v         tell every skipped line, with its number, on standard error\n"
    "  -f         write files.bbs from filelist.bbs\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  KORVANE            the data directory that holds filearea.bbs; unset: the\n"
    "                     current directory\n"
    "  KORVANE_DRIVE_<X>  the host directory that stands for BBS drive X:\n"
    "  KORVANE_LOCK_WAIT  seconds to wait for a lock another program holds\n"
    "                     (default 5, at most 600)\n"
    "\n"
    "Exit status: 0 on success or usage, 1 on a fatal error.\n"
    "\n"
    "See kvlist2(1) and korvane(5).\n";

}  // namespace

int main(int argc, char** argv) {
    int status = answer_standard_option(argc, argv, "kvlist2", help_text);
    // Zero counts as an answer: a status of 0 ends the run here as a success, 1 as a failure, and
    // -1 would go on to kvlist_main. A test for > 0 would start a listing run after a status of 0.
    if (status >= 0) return status;
    // The result becomes the exit status, which the help text promises to be 0 or 1.
    return kvlist_main(argc, argv);
}
