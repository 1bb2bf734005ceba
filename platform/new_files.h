// What a file the programs make for the BBS gets: the permission bits of a
// data file the BBS already has (config.bbs; for a menu, another menu), never
// narrowed by the umask, and the group of its directory, so that the BBS's
// account can go on writing it.
#pragma once

#include <sys/types.h>

#include <string>

// Takes the bits of the file at `host_path` as the model (none when it is not
// a regular file): called once the data directory is known.
void set_new_file_model(const std::string& host_path);
// The model's bits, else 0666 less the umask.
mode_t new_file_bits();
// The bits of a regular file at `host_path`, else `otherwise`.
mode_t file_bits_or(const std::string& host_path, mode_t otherwise);

// Gives the new file `fd` in directory `dir` the bits (new_file_bits() when 0)
// and the directory's group. A step that would change nothing is not taken; a
// file system that keeps no modes or owners is let be. False with errno when
// a change was refused otherwise.
bool give_new_file_identity(int fd, const std::string& dir, mode_t bits = 0);
