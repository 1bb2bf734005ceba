// kvlist2: compiles one file area's files.bbs into its filelist.bbs, or with
// -f writes files.bbs lines back from filelist.bbs.
#pragma once

// The whole program: prints to the standard streams, returns the exit status
// (0 on success or after the usage text, 1 after a fatal error).
int kvlist_main(int argc, char** argv);
