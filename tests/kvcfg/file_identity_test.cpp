// userlist.bbs, a listing and its files.bbs stay the same files whoever writes
// them: a BBS node that keeps them open goes on writing its counters into the
// files everyone sees. Run as the BBS's own account and as a sysop in its
// group, through setpriv with numeric ids.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kvcfg_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned BBS_UID = 4100, SYSOP_UID = 4101;  // the BBS's group is BBS_UID's

struct account {
    const char* what;
    std::vector<std::string> setpriv;
};

const account accounts[] = {
    {"the BBS's account",
     {"--reuid=" + std::to_string(BBS_UID), "--regid=" + std::to_string(BBS_UID), "--clear-groups", "--"}},
    {"a sysop in the BBS's group",
     {"--reuid=" + std::to_string(SYSOP_UID), "--regid=" + std::to_string(SYSOP_UID),
      "--groups=" + std::to_string(BBS_UID), "--"}},
};

// The board as the BBS keeps it: its account's files, writable by its group.
void hand_to_the_bbs(const std::string& top) {
    ::chmod(top.c_str(), 0755);
    for (const auto& e : fs::recursive_directory_iterator(top)) {
        if (::lchown(e.path().c_str(), BBS_UID, BBS_UID) != 0) ADD_FAILURE() << "chown " << e.path();
        ::chmod(e.path().c_str(), e.is_directory() ? 0775 : 0664);
    }
    if (::chown(top.c_str(), BBS_UID, BBS_UID) != 0) ADD_FAILURE() << "chown " << top;
}

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void replace_once(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// A file the BBS holds open from before a program runs, writing a counter
// through that descriptor after it: the counter must be in the file by name.
struct held_file {
    std::string path;
    int fd = -1;
    ino_t ino = 0;
    explicit held_file(std::string p) : path(std::move(p)), fd(::open(path.c_str(), O_RDWR)), ino(inode_of(path)) {}
    ~held_file() {
        if (fd >= 0) ::close(fd);
    }
    void expect_still_the_file(const std::string& after, off_t counter_at) const {
        EXPECT_EQ(inode_of(path), ino) << path << " after " << after;
        const std::string mark = "N" + std::to_string(counter_at % 97);
        ASSERT_EQ(::pwrite(fd, mark.data(), mark.size(), counter_at), static_cast<ssize_t>(mark.size()));
        EXPECT_EQ(read_file(path).substr(static_cast<std::size_t>(counter_at), mark.size()), mark)
            << path << ": the counter written after " << after << " went to another file";
    }
};

TEST(FileIdentity, EveryWriteOfEveryProgramKeepsTheFilesTheBbsHoldsOpen) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the programs as other accounts";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv on this host";
    for (const account& who : accounts) {
        SCOPED_TRACE(who.what);
        demo_board b;
        temp_dir docs;
        ASSERT_EQ(run_program(KV_KVCFG_EXE, {"export", "-o", docs.path()}, b.env()).status, 0);
        std::string users = read_file(docs.file("userlist.bbs.json"));
        std::string listing = read_file(docs.file("filelist-2.json"));
        replace_once(users, "\"Harbour Town\"", "\"Harbour City\"");
        replace_once(listing, "Command processor replacement", "Command shell replacement");
        write_file(docs.file("userlist.bbs.json"), users);
        write_file(docs.file("filelist-2.json"), listing);
        hand_to_the_bbs(b.tmp.path());
        ::chmod(docs.path().c_str(), 0755);

        const std::string dir = b.path("files/os2util");
        const held_file user_list(b.path("userlist.bbs")), filelist(dir + "/filelist.bbs"),
            files_bbs(dir + "/files.bbs");
        ASSERT_GE(user_list.fd, 0);
        ASSERT_GE(filelist.fd, 0);
        ASSERT_GE(files_bbs.fd, 0);
        auto run_as = [&](const std::string& exe, std::vector<std::string> args) {
            std::vector<std::string> all = who.setpriv;
            all.push_back(exe);
            all.insert(all.end(), args.begin(), args.end());
            return run_program("/usr/bin/setpriv", all, b.env());
        };

        run_result r = run_as(KV_KVCFG_EXE, {"import", docs.file("userlist.bbs.json"), docs.file("filelist-2.json")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(read_file(b.path("userlist.bbs")).find("Harbour City"), std::string::npos);
        EXPECT_NE(read_file(dir + "/filelist.bbs").find("Command shell replacement"), std::string::npos);
        user_list.expect_still_the_file("kvcfg import", 256 + 200);
        filelist.expect_still_the_file("kvcfg import", 384 + 360);

        r = run_as(KV_KVLIST2_EXE, {"-f", "2"});
        ASSERT_EQ(r.status, 0) << r.err;
        files_bbs.expect_still_the_file("kvlist2 -f", 3);

        const std::size_t entries = read_file(dir + "/filelist.bbs").size() / 384;
        r = run_as(KV_KVLIST2_EXE, {"2"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_GT(read_file(dir + "/filelist.bbs").size() / 384, entries);
        filelist.expect_still_the_file("kvlist2", 360);
        EXPECT_FALSE(file_exists(b.path("kvintent.dat")));
    }
}

}  // namespace
