// The journal of writes: what it adds to a write, and how quickly it is read.
//
//   journal_bench [entries]        default: 100000
//
// Rows, each against the same work with the journal off (KORVANE_JOURNAL=off):
//   a user stored in place in a 100,000-user userlist.bbs (the record store)
//   msgarea.bbs of 9,999 areas saved whole (the exit save's write: journal entry, then the replacement)
// and `kvcfg log` of a journal holding `entries` entries, to /dev/null.
// kvlist2's run with and without the journal is a row of kvlist_bench.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bbsdata/change_journal.h"
#include "bbsdata/records.h"
#include "bbsdata/shared_file.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/file_replace.h"

namespace fs = std::filesystem;

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Takes its own copy, so sorting leaves the caller's samples in order. The list must not be empty.
// With an even count the upper middle value is returned: 300 samples give sorted index 150, 15
// give index 7.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The ratio is the journalled time over the plain one, so 3 ms against 2 ms prints 1.50x. A zero
// time without the journal prints 0.00x instead of dividing by zero.
void row(const char* what, double with, double without, const char* unit) {
    std::printf("%-52s %10.3f %s | journal off %10.3f %s | %5.2fx\n", what, with, unit, without, unit,
                without > 0 ? with / without : 0.0);
}

// The setting is made in the environment, so programs started later by run_seconds inherit it too.
void journal_on(const std::string& dir, bool on) {
    if (on)
        unsetenv("KORVANE_JOURNAL");
    else
        setenv("KORVANE_JOURNAL", "off", 1);
    journal_configure({"journal_bench", dir});
}

// Milliseconds per store of `stores` users, spread over the file.
double user_stores(const std::string& dir, const std::string& host, bool journalled) {
    journal_on(dir, journalled);
    const int fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
    stderr_lock_wait wait;
    const std::string name = "userlist.bbs";
    const shared_records file{.fd = fd, .host = host, .name = name, .record_size = user_rec::record_size, .wait = wait};
    // Answers a merge conflict at once, so no store waits for a person to choose.
    const conflict_question mine = [](const merge_conflict&) { return merge_choice::mine; };
    constexpr int stores = 300;
    std::vector<double> each;
    for (int i = 0; i < stores; ++i) {
        // The step of 331 gives each store its own record across nearly the whole file: the last,
        // i = 299, lands on 98969, so the modulo never wraps at this count.
        const std::size_t index = static_cast<std::size_t>(i) * 331 % 100000;
        user_rec original, edited, written;
        read_record(fd, index, original);
        edited = original;
        edited.set(user_rec::city, i % 2 ? "Bergen" : "Oslo");
        // The read and the edit are done before the clock starts, so the sample covers
        // store_record alone.
        const auto t0 = clock_type::now();
        store_record(file, userlist_bbs_kind(), index, false, original.data(), edited.data(), written.data(), mine);
        each.push_back(seconds_since(t0) * 1000);
    }
    ::close(fd);
    journal_close();
    return median(each);
}

// Milliseconds per whole save of msgarea.bbs.
double area_saves(const std::string& dir, const std::string& host, bool journalled) {
    journal_on(dir, journalled);
    std::string bytes;
    {
        const int fd = ::open(host.c_str(), O_RDONLY);
        // The buffer gets its full size first, because pread_full writes straight into it.
        bytes.resize(static_cast<std::size_t>(fs::file_size(host)));
        host_io().pread_full(fd, bytes.data(), bytes.size(), 0);
        ::close(fd);
    }
    std::vector<double> each;
    for (int i = 0; i < 15; ++i) {
        std::string next = bytes;
        // Flipping the lowest bit always changes the byte, whatever it held. Round i touches byte
        // 2 of record i, so the file needs at least 15 records.
        next[2 + static_cast<std::size_t>(i) * msg_area::record_size] ^= 1;  // one area's name changed
        const auto t0 = clock_type::now();
        // The entry is built from the old and new contents before the file is replaced, and finish
        // is then told whether the replacement happened. All three steps are inside the timed
        // span.
        journal_write entry = journal_write::whole(host, bytes, next);
        replace_result r = replace_file(host, next);
        entry.finish(r.replaced);
        each.push_back(seconds_since(t0) * 1000);
        // The contents just saved become the old side of the next round's entry.
        bytes = std::move(next);
    }
    journal_close();
    return median(each);
}

// KVCFG overrides the path. Otherwise it is found from this program's own place in the build tree:
// /b/bench/journal_bench leads to /b/kvcfg/kvcfg.
std::string kvcfg_path() {
    if (const char* p = std::getenv("KVCFG")) return p;
    return fs::canonical("/proc/self/exe").parent_path().parent_path() / "kvcfg" / "kvcfg";
}

// The time covers fork, program start, the run and the wait for its end. args[0] must be a path,
// since execv does not search PATH.
double run_seconds(const std::vector<std::string>& args) {
    const auto t0 = clock_type::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv needs a null pointer to end the argument list.
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the parent, which sees 127 as a failure and stops the benchmark.
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), st);
        std::exit(1);
    }
    return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
    const long entries = argc > 1 ? std::atol(argv[1]) : 100000;
    const char* base = std::getenv("TMPDIR");
    const std::string root = std::string(base ? base : "/tmp") + "/journal_bench." + std::to_string(getpid());
    fs::create_directories(root);

    // 100,000 users, 9,999 message areas.
    const std::string users = root + "/userlist.bbs", areas = root + "/msgarea.bbs";
    {
        std::string bytes;
        user_rec u;
        for (int i = 0; i < 100000; ++i) {
            u.set(user_rec::user_name, "Caller " + std::to_string(i));
            // Records are packed without gaps, so user i starts at i * record_size, the layout
            // that the record indexes and the journal offsets below depend on.
            bytes.append(reinterpret_cast<const char*>(u.data()), user_rec::record_size);
        }
        replace_file(users, bytes);
        bytes.clear();
        msg_area a;
        for (int i = 1; i <= 9999; ++i) {
            a.set(msg_area::area_number, static_cast<std::uint16_t>(i));
            a.set(msg_area::name, "Area " + std::to_string(i));
            bytes.append(reinterpret_cast<const char*>(a.data()), msg_area::record_size);
        }
        replace_file(areas, bytes);
    }
    std::printf("%-52s %13s | %24s | ratio\n", "case", "journalled", "");
    const double store_off = user_stores(root, users, false), store_on = user_stores(root, users, true);
    row("a user stored in place (100,000 users), median", store_on, store_off, "ms");
    const double save_off = area_saves(root, areas, false), save_on = area_saves(root, areas, true);
    row("msgarea.bbs of 9,999 areas saved whole, median", save_on, save_off, "ms");

    // A journal of `entries` entries, each a user written in place.
    fs::remove(root + "/kvjournal.db");
    journal_on(root, true);
    const std::string old_rec(user_rec::record_size, 'a');
    std::string new_rec = old_rec;
    for (long i = 0; i < entries; ++i) {
        // Toggles one of the first 40 bytes in turn: entry 0 makes byte 0 differ from old_rec, and
        // entry 40 turns it back.
        new_rec[static_cast<std::size_t>(i % 40)] ^= 1;
        // The offset wraps after 100,000 entries, so entry 100001 names user 1 again. The cast
        // comes before the multiplication to keep the product in 64 bits.
        journal_write::record(users, static_cast<std::uint64_t>(i % 100000) * user_rec::record_size, old_rec, new_rec)
            .finish();
    }
    // The journal is closed here before another process reads it.
    journal_close();
    // The child started by run_seconds inherits this, which points kvcfg at the benchmark's
    // directory.
    setenv("KORVANE", (root + "/").c_str(), 1);
    std::vector<double> logs;
    for (int i = 0; i < 3; ++i) logs.push_back(run_seconds({kvcfg_path(), "log"}));
    std::printf("%-52s %10.3f s  (%ld entries; goal: within 1 s)\n", "kvcfg log of the whole journal, median",
                median(logs), entries);
    fs::remove_all(root);
    return 0;
}
