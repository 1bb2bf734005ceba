/*
 * Starts the packer from the command line: a standard option is answered first and ends the run
 * with its own status, and otherwise the arguments go on unchanged to the packing code, whose
 * result becomes the exit status.
 */
#include "kvadpk/kvadpk.h"
#include "platform/standard_options.h"

namespace {

const char help_text[] =
    "Usage: kvadpk FILENAME[.ad]\n"
    "       kvadpk --help | --version\n"
    "\n"
    "Packs the advertisement file FILENAME.ad of the data directory: entries\n"
    "whose expiry date has come are dropped with the deleted ones, the rest are\n"
    "relinked, and four totals are printed. The packed file replaces the .ad\n"
    "file as one whole, keeping its owner, group, mode and links.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  KORVANE            the data directory; unset: the current directory\n"
    "  KORVANE_DRIVE_<X>  the host directory that stands for BBS drive X:\n"
    "  KORVANE_LOCK_WAIT  seconds to wait for a lock another program holds\n"
    "                     (default 5, at most 600)\n"
    "\n"
    "Exit status: 0 after a pack, 1 on usage or error.\n"
    "\n"
    "See kvadpk(1) and korvane(5).\n";

}  // namespace

int main(int argc, char** argv) {
    int status = answer_standard_option(argc, argv, "kvadpk", help_text);
    // A negative status means no option was answered. Returning here keeps kvadpk_main from
    // printing its banner or opening a file.
    if (status >= 0) return status;
    return kvadpk_main(argc, argv);
}
