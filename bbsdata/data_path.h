// The data directory: where every program finds config.bbs and the other data
// files. File names are formed by plain concatenation of the directory and the
// bare name, so the directory is either empty or ends in a separator.
#pragma once

#include <cstddef>
#include <string>

// Buffer sizes of the three programs' data directory.
constexpr std::size_t BBS_PATH_SIZE_EDITOR = 257;
constexpr std::size_t BBS_PATH_SIZE_LISTER = 512;
constexpr std::size_t BBS_PATH_SIZE_PACKER = 100;
// Room every data directory leaves behind it for the longest bare file name
// appended to it (8.3 names, up to 12 characters) and the terminating NUL.
constexpr std::size_t BBS_PATH_NAME_ROOM = 13;

// Sets `buf` to the data directory: the value of KORVANE when it is set (an
// empty value stays empty), else the current directory; then applies
// add_trailing_backslash. A value that would not leave BBS_PATH_NAME_ROOM bytes
// in the buffer is refused: returns -1 with `buf` empty and `error` holding a
// complete "Fatal Error: ...\n" line for the program to print before it exits 1.
// Returns 0 on success.
int bbs_path_init(char* buf, std::size_t bufsize, std::string& error);

// Appends a separator to a non-empty path that does not already end in one
// ('\' or '/'). The separator is the one the path already uses: '/' for a path
// that holds a '/' and no '\', else '\'. The char* form returns false (path
// unchanged) when the buffer has no room.
bool add_trailing_backslash(char* path, std::size_t bufsize);
void add_trailing_backslash(std::string& path);
// The same, as a new string.
std::string with_trailing_backslash(std::string path);

// The base name of a file name given on a command line: drive, directories
// (either separator) and extension removed. "C:\OTHER\SALE.TXT" gives "SALE".
std::string file_base_name(const std::string& name);
