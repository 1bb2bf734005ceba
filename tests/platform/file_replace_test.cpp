#include "platform/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fault_io.h"
#include "platform/bbs_path.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The test program run again under another account (setpriv) does one
// replacement and reports how it went: "renamed ok", "rewritten <error>", ...
const bool replacing_as_helper = [] {
    const char* path = std::getenv("KV_REPLACE_HELPER_PATH");
    if (!path) return false;
    const char* contents = std::getenv("KV_REPLACE_HELPER_CONTENTS");
    replace_result r = replace_file(path, contents ? contents : "");
    std::printf("%s %s\n", r.way == replace_way::renamed ? "renamed" : "rewritten",
                r.ok() ? "ok" : r.error.message().c_str());
    std::fflush(stdout);
    _exit(r.ok() ? 0 : 1);
}();

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> v;
    for (auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

struct stat stat_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) ADD_FAILURE() << "stat " << path << ": " << std::strerror(errno);
    return st;
}

// A pid no process has now: a child that has exited and been reaped.
pid_t dead_pid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

class file_replace : public ::testing::Test {
protected:
    temp_dir tmp;
    std::string root = tmp.path();
    void SetUp() override { dir_cache_flush(); }
    void TearDown() override {
        set_host_io(nullptr);
        dir_cache_flush();
    }
};

}  // namespace

// Countdown over both paths: fail the 1st, 2nd, ... call until the replacement
// succeeds. After every run the file is whole, old or new, a failure names the
// file and the reason, no temporary file is left, and the file keeps its mode
// (and, rewritten in place, its inode).
TEST_F(file_replace, survives_a_fault_at_every_call_on_both_paths) {
    const std::string target = root + "/CONFIG.BBS";
    const std::string old_bytes(3000, 'o'), new_bytes(70000, 'n');
    struct case_t {
        const char* name;
        bool second_link;  // a hard link makes renaming change the file: rewritten in place
        replace_way way;
    } cases[] = {{"renamed", false, replace_way::renamed}, {"rewritten", true, replace_way::rewritten}};
    for (const case_t& c : cases) {
        for (int err : {ENOSPC, EIO}) {
            bool done = false;
            for (int n = 1; n < 200 && !done; ++n) {
                SCOPED_TRACE(std::string(c.name) + ", failing call " + std::to_string(n));
                fs::remove(root + "/LINK.BBS");
                fs::remove(target);
                write_file(target, old_bytes);
                ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
                if (c.second_link) {
                    ASSERT_EQ(::link(target.c_str(), (root + "/LINK.BBS").c_str()), 0);
                }
                const ino_t inode = stat_of(target).st_ino;
                fault_io io;
                io.fail_nth(io_call::any, n, err);
                set_host_io(&io);
                replace_result r = replace_file(target, new_bytes);
                set_host_io(nullptr);
                std::vector<std::string> expected_names{"CONFIG.BBS"};
                if (c.second_link) expected_names.push_back("LINK.BBS");
                EXPECT_EQ(names_in(root), expected_names);
                const std::string now = read_file(target);
                EXPECT_EQ(stat_of(target).st_mode & 07777, 0640u);
                if (c.second_link) {
                    EXPECT_EQ(stat_of(target).st_ino, inode);
                    EXPECT_EQ(read_file(root + "/LINK.BBS"), now);
                }
                if (!io.fired()) {
                    ASSERT_TRUE(r.ok()) << r.error.message();
                    EXPECT_EQ(r.way, c.way);
                    EXPECT_EQ(now, new_bytes);
                    done = true;
                    continue;
                }
                if (r.ok()) {
                    EXPECT_EQ(now, new_bytes);  // a fault the routine could go round
                    continue;
                }
                EXPECT_EQ(r.error.err, err) << r.error.message();
                EXPECT_NE(r.error.message().find("CONFIG.BBS"), std::string::npos) << r.error.message();
                EXPECT_TRUE(now == old_bytes || now == new_bytes) << "mixed content";
            }
            EXPECT_TRUE(done);
        }
    }
}

// The order that makes a replacement durable: the new file reaches the disk
// before it takes the old one's name, and the directory entry after.
TEST_F(file_replace, flushes_before_and_after_the_rename) {
    fault_io io;
    write_file(root + "/MSGAREA.BBS", "old");
    set_host_io(&io);
    replace_result r = replace_file(root + "/MSGAREA.BBS", "new");
    set_host_io(nullptr);
    ASSERT_TRUE(r.ok()) << r.error.message();
    // The durable steps, by what they act on: the new file or the directory.
    std::vector<std::string> calls;
    for (const logged_call& c : io.log()) {
        std::string name = io_call_name(c.call);
        if (name != "write" && name != "fsync" && name != "close" && name != "rename" && name != "link_unnamed")
            continue;
        if (name != "rename") name += c.path == root ? " dir" : " file";
        if (calls.empty() || calls.back() != name || name != "write file") calls.push_back(name);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"write file", "fsync file", "link_unnamed file", "close file", "rename",
                                               "fsync dir", "close dir"}));
}

// The link stays a link and the file it names gets the contents, on the same
// file system or another one (where renaming the link itself would fail).
TEST_F(file_replace, writes_through_a_symlink) {
    fs::create_directories(root + "/real");
    write_file(root + "/real/USERLIST.BBS", "old");
    fs::create_symlink("real/USERLIST.BBS", root + "/USERLIST.BBS");
    replace_result r = replace_file(root + "/USERLIST.BBS", "new");
    ASSERT_TRUE(r.ok()) << r.error.message();
    EXPECT_TRUE(fs::is_symlink(root + "/USERLIST.BBS"));
    EXPECT_EQ(read_file(root + "/real/USERLIST.BBS"), "new");
    EXPECT_EQ(names_in(root + "/real"), (std::vector<std::string>{"USERLIST.BBS"}));
    // A new file is created as well.
    ASSERT_TRUE(replace_file(root + "/NEW.BBS", "abc").ok());
    EXPECT_EQ(read_file(root + "/NEW.BBS"), "abc");

    struct stat here {
    }, shm{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(root.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system (/dev/shm) to link across";
    char tmpl[] = "/dev/shm/kvtest.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string other = tmpl;
    write_file(other + "/FILEAREA.BBS", "old area records");
    fs::create_symlink(other + "/FILEAREA.BBS", root + "/FILEAREA.BBS");
    r = replace_file(root + "/FILEAREA.BBS", "new area records");
    EXPECT_TRUE(r.ok()) << r.error.message();
    EXPECT_TRUE(fs::is_symlink(root + "/FILEAREA.BBS"));
    EXPECT_EQ(read_file(other + "/FILEAREA.BBS"), "new area records");
    EXPECT_EQ(names_in(other), (std::vector<std::string>{"FILEAREA.BBS"}));
    fs::remove_all(other);
}

// Both names of a hard-linked file see the new contents: it is rewritten in place.
TEST_F(file_replace, a_hard_linked_file_is_rewritten_in_place) {
    write_file(root + "/EVENTS.BBS", "old events, longer than the new ones");
    ASSERT_EQ(::link((root + "/EVENTS.BBS").c_str(), (root + "/BACKUP.BBS").c_str()), 0);
    const ino_t inode = stat_of(root + "/EVENTS.BBS").st_ino;
    replace_result r = replace_file(root + "/EVENTS.BBS", "new events");
    ASSERT_TRUE(r.ok()) << r.error.message();
    EXPECT_EQ(r.way, replace_way::rewritten);
    EXPECT_EQ(read_file(root + "/EVENTS.BBS"), "new events");
    EXPECT_EQ(read_file(root + "/BACKUP.BBS"), "new events");
    EXPECT_EQ(stat_of(root + "/EVENTS.BBS").st_ino, inode);
    EXPECT_EQ(stat_of(root + "/EVENTS.BBS").st_nlink, 2u);
}

TEST_F(file_replace, refuses_what_is_not_a_regular_file) {
    ASSERT_EQ(::mkfifo((root + "/FILES.BBS").c_str(), 0644), 0);
    replace_result r = replace_file(root + "/FILES.BBS", "x");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.message().find("not a regular file"), std::string::npos) << r.error.message();
    struct stat st {};
    ASSERT_EQ(::lstat((root + "/FILES.BBS").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Temporary files of a save that was killed: removed by the next save of that
// file; those of a process still running, or of another file, stay.
TEST_F(file_replace, removes_leftovers_of_processes_that_are_gone) {
    write_file(root + "/CONFIG.BBS", "old");
    const std::string gone = ".CONFIG.BBS.kvnew-" + std::to_string(dead_pid()) + "-3";
    const std::string running = ".CONFIG.BBS.kvnew-" + std::to_string(getppid()) + "-0";
    const std::string other = ".MSGAREA.BBS.kvnew-" + std::to_string(dead_pid()) + "-1";
    const std::string lookalike = ".CONFIG.BBS.kvnew-12x-1";
    for (const std::string& n : {gone, running, other, lookalike}) write_file(root + "/" + n, "part");
    ASSERT_TRUE(replace_file(root + "/CONFIG.BBS", "new").ok());
    std::vector<std::string> want{running, lookalike, other, "CONFIG.BBS"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_in(root), want);
}

// A real kill at any moment of a save leaves the old file or the new one whole;
// the next save removes the killed one's temporary file.
TEST_F(file_replace, a_kill_at_any_moment_leaves_the_old_or_the_new_file) {
    const std::string target = root + "/FILEAREA.BBS";
    const std::string a(400000, 'a'), b(300000, 'b');
    write_file(target, a);
    for (int round = 0; round < 12; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0;; ++i) replace_file(target, i % 2 ? a : b);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(3000 + round * 1700));
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const std::string now = read_file(target);
        ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
    ASSERT_TRUE(replace_file(target, a).ok());
    EXPECT_EQ(names_in(root), (std::vector<std::string>{"FILEAREA.BBS"}));
}

// A save killed while it writes leaves no file beside the target: the new
// file gets a name only once it is whole.
TEST_F(file_replace, a_save_killed_while_writing_leaves_nothing_beside_the_target) {
    const std::string target = root + "/USERLIST.BBS";
    write_file(target, "old users");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const content_producer dies = [](content_sink& sink) {
            sink.put(std::string(3 << 20, 'u'));  // past the first block: some of it is on its way to the disk
            ::raise(SIGKILL);
            return true;
        };
        const content_piece pieces[] = {{.bytes = {}, .from_fd = -1, .offset = 0, .length = 0, .produce = &dies}};
        replace_file(target, pieces);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(read_file(target), "old users");
    EXPECT_EQ(names_in(root), (std::vector<std::string>{"USERLIST.BBS"}));
}

// ---------------------------------------------------------------------------
// Another account: the sysop (uid 1001, group 1000) edits the files of the BBS
// (uid 1000, group 1000). The test program runs itself under setpriv.

namespace {

struct as_account {
    std::vector<std::string> ids;  // setpriv's options
};

std::string self_exe() {
    std::string p;
    host_io().readlink("/proc/self/exe", p);
    return p;
}

// This test program where the other accounts may run it.
const program_for_account& self_for_accounts() {
    static const program_for_account copy(self_exe());
    return copy;
}

// Why the host cannot run a test as another account, or "" when it can.
std::string cannot_switch_accounts() {
    if (geteuid() != 0) return "not root: cannot create files for another account";
    if (::access("/usr/bin/setpriv", X_OK) != 0) return "setpriv is not available";
    return self_for_accounts().why_not();
}

run_result replace_as(const as_account& who, const std::string& path, const std::string& contents) {
    std::vector<std::string> args = who.ids;
    args.push_back("--");
    args.push_back(self_for_accounts().path());
    return run_program("/usr/bin/setpriv", args,
                       {"KV_REPLACE_HELPER_PATH=" + path, "KV_REPLACE_HELPER_CONTENTS=" + contents});
}

void own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

const as_account sysop{{"--reuid=1001", "--regid=1000", "--clear-groups"}};
const as_account sysop_in_2000{{"--reuid=1001", "--regid=1000", "--groups=2000"}};
// The sysop's own primary group, and the BBS's group besides.
const as_account sysop_in_bbs_group{{"--reuid=1001", "--regid=1001", "--groups=1000"}};

}  // namespace

TEST_F(file_replace, another_account_keeps_owner_group_and_mode) {
    if (std::string why = cannot_switch_accounts(); !why.empty()) GTEST_SKIP() << why;
    own(root, 0, 0, 0755);
    const std::string data = root + "/data";
    fs::create_directories(data);
    struct case_t {
        const char* name;
        const as_account* who;
        uid_t dir_uid;
        gid_t dir_gid;
        mode_t dir_mode;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        const char* way;  // what the helper reports
    } cases[] = {
        // The BBS's file in the BBS's group-writable directory: renaming would make it the sysop's.
        {"bbs's file", &sysop, 1000, 1000, 0775, 1000, 1000, 0664, "rewritten ok"},
        // The sysop's own file in the BBS's group: a rename keeps both.
        {"sysop's file", &sysop, 1000, 1000, 0775, 1001, 1000, 0664, "renamed ok"},
        // A group the sysop is in besides the primary one: the new file is given it.
        {"other group", &sysop_in_2000, 1000, 2000, 0775, 1001, 2000, 0660, "renamed ok"},
        // A sysop whose own group is not the BBS's: a new file would be in the sysop's group.
        {"bbs's file, sysop's own group", &sysop_in_bbs_group, 1000, 1000, 0770, 1000, 1000, 0660, "rewritten ok"},
        {"sysop's file in the bbs's group", &sysop_in_bbs_group, 1000, 1000, 0770, 1001, 1000, 0660, "renamed ok"},
        // A directory the sysop may not write into, holding files the sysop may write.
        {"read-only directory", &sysop, 1000, 1000, 0555, 1000, 1000, 0666, "rewritten ok"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = data + "/CONFIG.BBS";
        own(data, 0, 0, 0755);
        fs::remove(path);
        write_file(path, "old configuration");
        own(path, c.uid, c.gid, c.mode);
        own(data, c.dir_uid, c.dir_gid, c.dir_mode);
        const ino_t inode = stat_of(path).st_ino;
        run_result r = replace_as(*c.who, path, "new configuration");
        EXPECT_EQ(r.out, std::string(c.way) + "\n") << r.err;
        EXPECT_EQ(read_file(path), "new configuration");
        struct stat st = stat_of(path);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        if (std::string(c.way).rfind("rewritten", 0) == 0) {
            EXPECT_EQ(st.st_ino, inode);
        }
        EXPECT_EQ(names_in(data), (std::vector<std::string>{"CONFIG.BBS"}));
    }
    // A new file cannot be made in the read-only directory: said so, nothing left.
    own(data, 1000, 1000, 0555);
    run_result r = replace_as(sysop, data + "/NEW.BBS", "x");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("NEW.BBS: create failed: " + std::string(std::strerror(EACCES))), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(names_in(data), (std::vector<std::string>{"CONFIG.BBS"}));
    own(data, 0, 0, 0755);
}

namespace {

// Bytes made in several puts, more than one block in all.
struct counting_producer {
    std::size_t puts = 0, each = 300000;
    bool fail_after = false;  // false from the producer after its bytes
    std::string made() const { return std::string(puts * each, 'p'); }
    content_producer producer() {
        return [this](content_sink& sink) {
            const std::string block(each, 'p');
            for (std::size_t i = 0; i < puts; ++i)
                if (!sink.put(block)) return false;
            if (fail_after) errno = EBADMSG;
            return !fail_after;
        };
    }
};

}  // namespace

// Contents in pieces: the file's own first bytes, bytes in memory, a
// producer's bytes and a range of the file's old end. Whichever call fails,
// the file is old or new on both paths; in place the first bytes are kept
// where they are.
TEST_F(file_replace, pieces_with_a_producer_survive_a_fault_at_every_call) {
    const std::string target = root + "/FILELIST.BBS";
    const std::string head(5000, 'o'), tail = "TAIL";
    counting_producer made{.puts = 5};
    const content_producer produce = made.producer();
    const std::string new_bytes = head + "mid" + made.made() + tail;
    for (bool linked : {false, true}) {
        bool done = false;
        for (int n = 1; n < 300 && !done; ++n) {
            SCOPED_TRACE(std::string(linked ? "in place" : "renamed") + ", failing call " + std::to_string(n));
            fs::remove(root + "/LINK.BBS");
            write_file(target, head + tail);
            if (linked) {
                ASSERT_EQ(::link(target.c_str(), (root + "/LINK.BBS").c_str()), 0);
            }
            io_fd old(::open(target.c_str(), O_RDONLY));
            const content_piece pieces[] = {
                {.bytes = {}, .from_fd = old.get(), .offset = 0, .length = head.size(), .produce = nullptr},
                {.bytes = "mid", .from_fd = -1, .offset = 0, .length = 0, .produce = nullptr},
                {.bytes = {}, .from_fd = -1, .offset = 0, .length = 0, .produce = &produce},
                {.bytes = {}, .from_fd = old.get(), .offset = 5000, .length = tail.size(), .produce = nullptr},
            };
            fault_io io;
            io.fail_nth(io_call::any, n, ENOSPC);
            set_host_io(&io);
            replace_result r = replace_file(target, pieces);
            set_host_io(nullptr);
            const std::string now = read_file(target);
            if (linked) {
                EXPECT_EQ(read_file(root + "/LINK.BBS"), now);
            }
            EXPECT_EQ(r.replaced, now == new_bytes);
            if (r.ok()) {
                EXPECT_EQ(now, new_bytes);
            } else {
                EXPECT_EQ(r.error.err, ENOSPC) << r.error.message();
                EXPECT_TRUE(now == head + tail || now == new_bytes) << now.size() << " bytes";
            }
            done = !io.fired();
            if (done) {
                EXPECT_EQ(r.way, linked ? replace_way::rewritten : replace_way::renamed);
                EXPECT_TRUE(r.ok()) << r.error.message();
            }
        }
        EXPECT_TRUE(done);
    }
}

// A producer that gives up leaves the file as it was, on both paths, with
// its errno; leftovers are looked for among the names the caller read.
TEST_F(file_replace, a_producer_that_fails_leaves_the_old_file) {
    const std::string target = root + "/FILES.BBS";
    counting_producer made{.puts = 4, .fail_after = true};
    const content_producer produce = made.producer();
    const std::string gone = ".FILES.BBS.kvnew-" + std::to_string(dead_pid()) + "-1";
    const std::string unlisted = ".FILES.BBS.kvnew-" + std::to_string(dead_pid()) + "-2";
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "in place" : "renamed");
        fs::remove(root + "/LINK.BBS");
        write_file(target, "old lines\r\n");
        if (linked) {
            ASSERT_EQ(::link(target.c_str(), (root + "/LINK.BBS").c_str()), 0);
        }
        write_file(root + "/" + gone, "part");
        write_file(root + "/" + unlisted, "part");
        const content_piece pieces[] = {{.bytes = {}, .from_fd = -1, .offset = 0, .length = 0, .produce = &produce}};
        const std::vector<std::string> listed = {gone, "FILES.BBS"};
        replace_options o;
        o.listed_dir = &root;
        o.listed_names = listed;
        replace_result r = replace_file(target, pieces, o);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.replaced);
        EXPECT_EQ(r.error.err, EBADMSG);
        EXPECT_EQ(read_file(target), "old lines\r\n");
        EXPECT_FALSE(file_exists(root + "/" + gone));
        EXPECT_TRUE(file_exists(root + "/" + unlisted));  // the directory was not read again
        fs::remove(root + "/" + unlisted);
    }
}
