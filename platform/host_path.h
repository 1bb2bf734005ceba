// The parts of a host path, as the programs name files beside one another.
#pragma once

#include <string>
#include <string_view>

// The directory of a host path ("." for a bare name, "/" for a file at the root).
std::string directory_of(const std::string& host_path);
// The same as written, "" for a bare name: what joins back onto the base name unchanged.
std::string directory_part_of(const std::string& host_path);
// `name` in the host directory `dir` (a bare name when `dir` is "").
std::string path_in(const std::string& dir, std::string_view name);
// The last part of a host path (the whole of a bare name).
std::string base_name_of(const std::string& host_path);
// That part in lower case: a data file's kind is told by its name, whatever its case.
std::string base_name_lower(const std::string& host_path);
