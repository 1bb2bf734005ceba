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

// A copy of a built program in a fresh directory that every account may enter,
// for tests that run it as another account: the checkout itself may sit under a
// directory only its owner may enter (a home directory of mode 0700). Removed
// with its directory on destruction. Without such a place, path() is empty and
// why_not() says why (a reason to skip with).
class program_for_account {
public:
    explicit program_for_account(const std::string& exe);
    ~program_for_account();
    program_for_account(const program_for_account&) = delete;
    program_for_account& operator=(const program_for_account&) = delete;
    const std::string& path() const { return path_; }
    const std::string& why_not() const { return why_not_; }

private:
    std::string dir_, path_, why_not_;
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
