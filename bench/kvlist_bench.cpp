// kvlist2 on one large file area against the least work each job needs, one
// row per case, at 100,000 and 1,000,000 files (or the sizes given):
//
//   kvlist_bench [files...]        default: 100000 1000000
//
// Each time is the median of five runs (KV_BENCH_RUNS to change), each run a
// child process started from the built kvlist2 (beside this program's build
// directory, or $KVLIST2); memory is the largest peak (ru_maxrss) of the runs.
// Floors, run the same way:
//   listing      find DIR -printf '%T@ %s %f\n'  +  cat files.bbs
//   -d           ls -f DIR  +  cat files.bbs
//   -f           cat filelist.bbs > out; sync out   (and plain cat, and cat > out)
//   journalled   the same run with KORVANE_JOURNAL=off
// None of the first two writes anything, while kvlist2 replaces its listing
// as one whole that is on the disk before it takes the old one's place. So
// each listing row is shown a second time against its floor plus
// "cat LISTING > out; sync out" of the very listing the run wrote: the least
// that writing the result durably costs on this disk.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

namespace fs = std::filesystem;

namespace {

struct sample {
    double seconds = 0;
    long max_rss_kb = 0;
};

// Runs a program with its standard output sent to `out` (or thrown away).
sample run_exec(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(o, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int st = 0;
    rusage ru{};
    wait4(pid, &st, 0, &ru);
    sample s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s.max_rss_kb = ru.ru_maxrss;
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), st);
        std::exit(1);
    }
    return s;
}

int runs() {
    const char* r = std::getenv("KV_BENCH_RUNS");
    int n = r ? std::atoi(r) : 5;
    return n > 0 ? n : 5;
}

// The median time of several runs (each after `prepare`), the largest peak memory.
sample median(const std::function<void()>& prepare, const std::function<sample()>& run) {
    std::vector<double> times;
    long rss = 0;
    for (int i = 0; i < runs(); ++i) {
        if (prepare) prepare();
        sample s = run();
        times.push_back(s.seconds);
        rss = std::max(rss, s.max_rss_kb);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], rss};
}

sample both(sample a, sample b) { return {a.seconds + b.seconds, std::max(a.max_rss_kb, b.max_rss_kb)}; }

void row(const char* what, int files, const sample& run, const sample& floor, const char* floor_name) {
    double run_mb = static_cast<double>(run.max_rss_kb) / 1024, floor_mb = static_cast<double>(floor.max_rss_kb) / 1024;
    std::printf("%-44s %8d  %7.3f s %7.1f MB | %-28s %7.3f s %7.1f MB | %5.2fx time %5.2fx memory\n", what, files,
                run.seconds, run_mb, floor_name, floor.seconds, floor_mb, run.seconds / floor.seconds,
                run_mb / floor_mb);
    std::fflush(stdout);
}

std::string kvlist2_path() {
    if (const char* p = std::getenv("KVLIST2")) return p;
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "kvlist" / "kvlist2";
}

std::string listing_of(const file_area& a, int count) {
    std::string s;
    s.reserve(static_cast<std::size_t>(count) * file_entry::record_size);
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "F%07d.ZIP", i);
        file_entry e = new_file_entry(a);
        e.set(file_entry::file_name, name);
        e.set(file_entry::description, "Description of a file, a line of ordinary length");
        e.set(file_entry::upload_date, pack_date(2001, 3, 5));
        s.append(reinterpret_cast<const char*>(e.data()), file_entry::record_size);
    }
    return s;
}

void put(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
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
    put(data + "/filearea.bbs", std::string(reinterpret_cast<const char*>(a.data()), file_area::record_size));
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
    const std::string exe = kvlist2_path(), files_bbs = files + "/FILES.BBS", filelist = files + "/filelist.bbs";
    const std::string small = root + "/small.bbs", full = root + "/full.bbs";
    put(small, listing_of(a, count / 100));
    put(full, listing_of(a, count));
    auto copy_in = [&](const std::string& from) {
        return [&, from] { fs::copy_file(from, filelist, fs::copy_options::overwrite_existing); };
    };
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), exe);
        return [args] { return run_exec(args); };
    };

    sample find_cat = both(median(nullptr,
                                  [&] {
                                      return run_exec({"find", files, "-printf", "%T@ %s %f\\n"});
                                  }),
                           median(nullptr, [&] {
                               return run_exec({"cat", files_bbs});
                           }));
    sample ls_cat = both(median(nullptr,
                                [&] {
                                    return run_exec({"ls", "-f", files});
                                }),
                         median(nullptr, [&] {
                             return run_exec({"cat", files_bbs});
                         }));

    std::string out = root + "/out";
    // The listing a run just wrote, copied and made durable.
    auto to_disk = [&](const std::string& listing) {
        return median(nullptr, [&] {
            sample copied = run_exec({"cat", listing}, out);
            return both(copied, run_exec({"sync", out}));
        });
    };
    auto listing_rows = [&](const char* what, const sample& ran, const sample& floor, const char* floor_name,
                            const char* with_disk_name) {
        row(what, count, ran, floor, floor_name);
        row("  the same", count, ran, both(floor, to_disk(filelist)), with_disk_name);
    };
    listing_rows("kvlist2 N, filelist.bbs there (1% entries)", median(copy_in(small), run({"1"})), find_cat,
                 "find -printf + cat", "find + cat + listing to disk");
    listing_rows("kvlist2 N, no filelist.bbs yet", median([&] { fs::remove(filelist); }, run({"1"})), find_cat,
                 "find -printf + cat", "find + cat + listing to disk");
    listing_rows("kvlist2 N, filelist.bbs holding N entries", median(copy_in(full), run({"1"})), find_cat,
                 "find -printf + cat", "find + cat + listing to disk");
    listing_rows("kvlist2 -d N", median(copy_in(small), run({"-d", "1"})), ls_cat, "ls -f + cat",
                 "ls -f + cat + listing to disk");
    // The journal of writes (on above, as by default) against the same run without it.
    {
        const sample journalled = median([&] { fs::remove(filelist); }, run({"1"}));
        setenv("KORVANE_JOURNAL", "off", 1);
        const sample unjournalled = median([&] { fs::remove(filelist); }, run({"1"}));
        unsetenv("KORVANE_JOURNAL");
        row("kvlist2 N, no filelist.bbs yet, journalled", count, journalled, unjournalled, "the same, journal off");
    }

    // -f: filelist.bbs of N entries to a new files.bbs.
    fs::copy_file(full, filelist, fs::copy_options::overwrite_existing);
    fs::rename(files_bbs, root + "/FILES.BBS.source");
    sample cat_sync = median(nullptr, [&] {
        sample copied = run_exec({"cat", filelist}, out);
        return both(copied, run_exec({"sync", out}));
    });
    sample cat = median(nullptr, [&] { return run_exec({"cat", filelist}); });
    sample cat_to_file = median(nullptr, [&] { return run_exec({"cat", filelist}, out); });
    sample back = median([&] { fs::remove(files_bbs); }, run({"-f", "1"}));
    row("kvlist2 -f N", count, back, cat_sync, "cat > out; sync out");
    row("kvlist2 -f N", count, back, cat, "cat");
    row("kvlist2 -f N", count, back, cat_to_file, "cat > out");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {100000, 1000000};
    const char* base = std::getenv("TMPDIR");
    std::string root = std::string(base && *base ? base : "/tmp") + "/kvlist_bench." + std::to_string(getpid());
    std::printf("%-44s %8s  %17s | %-28s %17s | ratio\n", "case", "files", "kvlist2", "floor", "");
    for (int n : counts) measure(root, n);
    fs::remove_all(root);
    return 0;
}
