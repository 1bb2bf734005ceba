// kvlist2 on one large file area against the least work the job needs: read
// files.bbs once and list the download directory once (names, and the dates a
// directory search hands back with them).
//
//   kvlist_bench [files]      (default 100000; also runs a quarter and a half
//                              of it to show how memory grows)
//
// Prints wall time, peak memory of each run and the ratio kvlist2 / baseline.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbsdata/records.h"
#include "kvlist/kvlist.h"
#include "platform/host_file.h"

namespace fs = std::filesystem;

namespace {

struct sample {
    double seconds = 0;
    long max_rss_kb = 0;
    int status = 0;
};

// Runs `work` in a child so that each run's peak memory is its own.
template <typename F>
sample in_child(F work) {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        _exit(work());
    }
    int st = 0;
    rusage ru{};
    wait4(pid, &st, 0, &ru);
    sample s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s.max_rss_kb = ru.ru_maxrss;
    s.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return s;
}

// The baseline: files.bbs read and split into lines, the directory listed once
// with each entry's date.
int baseline(const std::string& files_bbs, const std::string& dir, bool with_dates) {
    int fd = ::open(files_bbs.c_str(), O_RDONLY);
    if (fd < 0) return 1;
    char buf[65536];
    ssize_t n;
    std::size_t lines = 0;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n';
    ::close(fd);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 1;
    std::size_t entries = 0;
    while (dirent* e = ::readdir(d)) {
        if (with_dates) {
            struct stat st{};
            if (::fstatat(dirfd(d), e->d_name, &st, 0) == 0) entries += st.st_mtime > 0;
        } else {
            ++entries;
        }
    }
    ::closedir(d);
    return lines > 0 && entries > 0 ? 0 : 1;
}

sample best_of(int runs, const std::function<sample()>& f) {
    sample best;
    for (int i = 0; i < runs; ++i) {
        sample s = f();
        long rss = std::max(best.max_rss_kb, s.max_rss_kb);
        if (i == 0 || s.seconds < best.seconds) best = s;
        best.max_rss_kb = rss;  // the peak of all runs, the time of the fastest
    }
    return best;
}

void measure(const std::string& root, int count) {
    std::string data = root + "/data", files = root + "/FILES";
    fs::remove_all(root);
    fs::create_directories(data);
    fs::create_directories(files);
    file_area a;
    a.set(file_area::area_number, 1);
    a.set(file_area::name, "Everything");
    a.set(file_area::path, files);
    {
        FILE* f = std::fopen((data + "/filearea.bbs").c_str(), "wb");
        std::fwrite(a.data(), 1, file_area::record_size, f);
        std::fclose(f);
    }
    {
        FILE* list = std::fopen((files + "/FILES.BBS").c_str(), "wb");
        char name[32];
        for (int i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "F%07d.ZIP", i);
            int fd = ::open((files + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
            ::close(fd);
            // Names in lower case half of the time: the look-up must fold case.
            if (i % 2)
                for (char* p = name; *p; ++p) *p = static_cast<char>(std::tolower(*p));
            std::fprintf(list, "%s  Description of file number %d, a line of ordinary length\r\n", name, i);
        }
        std::fclose(list);
    }
    setenv("KORVANE", data.c_str(), 1);
    std::string files_bbs = files + "/FILES.BBS";

    sample names_only = best_of(3, [&] { return in_child([&] { return baseline(files_bbs, files, false); }); });
    sample with_dates = best_of(3, [&] { return in_child([&] { return baseline(files_bbs, files, true); }); });
    sample run = best_of(3, [&] {
        fs::remove(files + "/filelist.bbs");
        return in_child([] {
            char prog[] = "kvlist2", area[] = "1";
            char* argv[] = {prog, area, nullptr};
            return kvlist_main(2, argv);
        });
    });
    std::uintmax_t size = fs::file_size(files + "/filelist.bbs");
    std::printf("%7d files: kvlist2 %.3f s %6ld KB (status %d, %ju entries) | baseline names %.3f s %6ld KB, "
                "names+dates %.3f s %6ld KB | ratio %.2f (names), %.2f (names+dates)\n",
                count, run.seconds, run.max_rss_kb, run.status, size / file_entry::record_size, names_only.seconds,
                names_only.max_rss_kb, with_dates.seconds, with_dates.max_rss_kb, run.seconds / names_only.seconds,
                run.seconds / with_dates.seconds);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const char* base = std::getenv("TMPDIR");
    std::string root = std::string(base && *base ? base : "/tmp") + "/kvlist_bench." + std::to_string(getpid());
    for (int n : {count / 4, count / 2, count}) measure(root, n);
    fs::remove_all(root);
    return 0;
}
