#include "bbs_standin.h"

#include <sys/wait.h>

#include <unistd.h>
#include <csignal>

#include "test_support.h"

int bbs_standin(const std::vector<std::string>& args) { return run_program(KV_BBS_STANDIN_EXE, args).status; }

held_lock::held_lock(const std::string& file, unsigned ms, long offset, long length) {
    std::vector<std::string> args = {KV_BBS_STANDIN_EXE, "hold", file, std::to_string(ms)};
    if (offset >= 0) {
        args.push_back(std::to_string(offset));
        args.push_back(std::to_string(length));
    }
    start(std::move(args));
}

held_lock::held_lock(const std::string& file, unsigned ms, long offset, long length, std::size_t record_size,
                     const std::string& name) {
    // The file is replaced only after ms have passed, so destroying the object sooner kills the
    // child before the replacement.
    start({KV_BBS_STANDIN_EXE, "hold", file, std::to_string(ms), std::to_string(offset), std::to_string(length),
           std::to_string(record_size), name});
}

held_lock::held_lock(const std::string& file, unsigned ms, long offset, long length, then how,
                     const std::string& source) {
    start({KV_BBS_STANDIN_EXE, "hold", file, std::to_string(ms), std::to_string(offset), std::to_string(length),
           how == then::in_place ? "inplace" : "renamein", source});
}

void held_lock::start(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char buf[16] = {};
    // Reads until the 7 bytes of "locked" and its newline are in, or until end of file when the
    // child exits without the lock.
    ssize_t n = 0, got = 0;
    while (got < 7 && (n = ::read(out[0], buf + got, sizeof buf - 1 - static_cast<std::size_t>(got))) > 0) got += n;
    ::close(out[0]);
    holding_ = std::string(buf, static_cast<std::size_t>(got)).rfind("locked", 0) == 0;
}

held_lock::~held_lock() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);  // done with it: the lock goes with the process
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}
