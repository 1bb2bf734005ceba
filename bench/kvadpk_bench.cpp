// kvadpk against cp on one large advertisement file.
//   kvadpk_bench [entries]   (default 100000; bodies of 0 to 2000 bytes)
// Packs the file (every entry kept, so each run does the full copy) in a child
// process and copies it with cp, best of three each; prints the times, the
// ratio (goal: within 3x of cp), the ratio to a cp whose copy is flushed to
// disk as the packer's result is, and the packer's peak memory for the full
// file and for a tenth of it. The packed file is written while it is made, its
// bytes copied from the old file in blocks, so memory grows with the number of
// entries only (a few dozen bytes each), not with their bodies.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bbsdata/ad_entry.h"
#include "kvadpk/kvadpk.h"

namespace {

struct run_stats {
    double seconds = 0;
    long max_rss_kb = 0;
};

std::uint64_t make_file(const std::string& path, unsigned entries) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> len(0, 2000);
    std::vector<std::uint8_t> body(2000);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>('a' + i % 26);
    std::int32_t here = 0, prev = -1;
    for (unsigned i = 0; i < entries; ++i) {
        int n = len(rng);
        ad_entry h;
        std::fill(h.bytes(ad_entry::ad_data), h.bytes(ad_entry::ad_data) + 116, static_cast<std::uint8_t>(i));
        h.set(ad_entry::expire_date, static_cast<std::int16_t>(pack_date(2040, 1, 1)));
        h.set(ad_entry::prev_offset, prev);
        std::int32_t next = here + 132 + n;
        h.set(ad_entry::next_offset, i + 1 < entries ? next : -1);
        h.set(ad_entry::body_length, n);
        std::fwrite(h.data(), 1, 132, f);
        std::fwrite(body.data(), 1, static_cast<std::size_t>(n), f);
        prev = here;
        here = next;
    }
    std::fclose(f);
    return static_cast<std::uint64_t>(here);
}

template <typename Child>
run_stats timed_child(Child child) {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        _exit(child());
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    run_stats s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    s.max_rss_kb = ru.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child failed (status %d)\n", status);
        std::exit(1);
    }
    return s;
}

run_stats best_of(int runs, const std::function<run_stats()>& f) {
    run_stats best;
    for (int i = 0; i < runs; ++i) {
        run_stats s = f();
        if (i == 0 || s.seconds < best.seconds) best.seconds = s.seconds;
        if (s.max_rss_kb > best.max_rss_kb) best.max_rss_kb = s.max_rss_kb;
    }
    return best;
}

run_stats pack(const std::string& dir, const char* base) {
    return timed_child([&] {
        setenv("KORVANE", dir.c_str(), 1);
        char prog[] = "kvadpk";
        std::string arg = base;
        char* argv[] = {prog, arg.data(), nullptr};
        return kvadpk_main(2, argv);
    });
}

run_stats copy(const std::string& from, const std::string& to, bool flush) {
    return timed_child([&] {
        if (!flush) {
            execlp("cp", "cp", from.c_str(), to.c_str(), static_cast<char*>(nullptr));
            return 127;
        }
        // The packer flushes its result to disk before it swaps it in; so does this copy.
        std::string cmd = "cp '" + from + "' '" + to + "' && sync '" + to + "'";
        execlp("sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        return 127;
    });
}

}  // namespace

int main(int argc, char** argv) {
    unsigned entries = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 100000;
    char tmpl[] = "/tmp/kvadpk_bench.XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string dir = tmpl;
    std::uint64_t bytes = make_file(dir + "/BIG.ad", entries);
    make_file(dir + "/SMALL.ad", entries / 10 ? entries / 10 : 1);

    // Warm the page cache and settle the file: the first pack finds nothing to drop.
    pack(dir, "BIG");
    run_stats cp = best_of(3, [&] { return copy(dir + "/BIG.ad", dir + "/copy.ad", false); });
    run_stats cp_sync = best_of(3, [&] { return copy(dir + "/BIG.ad", dir + "/copy.ad", true); });
    run_stats pk = best_of(3, [&] { return pack(dir, "BIG"); });
    run_stats small = best_of(3, [&] { return pack(dir, "SMALL"); });

    std::printf("advertisement file: %u entries, %.1f MB\n", entries, static_cast<double>(bytes) / 1e6);
    std::printf("cp:      %.3f s\n", cp.seconds);
    std::printf("cp+sync: %.3f s (the copy flushed to disk)\n", cp_sync.seconds);
    std::printf("kvadpk:  %.3f s, peak memory %ld kB, %.2f bytes per byte of the file (a tenth of the file: %ld kB)\n",
                pk.seconds, pk.max_rss_kb, static_cast<double>(pk.max_rss_kb) * 1024 / static_cast<double>(bytes),
                small.max_rss_kb);
    std::printf("ratio kvadpk / cp: %.2f (goal: at most 3)\n", pk.seconds / cp.seconds);
    std::printf("ratio kvadpk / cp+sync: %.2f\n", pk.seconds / cp_sync.seconds);

    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) return 1;
    return 0;
}
