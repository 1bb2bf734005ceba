/*
 * Answers the standard command-line options first and starts the full-screen editor only when none
 * of them has settled the run, so the exit status comes either from the option handler or from the
 * editor.
 */
#include "kvconf/kvconf_main.h"
#include "platform/standard_options.h"

namespace {

// One string built from adjacent literals, so each line needs its own \n, and a backslash meant
// for the reader is doubled: D:\\DATA is shown as D:\DATA. The defaults and exit codes listed here
// are plain text that nothing ties to the code, so a change to either has to be repeated here by
// hand.
const char help_text[] =
    "Usage: kvconf2 [/M]\n"
    "       kvconf2 --help | --version\n"
    "\n"
    "The full-screen configuration editor of the Korvane BBS: the configuration\n"
    "record, message and file areas, file listings, users, events, menu files and\n"
    "the editor's own colours, in the data files of the data directory.\n"
    "\n"
    "Options:\n"
    "  /M, -M, /m, -m     monochrome colours when kvconf.cfg is created\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Environment:\n"
    "  KORVANE            the data directory (a host path or a BBS path such as\n"
    "                     D:\\DATA); unset: the current directory\n"
    "  KORVANE_DRIVE_<X>  the host directory that stands for BBS drive X:\n"
    "  COMSPEC, SHELL     the command processor of the shell escape (COMSPEC,\n"
    "                     else SHELL, else CMD.EXE)\n"
    "  KORVANE_ESCDELAY   milliseconds before a lone Esc counts as the Esc key\n"
    "                     (default 50, 100 over ssh)\n"
    "  KORVANE_QUIET      1 silences the beeps\n"
    "  KORVANE_MOUSE      0 turns the mouse off\n"
    "  KORVANE_LOCK_WAIT  seconds to wait for a lock another program holds\n"
    "                     (default 5, at most 600)\n"
    "  TERM               the terminal type (\"dumb\" cannot show the screen)\n"
    "\n"
    "Keys: F1 help, Esc back, Alt-X or Ctrl-End save and leave a form, Tab and\n"
    "Shift-Tab between fields, Alt-C clear a field, Ctrl-Z suspend.\n"
    "\n"
    "Exit status: 0, 1 on a fatal start-up error, 255 after a fatal error box.\n"
    "\n"
    "See kvconf2(1) and korvane(5).\n";

}  // namespace

int main(int argc, char** argv) {
    int status = answer_standard_option(argc, argv, "kvconf2", help_text);
    // Zero counts as an answer too: a status of 0 ends the program here with success, and only a
    // negative one goes on to the editor. The test comes before kvconf_main, which makes standard
    // error unbuffered and runs the editor on the terminal connections.
    if (status >= 0) return status;
    return kvconf_main(argc, argv);
}
