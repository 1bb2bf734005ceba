// Shared test helpers: temporary directories, running the built programs.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A fresh directory under the system's temporary area, removed with its contents on destruction.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

struct run_result {
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;
};
// Runs a program with arguments, extra environment entries ("NAME=value"; "NAME=" unsets? no: sets empty;
// "-NAME" removes NAME), a working directory and standard input text.
run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}, const std::string& cwd = "",
                       const std::string& input = "");
// The same, running `child_setup` in the child just before the program starts
// (resource limits, signal dispositions).
run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& cwd, const std::string& input,
                       const std::function<void()>& child_setup);
// A child setup that limits the size of files the program writes to `bytes`,
// leaving SIGXFSZ at its default (the program must catch it for the write to fail with EFBIG).
std::function<void()> file_size_limit(unsigned long bytes);
