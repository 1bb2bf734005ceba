/*
 * Checks that DOS-style stored paths such as E:\FILES\ABC.ZIP are found on a case-sensitive host
 * tree, and that wildcard matching, dated lookups and the directory cache behind them agree with
 * the disk. The fixture points the KORVANE_DRIVE_E and KORVANE_DRIVE_F variables into a temporary
 * tree, so a test builds files by host path and then asks for them by stored name. The cache and
 * the installed host I/O object are shared by the whole process, so both are reset around a test.
 * Cache tests count directory reads through a fault_io or set directory times by hand, which tells
 * a remembered answer from a fresh read.
 */
#include "platform/bbs_path.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_io.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

void make_dir(const std::string& p) { fs::create_directories(p); }

// Works on directories too, which the cache tests rely on. The assertion only leaves this helper:
// if utimensat fails the test is marked failed, but the caller runs on.
void set_mtime(const std::string& path, time_t t) {
    timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

// Noon is the default hour so that a small shift cannot move the time into a neighbouring day.
time_t local_time(int y, int mo, int d, int h = 12) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    // A negative value lets mktime work out whether daylight saving applied on that date; a fixed
    // 0 would put summer times an hour off.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

// DOS date layout: years since 1980 from bit 9 up, month in bits 5 to 8, day in bits 0 to 4.
// 2001-03-05 gives 21 << 9 | 3 << 5 | 5 = 10853. Seven bits of year end at 1980 + 127 = 2107.
std::uint16_t packed(int y, int m, int d) { return static_cast<std::uint16_t>(((y - 1980) << 9) | (m << 5) | d); }

// Sorted because directory iteration has no fixed order. The sort goes by byte value, so
// upper-case names come before lower-case ones, and expected lists must be written that way.
// Subdirectories and dot files are included.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> v;
    for (auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// Every test starts from an empty cache and with drives E and F mapped into its own tree.
class bbs_paths : public ::testing::Test {
protected:
    temp_dir tmp;
    // Must stay declared after tmp: members are initialised in declaration order, and this one
    // reads tmp.
    std::string root = tmp.path();
    void SetUp() override {
        dir_cache_flush();
        setenv("KORVANE_DRIVE_E", (root + "/e").c_str(), 1);
        setenv("KORVANE_DRIVE_F", (root + "/f/").c_str(), 1);
        // A mapping inherited from the environment would make the unmapped-drive cases resolve.
        unsetenv("KORVANE_DRIVE_Q");
        make_dir(root + "/e");
        make_dir(root + "/f");
    }
    // Runs even when a fatal assertion ended the test body early. The fault_io objects are locals
    // of the tests, so without this reset the host I/O pointer could outlive its object.
    void TearDown() override {
        set_host_io(nullptr);
        dir_cache_flush();
        unsetenv("KORVANE_DRIVE_E");
        unsetenv("KORVANE_DRIVE_F");
    }
};

// Directory reads so far, to show the cache at work.
long listings(const fault_io& io) {
    std::vector<std::string> calls = io.call_names();
    return std::count(calls.begin(), calls.end(), "list_names");
}

}  // namespace

TEST_F(bbs_paths, resolves_stored_paths) {
    make_dir(root + "/e/FILES/Sub");
    write_file(root + "/e/FILES/ABC.ZIP", "x");
    write_file(root + "/e/FILES/Sub/Note.txt", "x");
    write_file(root + "/f/top.dat", "x");
    // Names that differ only in case: exact spelling, else upper case, else the smallest.
    make_dir(root + "/e/MULTI");
    // For ReadMe.Txt no exact spelling exists, so README.TXT wins over the other two. For ABC
    // there is neither an exact nor an upper-case entry, and Abc beats aBc because 'A' (65) sorts
    // before 'a' (97).
    for (const char* n : {"readme.txt", "README.TXT", "Readme.txt", "aBc", "Abc"})
        write_file(root + "/e/MULTI/" + n, n);

    // A null host means that no path is expected. Climbing above the drive's root stays at the
    // root: in E:\FILES\SUB\..\..\..\files the first two steps up reach the root, the third
    // changes nothing, and files is then looked up from there.
    struct case_t {
        const char* stored;
        resolve_status status;
        const char* host;  // relative to the temp root
    } cases[] = {
        {"E:\\FILES\\ABC.ZIP", resolve_status::ok, "/e/FILES/ABC.ZIP"},
        {"e:/files/abc.zip", resolve_status::ok, "/e/FILES/ABC.ZIP"},
        {"E:FILES/Sub\\NOTE.TXT", resolve_status::ok, "/e/FILES/Sub/Note.txt"},
        {"E:\\FILES\\.\\.\\abc.zip", resolve_status::ok, "/e/FILES/ABC.ZIP"},
        {"E:\\..\\..\\FILES\\ABC.ZIP", resolve_status::ok, "/e/FILES/ABC.ZIP"},
        {"E:\\FILES\\SUB\\..\\..\\..\\files\\ABC.ZIP", resolve_status::ok, "/e/FILES/ABC.ZIP"},
        {"E:\\FILES\\", resolve_status::ok, "/e/FILES"},
        {"E:\\", resolve_status::ok, "/e"},
        {"F:\\TOP.DAT", resolve_status::ok, "/f/top.dat"},
        {"E:\\MULTI\\readme.txt", resolve_status::ok, "/e/MULTI/readme.txt"},
        {"E:\\MULTI\\ReadMe.Txt", resolve_status::ok, "/e/MULTI/README.TXT"},
        {"E:\\MULTI\\ABC", resolve_status::ok, "/e/MULTI/Abc"},
        {"E:\\FILES\\MISSING.ZIP", resolve_status::not_found, nullptr},
        {"E:\\NODIR\\ABC.ZIP", resolve_status::not_found, nullptr},
        {"E:\\FILES\\ABC.ZIP\\X", resolve_status::not_found, nullptr},
        {"Q:\\FILES\\ABC.ZIP", resolve_status::unmapped_drive, nullptr},
        {"q:x", resolve_status::unmapped_drive, nullptr},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.stored);
        resolved_path r = resolve_existing(c.stored);
        EXPECT_EQ(r.status, c.status);
        if (c.host) {
            // Drive F's value ends in a slash, so joining it with a name may give a doubled
            // separator; normalising both sides keeps that from counting as a difference.
            EXPECT_EQ(fs::path(r.host).lexically_normal(), fs::path(root + c.host).lexically_normal());
        }
        // The letter is reported in upper case even for the stored path q:x.
        if (c.status == resolve_status::unmapped_drive) {
            EXPECT_EQ(r.drive, 'Q');
        }
    }
    // Host paths: absolute, with either separator, resolved case-insensitively below the root.
    resolved_path a = resolve_existing(root + "\\e\\files\\abc.zip");
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.host, root + "/e/FILES/ABC.ZIP");
}

TEST_F(bbs_paths, relative_paths_start_at_the_current_directory) {
    make_dir(root + "/e/Data");
    write_file(root + "/e/Data/CONFIG.BBS", "x");
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir((root + "/e").c_str()), 0);
    resolved_path r = resolve_existing("DATA\\config.bbs");
    resolved_path up = resolve_existing("Data\\..\\..\\e\\data\\config.bbs");
    // The current directory belongs to the whole process, so it is put back before the results are
    // checked; a fatal assertion placed earlier would leave later tests running inside this tree.
    ASSERT_EQ(chdir(old), 0);
    ASSERT_TRUE(r.ok());
    // A relative stored path gives a relative host path, with each part spelled as on disk.
    EXPECT_EQ(r.host, "Data/CONFIG.BBS");
    ASSERT_TRUE(up.ok());  // a relative path may climb out of the current directory
    // up.host is relative to root/e, which is no longer the current directory, so it has to be
    // joined to that before the steps up are folded away.
    EXPECT_EQ(fs::weakly_canonical(fs::path(root + "/e") / up.host), fs::path(root + "/e/Data/CONFIG.BBS"));
}

TEST_F(bbs_paths, creating_keeps_the_given_name_or_reuses_a_match) {
    make_dir(root + "/e/LISTS");
    write_file(root + "/e/LISTS/FILES.BBS", "old");
    // Opens the existing FILES.BBS despite the different case, and "wb" empties it; the checks
    // below look for both effects.
    int fd = open_stored("E:\\lists\\files.bbs", "wb");
    ASSERT_GE(fd, 0);
    ::close(fd);
    fd = open_stored("e:\\Lists\\filelist.bbs", "w+b");
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(names_in(root + "/e/LISTS"), (std::vector<std::string>{"FILES.BBS", "filelist.bbs"}));
    EXPECT_EQ(read_file(root + "/e/LISTS/FILES.BBS"), "");

    resolved_path r;
    // Only the last part of a path may be new: opening for writing does not make a missing
    // directory.
    EXPECT_LT(open_stored("E:\\NODIR\\X.BBS", "wb", &r), 0);
    EXPECT_EQ(r.status, resolve_status::not_found);
    // r.status singles out the unmapped drive, while a caller that looks only at errno sees an
    // ordinary missing file.
    EXPECT_LT(open_stored("Q:\\X.BBS", "r+b", &r), 0);
    EXPECT_EQ(r.status, resolve_status::unmapped_drive);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_LT(open_stored("E:\\LISTS", "rb", &r), 0);  // a directory is not a file
    EXPECT_LT(open_stored("E:\\LISTS\\", "wb", &r), 0);
}

// A restore makes the directories a record names: missing ones with the
// spelling given, existing ones found whatever their case; a file in the way
// is never replaced.
TEST_F(bbs_paths, making_directories_keeps_what_is_there) {
    make_dir(root + "/e/files");
    resolved_path r = make_directories("E:\\FILES\\GAMES\\NEW");
    ASSERT_TRUE(r.ok()) << r.err;
    EXPECT_EQ(r.host, root + "/e/files/GAMES/NEW");
    // A case-sensitive host would accept a second directory FILES beside files; this shows that
    // the existing one was reused.
    EXPECT_EQ(names_in(root + "/e"), (std::vector<std::string>{"files"}));
    EXPECT_TRUE(resolve_for_create("E:\\FILES\\GAMES\\NEW\\filelist.bbs").ok());  // the cache knows them

    write_file(root + "/e/MENUS", "a file");
    r = make_directories("E:\\MENUS");
    EXPECT_EQ(r.status, resolve_status::error);
    EXPECT_EQ(r.err, ENOTDIR);
    EXPECT_EQ(read_file(root + "/e/MENUS"), "a file");
    EXPECT_EQ(make_directories("Q:\\MENUS").status, resolve_status::unmapped_drive);
}

TEST_F(bbs_paths, unmapped_drive_notice_names_drive_and_variable) {
    // Given in lower case on purpose: both the drive and the variable name must come out with a
    // capital D.
    std::string n = unmapped_drive_notice('d');
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(n.rfind("Notice: ", 0), 0u);
    EXPECT_NE(n.find("D:"), std::string::npos);
    EXPECT_NE(n.find("KORVANE_DRIVE_D"), std::string::npos);
    EXPECT_EQ(n.back(), '\n');
}

// Case is ignored, and a pattern has to cover the whole name, so A*B*C fails on AXXBYY for want of
// a final C. A closing .* also accepts a name with no dot at all, which is why *.* takes NODOT and
// MAIN.* takes MAIN, yet MAINX still fails. An empty pattern fits only an empty name.
TEST(dos_pattern, matches_like_the_bbs_system) {
    struct case_t {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.MNU", "MAIN.MNU", true},
        {"*.mnu", "Main.Mnu", true},
        {"*.MNU", "MAIN.MNX", false},
        {"*.MNU", "MNU", false},
        {"*.*", "NODOT", true},
        {"*.*", "A.B", true},
        {"*", "ANY.THING", true},
        {"?.ZIP", "A.ZIP", true},
        {"?.ZIP", "AB.ZIP", false},
        {"A*B*C", "AXXBYYC", true},
        {"A*B*C", "AXXBYY", false},
        {"MAIN.*", "MAIN", true},
        {"MAIN.*", "MAINX", false},
        {"FILE?.*", "FILE1", true},
        {"", "", true},
        {"", "A", false},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(dos_pattern_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(bbs_paths, lists_regular_visible_files_by_pattern) {
    // A directory whose name fits *.MNU, to show that the type is checked as well as the name.
    make_dir(root + "/e/MENUS/SUB.MNU");
    for (const char* n : {"b.mnu", "A.MNU", "C.TXT", "NODOT", ".hidden.mnu"}) write_file(root + "/e/MENUS/" + n, "x");
    std::vector<found_file> out;
    ASSERT_TRUE(list_matching("E:\\menus", "*.MNU", out));
    std::vector<std::string> got;
    for (auto& f : out) got.push_back(f.name);
    EXPECT_EQ(got, (std::vector<std::string>{"A.MNU", "b.mnu"}));
    // The vector still holds the two earlier results; expecting exactly four names afterwards
    // shows that a listing replaces its contents rather than adding to them.
    ASSERT_TRUE(list_matching("E:\\MENUS\\", "*.*", out));
    got.clear();
    for (auto& f : out) got.push_back(f.name);
    // The order ignores case: by byte value b.mnu would come last.
    EXPECT_EQ(got, (std::vector<std::string>{"A.MNU", "b.mnu", "C.TXT", "NODOT"}));
    // A file added from outside shows in the next listing.
    write_file(root + "/e/MENUS/D.MNU", "x");
    ASSERT_TRUE(list_matching("E:\\MENUS", "*.MNU", out));
    EXPECT_EQ(out.size(), 3u);
    EXPECT_FALSE(list_matching("E:\\NOPE", "*.*", out));
    EXPECT_FALSE(list_matching("Q:\\", "*.*", out));
}

TEST_F(bbs_paths, find_file_gives_clamped_local_dates) {
    make_dir(root + "/e/FILES/DIR.ZIP");
    // The packed date reaches from 1980-01-01 to 2107-12-31. Times outside go to the nearer end,
    // so 1975 becomes the first day and 2120 the last, while the rows one minute into the range
    // and in its last hour must come through unchanged.
    struct case_t {
        const char* name;
        time_t mtime;
        std::uint16_t date;
    } cases[] = {
        {"NEW.ZIP", local_time(2001, 3, 5), packed(2001, 3, 5)},
        {"EPOCH.ZIP", local_time(1980, 1, 1, 0) + 60, packed(1980, 1, 1)},
        {"LAST.ZIP", local_time(2107, 12, 31, 23), packed(2107, 12, 31)},
        {"OLD.ZIP", local_time(1975, 6, 1), packed(1980, 1, 1)},
        {"FUTURE.ZIP", local_time(2120, 6, 1), packed(2107, 12, 31)},
    };
    for (const case_t& c : cases) {
        write_file(root + "/e/FILES/" + c.name, "12345");
        set_mtime(root + "/e/FILES/" + c.name, c.mtime);
    }
    for (const case_t& c : cases) {
        found_file f;
        // Asked for in lower case, so f.name can equal c.name only if it was taken from the
        // directory entry and not from the request.
        std::string lower = c.name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
        ASSERT_TRUE(find_file("E:\\FILES", lower, f)) << c.name;
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.date, c.date) << c.name;
        EXPECT_EQ(f.size, 5u);
    }
    found_file f;
    write_file(root + "/e/FILES/.HIDDEN", "x");
    EXPECT_FALSE(find_file("E:\\FILES", "DIR.ZIP", f));  // directories are not files
    EXPECT_FALSE(find_file("E:\\FILES", ".HIDDEN", f));  // nor are hidden dot files
    EXPECT_FALSE(find_file("E:\\FILES", "MISSING", f));
    // NEW.ZIP does exist at that place, but the name argument must be a bare file name, not a
    // path.
    EXPECT_FALSE(find_file("E:\\FILES", "..\\FILES\\NEW.ZIP", f));
    EXPECT_FALSE(find_file("Q:\\FILES", "NEW.ZIP", f));
}

TEST_F(bbs_paths, cache_reads_a_directory_once_and_stays_true) {
    make_dir(root + "/e/FILES");
    for (int i = 0; i < 200; ++i) write_file(root + "/e/FILES/F" + std::to_string(i) + ".ZIP", "x");
    // Has to follow the writes, since each new file moves the directory's time forward. A
    // directory changed only moments ago could change again without its time showing it, and one
    // read would then not be enough to rely on.
    set_mtime(root + "/e/FILES", time(nullptr) - 100);  // settled: not changed within the last tick
    fault_io io;
    // With no failure armed, fault_io serves here only to record the calls.
    set_host_io(&io);
    found_file f;
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(find_file("E:\\FILES", "f" + std::to_string(i) + ".zip", f));
    EXPECT_EQ(listings(io), 1);  // FILES once (its exact spelling needs no listing of the root)
    EXPECT_FALSE(find_file("E:\\FILES", "NONE.ZIP", f));
    EXPECT_EQ(listings(io), 1);  // unchanged directory: no second read for a miss

    // The program's own create, rename and delete.
    int fd = open_stored("E:\\FILES\\New.Zip", "wb");
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(find_file("E:\\FILES", "NEW.ZIP", f));
    // The source is matched whatever its case, while the new name is stored exactly as given; the
    // lookup of MOVED.ZIP below therefore reports Moved.zip.
    ASSERT_EQ(rename_stored("E:\\FILES\\NEW.ZIP", "E:\\FILES\\Moved.zip"), 0);
    EXPECT_FALSE(find_file("E:\\FILES", "NEW.ZIP", f));
    EXPECT_TRUE(find_file("E:\\FILES", "MOVED.ZIP", f));
    EXPECT_EQ(f.name, "Moved.zip");
    ASSERT_EQ(unlink_stored("e:\\files\\moved.ZIP"), 0);
    EXPECT_FALSE(find_file("E:\\FILES", "MOVED.ZIP", f));
    // Looks at the disk itself, since the lookup above could be answered from the cache alone.
    EXPECT_FALSE(file_exists(root + "/e/FILES/Moved.zip"));

    // Changes from outside: a new file is seen, a removed one is not found.
    write_file(root + "/e/FILES/OUTSIDE.ZIP", "x");
    EXPECT_TRUE(find_file("E:\\FILES", "outside.zip", f));
    ::unlink((root + "/e/FILES/F7.ZIP").c_str());
    EXPECT_FALSE(find_file("E:\\FILES", "F7.ZIP", f));
    // io is destroyed when the body ends, before TearDown runs, so it is uninstalled here.
    set_host_io(nullptr);
}

// A file that could not be dated is not "not found": errno tells the two apart.
TEST_F(bbs_paths, find_file_tells_a_missing_file_from_one_it_could_not_read) {
    make_dir(root + "/e/FILES");
    write_file(root + "/e/FILES/A.ZIP", "x");
    found_file f;
    // Cleared so that a value left by an earlier call cannot pass for this one's.
    errno = 0;
    EXPECT_FALSE(find_file("E:\\FILES", "B.ZIP", f));
    EXPECT_EQ(errno, ENOENT);
    // Dating the file fails; listing the directory fails for a name not in its exact spelling.
    const std::pair<io_call, const char*> cases[] = {{io_call::fstatat, "A.ZIP"}, {io_call::list_names, "a.zip"}};
    for (auto [c, name] : cases) {
        SCOPED_TRACE(io_call_name(c));
        // A listing remembered from the lookup of B.ZIP could answer for a.zip, and the armed
        // failure would never be reached.
        dir_cache_flush();
        fault_io io;
        io.fail_nth(c, 1, EIO, true);
        set_host_io(&io);
        errno = 0;
        EXPECT_FALSE(find_file("E:\\FILES", name, f));
        EXPECT_EQ(errno, EIO);
        set_host_io(nullptr);
    }
    // The failed listing must not have been remembered as an empty directory.
    EXPECT_TRUE(find_file("E:\\FILES", "a.zip", f));
}

TEST_F(bbs_paths, cache_sees_an_outside_change_in_the_same_tick) {
    make_dir(root + "/e/FILES");
    write_file(root + "/e/FILES/A.ZIP", "x");
    found_file f;
    // Gives the cache its chance to remember FILES before the outside change.
    ASSERT_TRUE(find_file("E:\\FILES", "A.ZIP", f));
    timespec keep[2];
    struct stat st {};
    ASSERT_EQ(::stat((root + "/e/FILES").c_str(), &st), 0);
    keep[0] = st.st_atim;
    keep[1] = st.st_mtim;
    write_file(root + "/e/FILES/B.ZIP", "x");
    // Put the directory's time back, as a coarse clock would leave it.
    ASSERT_EQ(utimensat(AT_FDCWD, (root + "/e/FILES").c_str(), keep, 0), 0);
    // The directory's time is the same as before B.ZIP was added, so equal times alone must not
    // count as proof that a recently changed directory is unchanged.
    EXPECT_TRUE(find_file("E:\\FILES", "B.ZIP", f));
}

TEST_F(bbs_paths, unwritable_directory_is_reported) {
    // Permission bits do not stop root, so the open below would succeed.
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    make_dir(root + "/e/RO");
    write_file(root + "/e/RO/EVENTS.BBS", "old");
    ASSERT_EQ(::chmod((root + "/e/RO").c_str(), 0555), 0);
    // (Replacing the file there is rewriting it in place: file_replace_test.)
    resolved_path r;
    EXPECT_LT(open_stored("E:\\RO\\NEW.BBS", "wb", &r), 0);
    EXPECT_EQ(r.status, resolve_status::error);
    EXPECT_EQ(r.err, EACCES);
    // Entries in RO cannot be deleted without write permission on it, so the temporary tree could
    // not be cleared away.
    ASSERT_EQ(::chmod((root + "/e/RO").c_str(), 0755), 0);
}

TEST_F(bbs_paths, a_changed_drive_mapping_is_followed) {
    make_dir(root + "/one/FILES");
    make_dir(root + "/two/FILES");
    write_file(root + "/one/FILES/A.ZIP", "x");
    write_file(root + "/two/FILES/B.ZIP", "x");
    found_file f;
    setenv("KORVANE_DRIVE_E", (root + "/one").c_str(), 1);
    EXPECT_TRUE(find_file("E:\\FILES", "A.ZIP", f));
    setenv("KORVANE_DRIVE_E", (root + "/two").c_str(), 1);
    // Both trees have a FILES directory, so a cache that went by the stored path alone would still
    // find A.ZIP here.
    EXPECT_FALSE(find_file("E:\\FILES", "A.ZIP", f));
    EXPECT_TRUE(find_file("E:\\FILES", "B.ZIP", f));
}

// The program's own changes are in the cache itself, not found again by a
// re-read: with the directory's time held still, only the cache can know.
TEST_F(bbs_paths, own_changes_need_no_directory_reread) {
    write_file(root + "/f/OLD.DAT", "x");
    time_t settled = time(nullptr) - 100;
    set_mtime(root + "/f", settled);
    found_file f;
    ASSERT_TRUE(find_file("F:\\", "OLD.DAT", f));  // drive F is mapped with a trailing '/'
    int fd = open_stored("F:\\New.Dat", "wb");
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(unlink_stored("F:\\OLD.DAT"), 0);
    // The create and the delete both moved the directory's time; putting back the earlier value
    // takes away the sign that would prompt a new read.
    set_mtime(root + "/f", settled);
    EXPECT_TRUE(find_file("F:\\", "NEW.DAT", f));
    EXPECT_FALSE(find_file("F:\\", "OLD.DAT", f));
}
