// kvcfg while the BBS holds or changes the files it writes: a file locked by
// another program is waited for, said on standard error, and then left alone
// with every other file of the call; a file changed between kvcfg's read and
// its write is not overwritten. Users and listing entries are set in place
// under a lock on the one record, over what the BBS wrote meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "bbs_standin.h"
#include "kvcfg_fixture.h"

extern char** environ;

namespace {

constexpr std::size_t area_size = 119, read_priv_at = 44;  // msgarea.bbs: area 7 is record 0, area 8 record 1

run_result kvcfg(const demo_board& b, const std::vector<std::string>& args, const char* wait_seconds = "1") {
    std::vector<std::string> env = b.env();
    env.push_back(std::string("KORVANE_LOCK_WAIT=") + wait_seconds);
    return run_program(KV_KVCFG_EXE, args, env);
}

// Documents of msgarea.bbs and events.bbs, each with one value changed.
struct edited_documents {
    temp_dir out;
    std::string msgarea, events;
    explicit edited_documents(const demo_board& b) {
        EXPECT_EQ(kvcfg(b, {"export", "msgarea.bbs", "events.bbs", "-o", out.path()}).status, 0);
        msgarea = out.file("msgarea.bbs.json");
        events = out.file("events.bbs.json");
        edit(msgarea, "\"Games Corner\"", "\"Game Room\"");
        edit(events, "\"errorlevel\": 10", "\"errorlevel\": 11");
    }
    static void edit(const std::string& path, const std::string& from, const std::string& to) {
        std::string doc = read_file(path);
        ASSERT_NE(doc.find(from), std::string::npos) << from;
        doc.replace(doc.find(from), from.size(), to);
        write_file(path, doc);
    }
};

TEST(KvcfgLock, AFileHeldByAnotherProgramIsWaitedForThenEveryFileLeftAlone) {
    demo_board b;
    edited_documents docs(b);
    const std::string areas = read_file(b.path("msgarea.bbs")), events = read_file(b.path("events.bbs"));
    struct attempt {
        const char* held;
        std::vector<std::string> args;
    };
    const attempt attempts[] = {
        {"events.bbs", {"import", docs.msgarea, docs.events}},  // the first file is free, the second held
        {"msgarea.bbs", {"set", "msgarea[8].read_priv", "20"}},
    };
    for (const attempt& a : attempts) {
        SCOPED_TRACE(a.args[0]);
        held_lock bbs(b.path(a.held), 60000);
        ASSERT_TRUE(bbs.holding());
        run_result r = kvcfg(b, a.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("Waiting for " + std::string(a.held) + " held by another program\n"), std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("kvcfg: " + std::string(a.held) + " is in use by another program; nothing written\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(b.path("msgarea.bbs")), areas);
        EXPECT_EQ(read_file(b.path("events.bbs")), events);
    }
    // The BBS has let go: both go through.
    for (const attempt& a : attempts) {
        run_result r = kvcfg(b, a.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_NE(read_file(b.path("msgarea.bbs")).find("Game Room"), std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(read_file(b.path("msgarea.bbs"))[area_size + read_priv_at]), 20);
    EXPECT_NE(read_file(b.path("events.bbs")), events);
}

// kvcfg started in the background, its standard error in a file, so that a
// test can act while it waits.
class background_kvcfg {
public:
    background_kvcfg(const demo_board& b, const std::vector<std::string>& args, const std::string& err_file)
        : err_file_(err_file) {
        std::vector<std::string> env = b.env();
        env.push_back("KORVANE_LOCK_WAIT=30");
        for (char** e = environ; *e; ++e) env.emplace_back(*e);  // later duplicates lose to the first
        std::vector<std::string> argv = {KV_KVCFG_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        std::vector<char*> a, e;
        for (std::string& s : argv) a.push_back(s.data());
        for (std::string& s : env) e.push_back(s.data());
        a.push_back(nullptr);
        e.push_back(nullptr);
        if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~background_kvcfg() {
        if (pid_ > 0) finish();
    }
    // Until its standard error holds `text` (false after 20 seconds).
    bool wait_for(const std::string& text) const {
        for (int n = 0; n < 2000; ++n) {
            if (file_exists(err_file_) && read_file(err_file_).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    int finish() {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool started() const { return pid_ > 0; }

private:
    std::string err_file_;
    pid_t pid_ = -1;
};

// The BBS writes a record in place between kvcfg's read and its write (while
// kvcfg waits for the lock): kvcfg refuses, and writes no file of the call.
TEST(KvcfgLock, AFileChangedSinceItWasReadIsNotOverwritten) {
    demo_board b;
    edited_documents docs(b);
    const std::string events = read_file(b.path("events.bbs"));
    std::optional<held_lock> bbs;
    bbs.emplace(b.path("msgarea.bbs"), 60000);
    ASSERT_TRUE(bbs->holding());
    background_kvcfg run(b, {"import", docs.events, docs.msgarea}, docs.out.file("stderr"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("Waiting for msgarea.bbs held by another program\n"));
    ASSERT_EQ(bbs_standin({"set", b.path("msgarea.bbs"), std::to_string(area_size), "0", std::to_string(read_priv_at),
                           "1", "33", "nolock"}),
              0);
    const std::string changed = read_file(b.path("msgarea.bbs"));
    bbs.reset();
    EXPECT_EQ(run.finish(), 2);
    const std::string err = read_file(docs.out.file("stderr"));
    EXPECT_NE(err.find("kvcfg: msgarea.bbs was changed by another program since it was read; nothing written\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(read_file(b.path("msgarea.bbs")), changed) << "the BBS's change is kept";
    EXPECT_EQ(read_file(b.path("events.bbs")), events);
}

constexpr std::size_t user_size = 256, city_at = 103, msgs_read_at = 251, entry_size = 384;

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The bytes at which two files of one size differ.
std::vector<std::size_t> bytes_changed(const std::string& a, const std::string& b) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) at.push_back(i);
    return at;
}

struct in_place_case {
    const char* file;  // in the data directory
    std::size_t record_size, index;
    const char* key;
    const char* value;
    std::size_t field_at, field_size;  // where the field is in the record
};

const in_place_case in_place_cases[] = {
    {"userlist.bbs", user_size, 1, "userlist[2].city", "Lantern Cove", city_at, 31},
    {"files/os2util/filelist.bbs", entry_size, 2, "filelist[2][3].description", "Kept in place", 18, 257},
};

TEST(KvcfgLock, SetOfAUserOrListingEntryLocksThatRecordAlone) {
    for (const in_place_case& c : in_place_cases) {
        SCOPED_TRACE(c.key);
        demo_board b;
        const std::string path = b.path(c.file), before = read_file(path);
        const ino_t inode = inode_of(path);
        const long record_at = static_cast<long>(c.index * c.record_size), size = static_cast<long>(c.record_size);
        {
            held_lock bbs(path, 60000, record_at, size);
            ASSERT_TRUE(bbs.holding());
            run_result r = kvcfg(b, {"set", c.key, c.value});
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_NE(r.err.find(" held by another program\n"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("is in use by another program; nothing written\n"), std::string::npos) << r.err;
            EXPECT_EQ(read_file(path), before);
        }
        // The records beside it held (the BBS updating another user, adding an entry): no wait at all.
        held_lock before_it(path, 60000, record_at - size, size), after_it(path, 60000, record_at + size, 0);
        ASSERT_TRUE(before_it.holding() && after_it.holding());
        run_result r = kvcfg(b, {"set", c.key, c.value}, "0");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string after = read_file(path);
        EXPECT_EQ(inode_of(path), inode) << "written in place";
        ASSERT_EQ(after.size(), before.size());
        const std::size_t field = c.index * c.record_size + c.field_at;
        for (std::size_t at : bytes_changed(before, after))
            EXPECT_TRUE(at >= field && at < field + c.field_size) << "byte " << at;
        EXPECT_EQ(after.compare(field, std::strlen(c.value), c.value), 0);
    }
}

// The BBS raises user 1's read counter while kvcfg waits for that user's
// record: kvcfg sets the city on the record as the BBS left it.
TEST(KvcfgLock, SetKeepsACounterTheBbsRaisedWhileItWaited) {
    demo_board b;
    temp_dir out;
    const std::string path = b.path("userlist.bbs");
    const ino_t inode = inode_of(path);
    std::optional<held_lock> bbs;
    bbs.emplace(path, 60000, 0, static_cast<long>(user_size));
    ASSERT_TRUE(bbs->holding());
    background_kvcfg run(b, {"set", "userlist[1].city", "Lantern Cove"}, out.file("stderr"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("Waiting for userlist.bbs held by another program\n"));
    ASSERT_EQ(
        bbs_standin({"set", path, std::to_string(user_size), "0", std::to_string(msgs_read_at), "4", "4242", "nolock"}),
        0);
    bbs.reset();
    EXPECT_EQ(run.finish(), 0) << read_file(out.file("stderr"));
    EXPECT_EQ(kvcfg(b, {"get", "userlist[1].msgs_read"}).out, "4242\n") << "the BBS's counter is kept";
    EXPECT_EQ(kvcfg(b, {"get", "userlist[1].city"}).out, "Lantern Cove\n");
    EXPECT_EQ(inode_of(path), inode);
}

// A BBS tool puts a new userlist.bbs in place by rename while kvcfg waits on
// the old one's record: the change goes into the file the BBS reads now.
TEST(KvcfgLock, SetFollowsAUserlistReplacedWhileItWaited) {
    demo_board b;
    temp_dir out;
    const std::string path = b.path("userlist.bbs");
    const std::size_t size = read_file(path).size();
    held_lock bbs(path, 3000, 0, static_cast<long>(user_size), user_size, "New User");  // renames, then lets go
    ASSERT_TRUE(bbs.holding());
    background_kvcfg run(b, {"set", "userlist[1].city", "Lantern Cove"}, out.file("stderr"));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("Waiting for userlist.bbs held by another program\n"));
    EXPECT_EQ(run.finish(), 0) << read_file(out.file("stderr"));
    const std::string now = read_file(path);
    EXPECT_EQ(now.size(), size + user_size) << "the new file, with its added user";
    EXPECT_EQ(kvcfg(b, {"get", "userlist[1].city"}).out, "Lantern Cove\n");
}

}  // namespace
