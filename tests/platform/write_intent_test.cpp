#include "platform/write_intent.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fault_io.h"
#include "test_support.h"

namespace {

class quiet_wait final : public lock_wait {
public:
    void begin(const std::string&) override {}
};

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Records of 384 bytes, each holding its number and a filler letter.
std::string records(int count, char fill, int first = 0) {
    std::string s;
    for (int i = first; i < first + count; ++i) {
        std::string r(384, fill);
        r.replace(0, 8, std::to_string(100000000 + i).substr(1));
        s += r;
    }
    return s;
}

content_piece bytes_piece(std::string_view b) {
    return {.bytes = b, .from_fd = -1, .offset = 0, .length = 0, .produce = nullptr};
}

// The two files of a commit: a listing written in place, a data file replaced.
struct two_files {
    std::string listing, config;
    std::string old_listing, new_listing, old_config, new_config;
    void write_old() const {
        write_file(listing, old_listing);
        write_file(config, old_config);
    }
    commit_result commit(const std::string& dir) const {
        // The listing loses its first record (the rest move up); the data file is new.
        const content_piece listing_rest[] = {bytes_piece(std::string_view(new_listing))};
        const content_piece config_whole[] = {bytes_piece(new_config)};
        const intent_file files[] = {
            {.host_path = listing, .in_place = true, .fd = -1, .keep = 0, .contents = listing_rest, .new_bits = 0},
            {.host_path = config, .in_place = false, .fd = -1, .keep = 0, .contents = config_whole, .new_bits = 0},
        };
        quiet_wait wait;
        return commit_files(dir, files, wait);
    }
    // Both old or both new, whole.
    void expect_old_or_new(const std::string& what) const {
        const std::string l = read_file(listing), c = read_file(config);
        const bool old = l == old_listing && c == old_config, now = l == new_listing && c == new_config;
        EXPECT_TRUE(old || now) << what << ": listing " << l.size() << " bytes, data file " << c.size();
    }
};

two_files make_files(const std::string& dir, int count) {
    two_files f;
    f.listing = dir + "/filelist.bbs";
    f.config = dir + "/config.bbs";
    f.old_listing = records(count, 'a');
    f.new_listing = records(count - 1, 'a', 1);
    f.old_config = std::string(2043, 'o');
    f.new_config = std::string(2043, 'n');
    return f;
}

// What the BBS does meanwhile: a descriptor opened before the write, a
// counter written through it after.
TEST(WriteIntent, AFileWrittenInPlaceIsTheSameFileForADescriptorHeldOpen) {
    temp_dir dir;
    two_files f = make_files(dir.path(), 50);
    f.write_old();
    const ino_t before = inode_of(f.listing);
    const int held = ::open(f.listing.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    const commit_result r = f.commit(dir.path());
    ASSERT_TRUE(r.ok()) << r.error.message();
    EXPECT_EQ(inode_of(f.listing), before);
    f.expect_old_or_new("after the commit");
    EXPECT_EQ(read_file(f.listing), f.new_listing);
    ASSERT_EQ(::pwrite(held, "COUNTER", 7, 384 * 3 + 100), 7);
    EXPECT_EQ(read_file(f.listing).substr(384 * 3 + 100, 7), "COUNTER");
    ::close(held);
    EXPECT_FALSE(file_exists(dir.file(INTENT_FILE_NAME)));
}

// Killed at any moment, then the next program's look at the data directory:
// both files old, or both new, never one of each or a cut record.
TEST(WriteIntent, AKillAtAnyMomentLeavesAllOldOrAllNewOnceTheNextProgramLooked) {
    temp_dir dir;
    const two_files f = make_files(dir.path(), 20000);  // 7.7 MB: a commit takes a while
    auto run_child = [&](long delay_us) {
        f.write_old();
        const pid_t pid = ::fork();
        if (pid == 0) _exit(f.commit(dir.path()).ok() ? 0 : 1);
        if (delay_us >= 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status);
    };
    const auto started = std::chrono::steady_clock::now();
    ASSERT_FALSE(run_child(-1));
    const long whole_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    int killed = 0;
    for (int step = 0; step < 40; ++step) {
        const long delay = whole_us * step / 36;
        killed += run_child(delay);
        quiet_wait wait;
        const file_error e = finish_interrupted_writes(dir.path(), wait);
        EXPECT_FALSE(e) << e.message();
        f.expect_old_or_new("killed after " + std::to_string(delay) + " us");
        EXPECT_FALSE(file_exists(dir.file(INTENT_FILE_NAME)));
        for (const auto& n : std::filesystem::directory_iterator(dir.path()))
            EXPECT_TRUE(n.path().filename() == "filelist.bbs" || n.path().filename() == "config.bbs") << n.path();
    }
    EXPECT_GT(killed, 5);
}

// A small file system, filled to many levels: the commit writes both files
// or says that nothing was written, and then nothing was.
TEST(WriteIntent, AFullDiskWritesEveryFileOrNone) {
    temp_dir dir;
    const std::string mnt = dir.file("small");
    std::filesystem::create_directories(mnt);
    bool all = false;
    int refused = 0;
    for (int kb = 100; kb <= 400 && !all; kb += 8) {
        const std::string size = "size=" + std::to_string(kb) + "k";
        if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, size.c_str()) != 0)
            GTEST_SKIP() << "no small file system to fill (mount tmpfs: " << std::strerror(errno) << ")";
        const two_files f = make_files(mnt, 200);  // 77 KB
        f.write_old();
        if (file_exists(f.listing) && read_file(f.listing) == f.old_listing && read_file(f.config) == f.old_config) {
            const commit_result r = f.commit(mnt);
            f.expect_old_or_new(size);
            if (r.ok()) {
                all = true;
                EXPECT_EQ(read_file(f.config), f.new_config) << size;
            } else {
                ++refused;
                EXPECT_TRUE(r.nothing_written) << size << ": " << r.error.message();
                EXPECT_EQ(read_file(f.listing), f.old_listing) << size;
                EXPECT_EQ(read_file(f.config), f.old_config) << size;
            }
            std::vector<std::string> names;
            for (const auto& n : std::filesystem::directory_iterator(mnt)) names.push_back(n.path().filename());
            EXPECT_EQ(names.size(), 2u) << size;
        }
        ::umount(mnt.c_str());
    }
    EXPECT_TRUE(all);
    EXPECT_GT(refused, 0);
}

// A file system that cannot make a file shorter (ftruncate refused, as on a
// FAT volume through FUSE): bytes added at the end are written; a rewrite
// that would shorten the file is refused before anything changes, in one error.
TEST(WriteIntent, WithoutTruncationAnAppendIsWrittenAndAShorteningRefusedWhole) {
    temp_dir dir;
    const std::string listing = dir.file("filelist.bbs");
    const std::string old = records(3, 'a'), more = records(2, 'b', 3);
    fault_io faults;
    faults.fail_nth(io_call::ftruncate, 1, EPERM, true);
    quiet_wait wait;
    {
        write_file(listing, old);
        const content_piece added[] = {bytes_piece(more)};
        const intent_file f{
            .host_path = listing, .in_place = true, .fd = -1, .keep = 384 * 3, .contents = added, .new_bits = 0};
        set_host_io(&faults);
        const commit_result r = commit_files(dir.path(), {&f, 1}, wait);
        set_host_io(nullptr);
        EXPECT_TRUE(r.ok()) << r.error.message();
        EXPECT_EQ(read_file(listing), old + more);
    }
    {
        write_file(listing, old);
        const std::string shorter = records(2, 'a', 1);
        const content_piece rest[] = {bytes_piece(shorter)};
        const intent_file f{
            .host_path = listing, .in_place = true, .fd = -1, .keep = 0, .contents = rest, .new_bits = 0};
        set_host_io(&faults);
        const commit_result r = commit_files(dir.path(), {&f, 1}, wait);
        set_host_io(nullptr);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.nothing_written);
        EXPECT_EQ(r.error.path, listing);
        EXPECT_EQ(read_file(listing), old);
    }
    EXPECT_FALSE(file_exists(dir.file(INTENT_FILE_NAME)));
}

// A record a running program holds is its own: another program's start-up
// leaves it alone at once instead of waiting for it or undoing it.
TEST(WriteIntent, ARecordARunningProgramHoldsIsLeftToIt) {
    temp_dir dir;
    const std::string record = dir.file(INTENT_FILE_NAME);
    write_file(record, "KVINTNT1S");
    const int d = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(d, LOCK_EX), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        quiet_wait wait;
        _exit(finish_interrupted_writes(dir.path(), wait) ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(file_exists(record));
    ::close(d);
    quiet_wait wait;
    EXPECT_FALSE(finish_interrupted_writes(dir.path(), wait));
    EXPECT_FALSE(file_exists(record));  // once nobody holds it: a staged record, undone
}

}  // namespace
