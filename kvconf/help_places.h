// Where kvconf2 finds its help file, kvconf.hlp.
#pragma once

#include <string>
#include <vector>

// In order: the data directory (as the editor names it, a drive letter and
// all); beside the program (a build tree, or an install that keeps it there);
// `../share/korvane/` from the program's directory (an installed package,
// wherever its prefix was moved); and <prefix>/share/korvane/ of the prefix
// it was built for. `program` is the program file's path ("" when unknown).
std::vector<std::string> help_file_places(const std::string& data_dir, const std::string& program);

// The program file: /proc/self/exe, else argv[0] as given; "" when neither tells.
std::string program_file(const char* argv0);

// Opens the first place that holds a readable help file; returns that place,
// or "" when none does.
std::string help_open_first(const std::vector<std::string>& places);
