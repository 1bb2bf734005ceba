// Locks against another process (the BBS stand-in): waited for with a
// message, given up after the wait or on request, had once released; record
// ranges apart do not wait for each other. And telling a whole file changed
// by another program from one that was not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bbs_standin.h"
#include "platform/file_lock.h"
#include "platform/file_stamp.h"
#include "test_support.h"

namespace {

// Stands in for the user interface during a wait: it records the name announced, counts the polls
// and the end calls, and can refuse to go on.
struct recording_wait : lock_wait {
    std::vector<std::string> begun;
    int ends = 0;
    int polls = 0;
    int give_up_after = -1;  // polls; -1 never
    void begin(const std::string& name) override { begun.push_back(name); }
    bool keep_waiting() override {
        ++polls;
        // The count is raised first, so 0 refuses at the very first poll, and 2 would allow two
        // polls and refuse the third.
        return give_up_after < 0 || polls <= give_up_after;
    }
    void end() override { ++ends; }
};

struct FileLock : ::testing::Test {
    temp_dir dir;
    std::string path;
    int fd = -1;
    void SetUp() override {
        path = dir.file("userlist.bbs");
        // Four zeroed records of 256 bytes; record n starts at byte n * 256.
        write_file(path, std::string(4 * 256, '\0'));
        fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        // The limit is not tied to a lock or a file, so one set by a test would carry over into
        // the next.
        set_lock_wait_limit_ms(0);
        ::close(fd);
    }
};

TEST_F(FileLock, ALockHeldElsewhereIsWaitedForWithAMessageThenGivenUp) {
    held_lock other(path, 3000);
    // Without this, the lock below might be tried before the other process has its own, and would
    // simply succeed.
    ASSERT_TRUE(other.holding());
    // Well below the 3000 ms the other process holds on, so the limit is what ends the wait.
    set_lock_wait_limit_ms(300);
    recording_wait wait;
    file_lock lock = lock_record(fd, 1, 256, "userlist.bbs", wait);
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(lock.gave_up());
    EXPECT_EQ(lock.error(), EWOULDBLOCK);
    // One announcement for the whole wait, however many polls it takes, and one matching end.
    EXPECT_EQ(wait.begun, std::vector<std::string>{"userlist.bbs"});
    EXPECT_EQ(wait.ends, 1);
    EXPECT_GT(wait.polls, 0);
    EXPECT_EQ(lock_wait_message("userlist.bbs"), "Waiting for userlist.bbs held by another program");
}

TEST_F(FileLock, TheWaiterMayGiveUpAtOnce) {
    held_lock other(path, 3000);
    ASSERT_TRUE(other.holding());
    recording_wait wait;
    wait.give_up_after = 0;  // Esc
    file_lock lock = lock_whole_file(fd, "userlist.bbs", wait);
    EXPECT_FALSE(lock.held());
    EXPECT_TRUE(lock.gave_up());
    EXPECT_EQ(wait.ends, 1);
}

TEST_F(FileLock, ALockIsHadOnceTheOtherProgramLetsGo) {
    // Held only briefly, so the wait ends in success; begin and end are still called once each.
    held_lock other(path, 300);
    ASSERT_TRUE(other.holding());
    recording_wait wait;
    file_lock lock = lock_whole_file(fd, "userlist.bbs", wait);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(wait.begun.size(), 1u);
    EXPECT_EQ(wait.ends, 1);
}

TEST_F(FileLock, OtherRecordsAreNotWaitedFor) {
    held_lock other(path, 3000, 2 * 256, 256);  // record 2
    ASSERT_TRUE(other.holding());
    recording_wait wait;
    // Each lock is a temporary that is gone after its own check, so the three are not held
    // together.
    for (std::size_t rec : {0u, 1u, 3u}) EXPECT_TRUE(lock_record(fd, rec, 256, "userlist.bbs", wait).held()) << rec;
    EXPECT_TRUE(wait.begun.empty());
    EXPECT_TRUE(range_locked_elsewhere(fd, 512, 256));
    // Bytes 0 to 511 are records 0 and 1 and stop just short of the locked range, which starts at
    // 512.
    EXPECT_FALSE(range_locked_elsewhere(fd, 0, 512));
}

TEST_F(FileLock, TheOtherProgramWaitsForOurLockAndSaysSo) {
    recording_wait wait;
    file_lock lock = lock_record(fd, 1, 256, "userlist.bbs", wait);
    ASSERT_TRUE(lock.held());
    // Locking programs wait (here one second) and then leave the record alone...
    run_result r =
        run_program(KV_BBS_STANDIN_EXE, {"set", path, "256", "1", "251", "4", "4242"}, {"KORVANE_LOCK_WAIT=1"});
    // The refusal shows in three places: the exit status, the message, and a file that is still
    // all zeros.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Waiting for " + path + " held by another program"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(path), std::string(4 * 256, '\0'));
    // ...a program that ignores locks does not.
    EXPECT_EQ(bbs_standin({"set", path, "256", "1", "251", "4", "4242", "nolock"}), 0);
    // 4242 is 0x1092, stored low byte first, so byte 256 + 251 = 507 holds 0x92 = 146. The cast
    // matters because a signed char would read that as a negative number.
    EXPECT_EQ(static_cast<unsigned char>(read_file(path)[256 + 251]), 4242 & 0xFF);
    // Needed before the last run, which respects locks and would otherwise be refused again.
    lock.release();
    EXPECT_EQ(bbs_standin({"set", path, "256", "1", "251", "4", "1"}), 0);
}

// change is a plain function pointer, so the lambdas in the table cannot capture anything and
// receive the path and directory as arguments.
struct stamp_case {
    const char* what;
    void (*change)(const std::string& path, const std::string& dir);
    bool changed;
};

// Contents decide, not the act of writing: rewriting the same bytes counts as no change.
TEST(FileStamp, ChangesByAnotherProgramAreTold) {
    const stamp_case cases[] = {
        {"nothing done", [](const std::string&, const std::string&) {}, false},
        {"the same bytes written again in place",
         [](const std::string& p, const std::string&) { write_file(p, read_file(p)); }, false},
        {"one byte changed in place, same size",
         [](const std::string& p, const std::string&) {
             std::string b = read_file(p);
             b[5] ^= 1;
             int fd = ::open(p.c_str(), O_WRONLY);
             // Writes over the old bytes without truncating, so neither the size nor the inode
             // gives the change away.
             ASSERT_EQ(::pwrite(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
             ::close(fd);
         },
         true},
        {"a record appended", [](const std::string& p, const std::string&) { write_file(p, read_file(p) + "x"); },
         true},
        {"replaced by another file with other bytes",
         [](const std::string& p, const std::string& d) {
             // Twelve bytes, just like the original contents, so the size cannot reveal the
             // replacement.
             write_file(d + "/new", "other bytes!");
             ::rename((d + "/new").c_str(), p.c_str());
         },
         true},
        {"removed", [](const std::string& p, const std::string&) { ::unlink(p.c_str()); }, true},
    };
    for (const stamp_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        const std::string path = dir.file("config.bbs");
        write_file(path, "0123456789ab");
        int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // Taken through a descriptor but compared by path later, which is how a renamed or removed
        // file comes to light.
        const file_stamp read = file_stamp_of(fd);
        ::close(fd);
        ASSERT_TRUE(read.known);
        c.change(path, dir.path());
        EXPECT_EQ(file_changed_since(read, path), c.changed);
    }
    EXPECT_FALSE(file_changed_since(file_stamp{}, "/nonexistent/x")) << "nothing read, nothing to lose";
}

// Bytes a program read and stamped itself count as unchanged while the file
// holds them, whatever their length against the hash's 64 KiB pieces, and as
// changed once another program alters one byte.
TEST(FileStamp, ReadBytesStampedAsTheFileIsStamped) {
    // Covers an empty file, less than one piece, one byte either side of a 65536-byte piece, whole
    // pieces, and three pieces with 3392 bytes over.
    for (std::size_t size : {std::size_t{0}, std::size_t{13}, std::size_t{65535}, std::size_t{65536},
                             std::size_t{65537}, std::size_t{131072}, std::size_t{200000}}) {
        SCOPED_TRACE(size);
        temp_dir dir;
        const std::string path = dir.file("userlist.bbs");
        std::string bytes(size, '\0');
        // i * 7 alone repeats every 256 bytes, which would make all full pieces identical. The
        // second term sets them apart: byte 0 is 0, but byte 65536 is 5.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
        write_file(path, bytes);
        int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const file_stamp read = file_stamp_of_contents(fd, bytes);
        const file_stamp whole = file_stamp_of(fd);
        ::close(fd);
        // One hash comes from the bytes in memory and the other from reading the file; they must
        // agree for a program to stamp what it has already read.
        EXPECT_EQ(read.hash, whole.hash);
        EXPECT_FALSE(file_changed_since(read, path));
        // An empty file has no last byte to alter, and size - 1 would wrap around.
        if (size == 0) continue;
        // The last byte lies in the final piece, which for 65537 holds nothing else, so a hash
        // that dropped a short tail would miss it.
        bytes[size - 1] ^= 1;
        write_file(path, bytes);
        EXPECT_TRUE(file_changed_since(read, path));
    }
}

}  // namespace
