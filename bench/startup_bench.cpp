// The editor's start-up on a large BBS, against reading the same files with cat.
//   startup_bench [users] [message areas] [file areas]   (default 100000 9999 9999)
// Start-up runs as a fresh process (this program again, as kvconf2 would be),
// timed from its spawn to the moment the main menu takes the screen (the whole
// console phase: colour file, help, the five data files opened and loaded, the
// areas sorted), on the in-memory console, and on until the board checks that
// run once the main menu is up are done and their count is on the screen.
// cat reads the same five files to /dev/null, also timed from its spawn
// (through sh). Medians of five, taken side by side; the ratio is start-up
// with the checks against cat (goal: within 3x). The board planted here has
// a problem in every user and area, far more than the editor keeps.
// Memory: the peak resident set of the start-up process at the main menu and
// with the checks, its growth during start-up at a quarter, half and the whole
// of the data, and per user: the growth over that of the same start-up with no
// users (goal: at most 100 bytes).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/records.h"
#include "bench_files.h"
#include "kvconf/editor_session.h"
#include "kvconf/startup.h"
#include "platform/memory_console.h"
#include "tui/screen.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct sizes {
    unsigned users, msg_areas, file_areas;
};

template <typename T>
void append(std::string& out, const T& r) {
    out.append(reinterpret_cast<const char*>(r.data()), T::record_size);
}

void make_bbs(const std::string& dir, const sizes& n) {
    mkdir(dir.c_str(), 0755);
    bbs_config cfg;
    config_set_defaults(cfg);
    std::string out;
    append(out, cfg);
    write_all(dir + "config.bbs", out);

    out.clear();
    for (unsigned i = 0; i < n.users; ++i) {
        user_rec u;
        char name[41];
        std::snprintf(name, sizeof name, "Caller Number %u Of The Board", i);
        u.set(user_rec::user_name, name);
        u.set(user_rec::city, i % 3 ? "Harbour Town" : "A City With A Longer Name");
        u.set(user_rec::std_priv, static_cast<std::uint8_t>(i % 256));
        append(out, u);
    }
    write_all(dir + "userlist.bbs", out);

    // Areas in descending number order, so the load has to sort them.
    out.clear();
    for (unsigned i = 0; i < n.msg_areas; ++i) {
        msg_area a;
        a.set(msg_area::area_number, static_cast<std::uint16_t>(n.msg_areas - i));
        a.set(msg_area::name, "A message board");
        append(out, a);
    }
    write_all(dir + "msgarea.bbs", out);
    out.clear();
    for (unsigned i = 0; i < n.file_areas; ++i) {
        file_area a;
        a.set(file_area::area_number, static_cast<std::uint16_t>(n.file_areas - i));
        a.set(file_area::name, "A file board");
        a.set(file_area::path, "C:\\FILES\\AREA\\");
        append(out, a);
    }
    write_all(dir + "filearea.bbs", out);
    out.clear();
    for (int i = 0; i < 10; ++i) {
        event_rec e;
        event_init_new(e);
        append(out, e);
    }
    write_all(dir + "events.bbs", out);
}

long rss_kb() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long peak_kb() {
    long kb = 0;
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

// What the start-up process reports through a pipe when the main menu takes
// the screen, and again when the checks are done; the times are the parent's.
struct startup_sample {
    double seconds = 0;      // from the spawn of the process to the main menu
    long rss_growth_kb = 0;  // resident set growth from the process's first line to the main menu
    long menu_peak_kb = 0;   // the peak resident set at the main menu
    long peak_rss_kb = 0;    // the process's peak resident set, checks and exit included
    double with_checks = 0;  // from the spawn until the checks' count was on the screen
};

long rss_at_start = 0;
int report_fd = -1;

void quiet(const char*) {}
bool at_main_menu(std::string&) {
    startup_sample s;
    s.rss_growth_kb = rss_kb() - rss_at_start;
    s.menu_peak_kb = peak_kb();
    ssize_t w = write(report_fd, &s, sizeof s);
    (void)w;
    return true;
}

// A key of no meaning to the editor, read first: the checks ran before it.
constexpr std::uint16_t checks_done_key = 0x1F0;
std::uint16_t checks_done(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
    char done = 1;
    ssize_t w = write(report_fd, &done, 1);
    (void)w;
    return 0;
}

// The start-up process itself: a fresh program, as kvconf2 is when it starts.
int startup_child(const char* dir, int fd) {
    rss_at_start = rss_kb();
    report_fd = fd;
    setenv("KORVANE", dir, 1);
    memory_console mc;
    set_console(&mc);
    hotkey_set(checks_done_key, checks_done);
    mc.push_key(checks_done_key);
    mc.push_key('x');
    mc.push_key('y');
    startup_io io;
    io.write = quiet;
    io.screen_begin = at_main_menu;
    char arg0[] = "kvconf2";
    char* argv[] = {arg0, nullptr};
    return editor_run(1, argv, io);
}

std::string self_exe;

startup_sample measure_startup(const std::string& dir) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    auto t0 = clock_type::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execl(self_exe.c_str(), self_exe.c_str(), "--startup", dir.c_str(), fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    startup_sample s{};
    if (read(fds[0], &s, sizeof s) != static_cast<ssize_t>(sizeof s)) std::fprintf(stderr, "start-up run failed\n");
    s.seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
    char done = 0;
    if (read(fds[0], &done, 1) != 1) std::fprintf(stderr, "the checks did not end\n");
    s.with_checks = std::chrono::duration<double>(clock_type::now() - t0).count();
    close(fds[0]);
    int status;
    rusage use{};
    wait4(pid, &status, 0, &use);
    s.peak_rss_kb = use.ru_maxrss;
    return s;
}

double measure_cat(const std::string& dir) {
    std::string cmd = "cat";
    for (const char* f : {"config.bbs", "events.bbs", "userlist.bbs", "msgarea.bbs", "filearea.bbs"})
        cmd += " '" + dir + f + "'";
    cmd += " > /dev/null";
    auto t0 = clock_type::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cat failed\n");
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--startup") == 0) return startup_child(argv[2], std::atoi(argv[3]));
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return 1;
    self_exe.assign(exe, static_cast<std::size_t>(n));
    sizes full{100000, 9999, 9999};
    if (argc > 1) full.users = static_cast<unsigned>(std::atoi(argv[1]));
    if (argc > 2) full.msg_areas = static_cast<unsigned>(std::atoi(argv[2]));
    if (argc > 3) full.file_areas = static_cast<unsigned>(std::atoi(argv[3]));

    char tmpl[] = "/tmp/kvstartup.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    std::string base = std::string(tmpl) + "/";

    // The last run has the areas and no users: what the users add is the difference.
    const sizes scales[] = {{full.users / 4, full.msg_areas / 4, full.file_areas / 4},
                            {full.users / 2, full.msg_areas / 2, full.file_areas / 2},
                            full,
                            {0, full.msg_areas, full.file_areas}};
    std::printf(
        "start-up (to the main menu, and with the board checks) against cat of the same files, medians of "
        "5 side by side\n");
    std::printf("%9s %7s %8s %8s %8s %10s %7s %7s %9s %9s %11s\n", "users", "msgarea", "filearea", "data MB", "menu ms",
                "+checks ms", "cat ms", "ratio", "menu MB", "peak MB", "RSS grow MB");
    struct figures {
        double menu_ms, checks_ms, cat_ms, ratio, menu_mb, peak_mb, growth_kb;
    } full_fig{};
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double no_users_growth_kb = 0;
    for (const sizes& s : scales) {
        std::string dir = base + std::to_string(s.users) + "/";
        make_bbs(dir, s);
        double data_mb = (2043.0 + 280 + 256.0 * s.users + 119.0 * s.msg_areas + 169.0 * s.file_areas) / 1e6;
        measure_cat(dir);  // the files are in the page cache for both
        std::vector<double> starts, cats, growths, menu_peaks, peaks, checked;
        for (int i = 0; i < 5; ++i) {
            startup_sample r = measure_startup(dir);
            starts.push_back(r.seconds);
            checked.push_back(r.with_checks);
            growths.push_back(static_cast<double>(r.rss_growth_kb));
            menu_peaks.push_back(static_cast<double>(r.menu_peak_kb));
            peaks.push_back(static_cast<double>(r.peak_rss_kb));
            cats.push_back(measure_cat(dir));
        }
        const figures f{median(starts) * 1e3,        median(checked) * 1e3,  median(cats) * 1e3, 0,
                        median(menu_peaks) / 1024.0, median(peaks) / 1024.0, median(growths)};
        const double ratio = f.checks_ms / f.cat_ms;
        std::printf("%9u %7u %8u %8.1f %8.2f %10.2f %7.2f %7.2f %9.1f %9.1f %11.1f\n", s.users, s.msg_areas,
                    s.file_areas, data_mb, f.menu_ms, f.checks_ms, f.cat_ms, ratio, f.menu_mb, f.peak_mb,
                    f.growth_kb / 1024.0);
        if (&s == &scales[3]) {
            no_users_growth_kb = f.growth_kb;
            continue;
        }
        full_fig = f;
        full_fig.ratio = ratio;
    }
    const double full_per_user = full.users ? (full_fig.growth_kb - no_users_growth_kb) * 1024.0 / full.users : 0.0;
    std::printf("\n| case | now | floor | ratio now | goal |\n|---|---|---|---|---|\n");
    std::printf(
        "| kvconf2 start-up with the board checks, %u users, %u + %u areas | %.1f ms (%.1f ms to the main menu), "
        "%.1f MB peak (%.1f MB at the main menu), %.0f B/user | cat of the files %.1f ms | %.2fx | <= 3x (%s), "
        "<= 100 bytes per user (%s) |\n",
        full.users, full.msg_areas, full.file_areas, full_fig.checks_ms, full_fig.menu_ms, full_fig.peak_mb,
        full_fig.menu_mb, full_per_user, full_fig.cat_ms, full_fig.ratio, full_fig.ratio <= 3 ? "met" : "NOT met",
        full_per_user <= 100 ? "met" : "NOT met");
    if (std::system(("rm -rf '" + base + "'").c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", base.c_str());
    return 0;
}
