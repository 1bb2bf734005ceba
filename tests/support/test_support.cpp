/*
 * Gives tests scratch directories, whole-file reads and writes, and a way to run a program and
 * collect its status and output. The directory classes create in the constructor and delete in the
 * destructor, ignoring errors there. run_program forks a child whose standard streams are
 * temporary files, waits for it to end, and only then reads back what it wrote.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

// Whether an account that is neither owner nor group member may pass through
// every directory of `dir` (search permission for others all the way down).
bool others_may_enter(const std::string& dir) {
    std::filesystem::path at;
    // For /var/tmp this checks /, /var and /var/tmp in turn; one directory closed to others is
    // enough to refuse.
    for (const std::filesystem::path& part : std::filesystem::path(dir)) {
        at /= part;
        struct stat st {};
        if (::stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0) return false;
    }
    return true;
}

}  // namespace

// Tries TMPDIR, /tmp and /var/tmp in that order and keeps the first where every step works.
program_for_account::program_for_account(const std::string& exe) {
    std::vector<std::string> bases;
    if (const char* t = std::getenv("TMPDIR"); t && *t) bases.push_back(t);
    bases.push_back("/tmp");
    bases.push_back("/var/tmp");
    for (const std::string& base : bases) {
        if (!others_may_enter(base)) continue;
        std::string tmpl = base + "/kvprog.XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) continue;
        dir_ = buf.data();
        std::error_code ec;
        const std::string copy = dir_ + "/" + std::filesystem::path(exe).filename().string();
        // mkdtemp makes the directory with mode 0700, so it has to be opened up before another
        // account can reach the copy.
        if (::chmod(dir_.c_str(), 0755) == 0 && std::filesystem::copy_file(exe, copy, ec) &&
            ::chmod(copy.c_str(), 0755) == 0) {
            path_ = copy;
            return;
        }
        // Removes the half-made directory before the next base is tried; the cleared dir_ leaves
        // the destructor nothing to remove.
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }
    why_not_ = "no temporary directory that every account may enter to copy " + exe + " into";
}

program_for_account::~program_for_account() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

temp_dir::temp_dir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kvtest.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

// A directory gets its mode when the walk visits it, before increment goes down into it, so its
// contents can be reached and removed too.
temp_dir::~temp_dir() {
    std::error_code ec;
    // Tests may leave read-only directories behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0755);
    std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

namespace {
std::string drain(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    return s;
}
}  // namespace

run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& cwd, const std::string& input) {
    return run_program(exe, args, env, cwd, input, nullptr);
}

std::function<void()> file_size_limit(unsigned long bytes) {
    // SIGXFSZ keeps its default action, as under a sysop's ulimit -f: the
    // programs themselves must turn it into a failed write they report.
    return [bytes] {
        // Runs in the child, so the test process keeps its own limit. The limit survives execve
        // and also covers the files that take the program's output.
        struct rlimit rl {};
        rl.rlim_cur = rl.rlim_max = bytes;
        setrlimit(RLIMIT_FSIZE, &rl);
    };
}

// Files rather than pipes hold the streams: the child can write any amount without blocking while
// the parent sits in waitpid.
run_result run_program(const std::string& exe, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::string& cwd, const std::string& input,
                       const std::function<void()>& child_setup) {
    char out_tmpl[] = "/tmp/kvout.XXXXXX";
    char err_tmpl[] = "/tmp/kverr.XXXXXX";
    char in_tmpl[] = "/tmp/kvin.XXXXXX";
    int out_fd = mkstemp(out_tmpl), err_fd = mkstemp(err_tmpl), in_fd = mkstemp(in_tmpl);
    // The open descriptors keep the files alive without names, so nothing is left on disk
    // afterwards.
    unlink(out_tmpl);
    unlink(err_tmpl);
    unlink(in_tmpl);
    if (::write(in_fd, input.data(), input.size()) < 0) throw std::runtime_error("write failed");
    // The child shares this offset and would otherwise start reading at the end of the input.
    lseek(in_fd, 0, SEEK_SET);

    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.emplace_back(*e);
    for (const std::string& kv : env) {
        // The old entry goes in both cases. The comparison includes the equals sign: for TZ it
        // tests the three characters "TZ=", so TZDIR stays.
        std::string name = kv[0] == '-' ? kv.substr(1) : kv.substr(0, kv.find('='));
        for (auto it = envs.begin(); it != envs.end();)
            it = it->compare(0, name.size() + 1, name + "=") == 0 ? envs.erase(it) : it + 1;
        if (kv[0] != '-') envs.push_back(kv);
    }
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // These pointers reach into the strings of envs, which must not change from here until execve.
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        // Without a controlling terminal the programs behave as in a batch file.
        setsid();
        if (child_setup) child_setup();
        execve(exe.c_str(), argv.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers inherited from the test process. 127
        // means the program did not start, 126 above that cwd could not be entered.
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    run_result r;
    // An exit with 3 gives 3; death by SIGKILL, signal 9, gives 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    // The child's writes moved these shared offsets, so both files are rewound before reading.
    lseek(out_fd, 0, SEEK_SET);
    lseek(err_fd, 0, SEEK_SET);
    r.out = drain(out_fd);
    r.err = drain(err_fd);
    close(out_fd);
    close(err_fd);
    close(in_fd);
    return r;
}
