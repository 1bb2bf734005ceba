// --help and --version as every program on the system answers them: the text
// on standard output and status 0, whatever else the command line holds. The
// programs' own usage texts stay for every other command line.
#pragma once

// The version of the tools, from the build.
const char* tools_version();

// When an argument is --help or --version (the first one found wins), prints
// the help text or the version line and returns the exit status: 0, or 1 when
// standard output cannot take the text. -1 when there is neither.
int answer_standard_option(int argc, char** argv, const char* program, const char* help_text);
