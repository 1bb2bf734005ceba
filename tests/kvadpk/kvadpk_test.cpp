// kvadpk run end to end in temporary data directories.
#include "kvadpk/kvadpk.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/ad_entry.h"
#include "bbsdata/packed_date.h"
#include "fault_io.h"
#include "test_support.h"

namespace {

// The year is kept below 2044, where the packed value would reach bit 15. Such a value counts as
// expired, so a later date would have these entries dropped.
const packed_date FAR_FUTURE = pack_date(2040, 1, 1);

// Gives the packed local date a number of days from now, so that the tests follow the calendar
// instead of fixed dates. The additions turn the tm fields, years since 1900 and months from 0,
// into what pack_date takes.
packed_date day_from_today(int days) {
    std::time_t t = std::time(nullptr) + days * 86400L;
    std::tm tm{};
    localtime_r(&t, &tm);
    return pack_date(static_cast<unsigned>(tm.tm_year + 1900), static_cast<unsigned>(tm.tm_mon + 1),
                     static_cast<unsigned>(tm.tm_mday));
}

// One advertisement as the tests see it: what the packer must copy unchanged.
struct ad {
    std::uint16_t expire = FAR_FUTURE;
    std::uint8_t flags = 0;
    std::string body;
    char tag = 'a';  // fills ad_data and the opaque byte, so entries tell apart
};

// Builds one 132-byte header. Links and body length are passed in separately from the ad's own
// body, so a test can write a header that contradicts what follows it. The tag fills the 116 data
// bytes and the reserved byte, which lets a reader tell whose header it has and whether those
// bytes were copied unchanged.
std::string header_bytes(const ad& a, std::int32_t prev, std::int32_t next, std::int32_t body_length) {
    ad_entry h;
    std::fill(h.bytes(ad_entry::ad_data), h.bytes(ad_entry::ad_data) + 116, static_cast<std::uint8_t>(a.tag));
    h.bytes(ad_entry::ad_reserved)[0] = static_cast<std::uint8_t>(a.tag);
    // The field is a signed 16-bit number while packed dates are unsigned; the cast keeps the bits
    // as they are.
    h.set(ad_entry::expire_date, static_cast<std::int16_t>(a.expire));
    h.set(ad_entry::ad_flags, a.flags);
    h.set(ad_entry::prev_offset, prev);
    h.set(ad_entry::next_offset, next);
    h.set(ad_entry::body_length, body_length);
    return std::string(reinterpret_cast<const char*>(h.data()), 132);
}

// A well-formed file: the entries back to back, linked in order.
std::string chain(const std::vector<ad>& ads) {
    std::string out;
    std::int32_t prev = -1;
    for (std::size_t i = 0; i < ads.size(); ++i) {
        std::int32_t here = static_cast<std::int32_t>(out.size());
        // The next link is worked out before the entry is appended: its own offset plus 132 plus
        // its body. Bodies of 4 and 8 bytes put the entries at 0 and 136, with links -1 and 136 in
        // the first and 0 and -1 in the second.
        std::int32_t next = i + 1 < ads.size() ? here + 132 + static_cast<std::int32_t>(ads[i].body.size()) : -1;
        out += header_bytes(ads[i], prev, next, static_cast<std::int32_t>(ads[i].body.size()));
        out += ads[i].body;
        prev = here;
    }
    return out;
}

// Reads a packed file, checking every invariant the packer promises.
std::vector<ad> read_packed(const std::string& bytes) {
    std::vector<ad> ads;
    std::size_t off = 0;
    std::int32_t prev = -1;
    // The walk goes by position, each entry starting where the last one ended, and does not follow
    // the links. The links are then compared with those positions, so a gap between entries or a
    // link to the wrong place fails the test.
    while (off < bytes.size()) {
        // ADD_FAILURE with a break is used because the fatal ASSERT macros need a function
        // returning void. The walk has to stop here, since nothing behind a broken header can be
        // located.
        if (off + 132 > bytes.size()) {
            ADD_FAILURE() << "header cut short at " << off;
            break;
        }
        ad_entry h;
        std::copy(bytes.begin() + static_cast<long>(off), bytes.begin() + static_cast<long>(off) + 132,
                  reinterpret_cast<char*>(h.data()));
        std::int32_t len = h.get(ad_entry::body_length);
        // The sign is tested first: a negative length cast to size_t would become a huge number
        // and wrap the sum.
        if (len < 0 || off + 132 + static_cast<std::size_t>(len) > bytes.size()) {
            ADD_FAILURE() << "body cut short at " << off;
            break;
        }
        std::size_t end = off + 132 + static_cast<std::size_t>(len);
        EXPECT_EQ(h.get(ad_entry::prev_offset), prev) << "at " << off;
        EXPECT_EQ(h.get(ad_entry::next_offset), end == bytes.size() ? -1 : static_cast<std::int32_t>(end))
            << "at " << off;
        EXPECT_FALSE(ad_is_deleted(h)) << "at " << off;
        ad a;
        a.tag = static_cast<char>(h.bytes(ad_entry::ad_data)[0]);
        // The tag was taken from the first data byte; the other 115 and the reserved byte must
        // match it, which catches headers put together from two entries.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.bytes(ad_entry::ad_data)), 116), std::string(116, a.tag));
        EXPECT_EQ(static_cast<char>(h.bytes(ad_entry::ad_reserved)[0]), a.tag);
        a.expire = static_cast<std::uint16_t>(h.get(ad_entry::expire_date));
        a.flags = h.get(ad_entry::ad_flags);
        a.body = bytes.substr(off + 132, static_cast<std::size_t>(len));
        ads.push_back(a);
        prev = static_cast<std::int32_t>(off);
        off = end;
    }
    return ads;
}

std::string tags(const std::vector<ad>& ads) {
    std::string s;
    for (const ad& a : ads) s += a.tag;
    return s;
}

// The expected report. Entries dropped by date are part of the purged number and are not
// subtracted twice: totals(3, 1, 2) leaves 1 remaining.
std::string totals(unsigned total, unsigned by_date, unsigned purged) {
    return "Total entries originally in file: " + std::to_string(total) +
           "\n   Total entries deleted by date: " + std::to_string(by_date) +
           "\n            Total entries purged: " + std::to_string(purged) +
           "\n         Total entries remaining: " + std::to_string(total - purged) + "\n\n";
}

const char* const BANNER_TAIL = "Copyright (C) 1993 Korvane Software.\nAll Rights Reserved.\n\n";

// The banner's first line carries the build date as Mmm dd yyyy.
void expect_banner_first(const std::string& err) {
    // The day may be padded with a space, as in "Jan  5", so its first character is a space or a
    // digit.
    static const std::regex first(
        "KVADPK \\(v 1\\.00 of [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}\\): Korvane Advertising File Packing "
        "Utility\\.\n");
    std::size_t nl = err.find('\n');
    ASSERT_NE(nl, std::string::npos) << err;
    EXPECT_TRUE(std::regex_match(err.substr(0, nl + 1), first)) << err;
    EXPECT_EQ(err.compare(nl + 1, std::string(BANNER_TAIL).size(), BANNER_TAIL), 0) << err;
}
// Returns what follows the banner. If the banner is missing, the whole text comes back, so a
// comparison with "" fails and prints what was really written.
std::string after_banner(const std::string& err) {
    std::size_t at = err.find(BANNER_TAIL);
    return at == std::string::npos ? err : err.substr(at + std::string(BANNER_TAIL).size());
}

// What a pack left in the directory, beside the journal of writes.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != ".." &&
                std::string(e->d_name).rfind("kvjournal.db", 0) != 0)
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Runs the packer as a separate process with its data directory set to dir. The directory is
// passed without a trailing slash, which is why the expected messages join it to the file name
// with "/".
run_result pack(const temp_dir& dir, const std::string& arg = "SALE") {
    return run_program(KV_KVADPK_EXE, {arg}, {"KORVANE=" + dir.path()});
}

}  // namespace

TEST(Kvadpk, UsageWithAnyOtherNumberOfArguments) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"A", "B"}}) {
        run_result r = run_program(KV_KVADPK_EXE, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Usage is: KVADPK filename[.ad]\n\n");
        expect_banner_first(r.err);
        EXPECT_EQ(after_banner(r.err), "");
    }
}

TEST(Kvadpk, DropsDeletedAndExpiredEntriesAndRelinks) {
    temp_dir dir;
    // Entry b carries the deleted flag 0x01 and c expires today, so two are purged but just one of
    // them by date.
    write_file(dir.file("SALE.ad"), chain({{FAR_FUTURE, 0x80, "first body", 'a'},
                                           {FAR_FUTURE, 0x01, "deleted", 'b'},
                                           {day_from_today(0), 0, "expires today", 'c'}}));
    // A stale backup is put in place to show that it does not hinder the run and is gone
    // afterwards, as the list of names at the end requires.
    write_file(dir.file("SALE.bak"), "left over from an earlier run");
    // The directory and the extension of the argument are both ignored: the file packed is SALE.ad
    // in the data directory.
    run_result r = pack(dir, "C:\\OTHER\\SALE.TXT");  // only the base name counts
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, totals(3, 1, 2));
    expect_banner_first(r.err);
    EXPECT_EQ(after_banner(r.err), "");
    std::string packed = read_file(dir.file("SALE.ad"));
    EXPECT_EQ(packed, chain({{FAR_FUTURE, 0x80, "first body", 'a'}}));  // other flag bits kept
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"SALE.ad"});
}

TEST(Kvadpk, KeptEntriesLieBackToBackInChainOrder) {
    temp_dir dir;
    // The chain runs c -> a -> b through a file that also holds unreachable
    // space; bodies of 0, 1234 (copied in pieces) and 7 bytes.
    ad a{FAR_FUTURE, 0, std::string(1234, 'A'), 'a'}, b{FAR_FUTURE, 0, "bbbbbbb", 'b'}, c{FAR_FUTURE, 0, "", 'c'};
    std::string junk(50, 'j');
    // c fills bytes 0 to 131 with no body, and a starts at 132 and ends at 1498. The 50 junk bytes
    // put b at 1548. Packing must drop them and move b to 1498, with the links rewritten to match.
    std::string c_first = header_bytes(c, -1, 132, 0) + header_bytes(a, 0, 132 + 132 + 1234 + 50, 1234) + a.body +
                          junk + header_bytes(b, 132, -1, 7) + b.body;
    write_file(dir.file("SALE.ad"), c_first);
    run_result r = pack(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, totals(3, 0, 0));
    std::string packed = read_file(dir.file("SALE.ad"));
    EXPECT_EQ(packed, chain({c, a, b}));
    EXPECT_EQ(tags(read_packed(packed)), "cab");

    // Out of file order: b at offset 0 links back to an earlier-written a further on.
    std::string out_of_order =
        header_bytes(b, -1, 200, 7) + b.body + std::string(200 - 139, 'x') + header_bytes(a, 0, -1, 1234) + a.body;
    // b fills bytes 0 to 138, filler runs to 199 and a starts at 200. Packing closes the gap, so a
    // moves to 139 and b's link has to change from 200 to 139.
    write_file(dir.file("SALE.ad"), out_of_order);
    r = pack(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("SALE.ad")), chain({b, a}));
}

// A file with a second hard link is packed in place: the bodies are copied
// from the file while it is rewritten, even where the chain runs backwards
// through it, and both names show the packed entries.
TEST(Kvadpk, AHardLinkedFileIsPackedInPlace) {
    temp_dir dir;
    // a's body is larger than the blocks the file is written in.
    ad a{FAR_FUTURE, 0, std::string(2500000, 'A'), 'a'}, b{FAR_FUTURE, 0, "bbbbbbb", 'b'}, gone{0, 0, "old", 'o'};
    // gone at 0 -> a at the end -> b in the middle: a's new place overwrites b's old one.
    const std::int32_t b_at = 132 + 3, a_at = b_at + 132 + 7;
    // gone takes 135 bytes, so b lies at 135 and a at 274. In the packed file a starts at 0 and
    // covers b's old place, and it also overlaps its own old bytes. A plain copy in chain order
    // would destroy b before it was read.
    std::string file = header_bytes(gone, -1, a_at, 3) + gone.body + header_bytes(b, a_at, -1, 7) + b.body +
                       header_bytes(a, 0, b_at, 2500000) + a.body;
    write_file(dir.file("SALE.ad"), file);
    ASSERT_EQ(::link(dir.file("SALE.ad").c_str(), dir.file("COPY.ad").c_str()), 0);
    run_result r = pack(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, totals(3, 1, 1));
    EXPECT_EQ(read_file(dir.file("SALE.ad")), chain({a, b}));
    EXPECT_EQ(read_file(dir.file("COPY.ad")), chain({a, b}));
}

TEST(Kvadpk, ExpiryDates) {
    // An entry expires on its date, not the day after. The date with bit 15 set would be in 2064
    // if read as unsigned, but it must count as past. An entry that is both deleted and expired is
    // purged without being counted by date, which is why its by_date is 0.
    struct {
        const char* what;
        std::uint16_t expire;
        std::uint8_t flags;
        bool kept;
        unsigned by_date;
    } cases[] = {
        {"today", day_from_today(0), 0, false, 1},
        {"yesterday", day_from_today(-1), 0, false, 1},
        {"tomorrow", day_from_today(1), 0, true, 0},
        {"never set", 0, 0, false, 1},
        {"bit 15 set", 0x8000 | pack_date(2000, 1, 1), 0, false, 1},
        {"already deleted and expired", 0, 1, false, 0},
        {"already deleted", FAR_FUTURE, 1, false, 0},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        // An entry that stays comes first in each file, so the result shows that x alone was
        // dropped and that the link to it was ended.
        write_file(dir.file("SALE.ad"), chain({{FAR_FUTURE, 0, "keep", 'k'}, {c.expire, c.flags, "x", 'x'}}));
        run_result r = pack(dir);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.out, totals(2, c.by_date, c.kept ? 0 : 1)) << c.what;
        EXPECT_EQ(tags(read_packed(read_file(dir.file("SALE.ad")))), c.kept ? "kx" : "k") << c.what;
    }
}

TEST(Kvadpk, EmptyAndFullyPurgedFiles) {
    temp_dir dir;
    write_file(dir.file("SALE.ad"), "");
    run_result r = pack(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, totals(0, 0, 0));
    EXPECT_EQ(after_banner(r.err), "");
    EXPECT_EQ(read_file(dir.file("SALE.ad")), "");

    // The first entry goes by date and the second by its flag, giving a total of 2, with 1 by date
    // and 2 purged. With nothing left the file must be empty but still exist.
    write_file(dir.file("SALE.ad"), chain({{0, 0, "old", 'o'}, {FAR_FUTURE, 1, "gone", 'g'}}));
    r = pack(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, totals(2, 1, 2));
    EXPECT_EQ(read_file(dir.file("SALE.ad")), "");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"SALE.ad"});
}

TEST(Kvadpk, KeepsTheFileMode) {
    temp_dir dir;
    write_file(dir.file("SALE.ad"), chain({{FAR_FUTURE, 0, "x", 'x'}}));
    // The packed contents may arrive in a newly created file, whose mode would come from the
    // creation mode and the umask. The mode therefore has to be copied over from the old file.
    ASSERT_EQ(chmod(dir.file("SALE.ad").c_str(), 0640), 0);
    ASSERT_EQ(pack(dir).status, 0);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("SALE.ad").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Kvadpk, MissingFile) {
    temp_dir dir;
    run_result r = pack(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Where it looked, so that a wrong KORVANE shows.
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    EXPECT_EQ(after_banner(r.err), "Notice: looked for \"SALE.ad\" in " + std::string(real) +
                                       " (No such file or directory).\n"
                                       "Fatal Error: Unable to open \"" +
                                       dir.path() + "/SALE.ad\"...\n");
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(Kvadpk, DataDirectoryTooLong) {
    run_result r = run_program(KV_KVADPK_EXE, {"SALE"}, {"KORVANE=/" + std::string(200, 'd')});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::string tail = after_banner(r.err);
    // rfind with position 0 can match at the very start and nowhere else, so this tests what the
    // text begins with. The same form is used for the other message checks.
    EXPECT_EQ(tail.rfind("Fatal Error: ", 0), 0u) << tail;
    EXPECT_NE(tail.find("KORVANE"), std::string::npos) << tail;
}

TEST(Kvadpk, SymbolicLinkStaysALink) {
    temp_dir dir;
    ASSERT_EQ(mkdir(dir.file("ads").c_str(), 0755), 0);
    write_file(dir.file("ads/real.ad"), chain({{0, 0, "old", 'o'}, {FAR_FUTURE, 0, "new", 'n'}}));
    // The link text is relative to the directory the link lies in. The packer has to replace the
    // file in ads; a rename onto SALE.ad itself would turn the link into a plain file and leave
    // real.ad unpacked.
    ASSERT_EQ(symlink("ads/real.ad", dir.file("SALE.ad").c_str()), 0);
    run_result r = pack(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and report a regular file in
    // either case.
    ASSERT_EQ(lstat(dir.file("SALE.ad").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(tags(read_packed(read_file(dir.file("ads/real.ad")))), "n");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"SALE.ad", "ads"}));
}

// A symbolic link left at the .bak name is removed, not written through: the
// file it names is kept and the packed file takes the .ad name as a plain file.
TEST(Kvadpk, ALinkAtTheBackupNameIsNotWrittenThrough) {
    temp_dir dir;
    write_file(dir.file("SALE.ad"), chain({{0, 0, "old", 'o'}, {FAR_FUTURE, 0, "new", 'n'}}));
    write_file(dir.file("precious.txt"), "not an advertisement file");
    ASSERT_EQ(symlink("precious.txt", dir.file("SALE.bak").c_str()), 0);
    // The mode is given a definite value so that a chmod made through the link would be noticed as
    // well as a write.
    ASSERT_EQ(chmod(dir.file("precious.txt").c_str(), 0640), 0);
    run_result r = pack(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("precious.txt")), "not an advertisement file");
    struct stat st {};
    ASSERT_EQ(stat(dir.file("precious.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(lstat(dir.file("SALE.ad").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(tags(read_packed(read_file(dir.file("SALE.ad")))), "n");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"SALE.ad", "precious.txt"}));
}

TEST(Kvadpk, DriveLettersGoThroughTheDriveVariables) {
    temp_dir dir;
    ASSERT_EQ(mkdir(dir.file("bbs").c_str(), 0755), 0);
    write_file(dir.file("bbs/sale.ad"), chain({{0, 0, "old", 'o'}, {FAR_FUTURE, 0, "new", 'n'}}));

    // This run gives no directory for drive E. The program must say which variable it looked for
    // and then fail with the path in its DOS form, the name in capitals.
    run_result r = run_program(KV_KVADPK_EXE, {"SALE"}, {"KORVANE=E:\\BBS", "-KORVANE_DRIVE_E"});
    EXPECT_EQ(r.status, 1);
    std::string tail = after_banner(r.err);
    EXPECT_EQ(tail.rfind("Notice: ", 0), 0u) << tail;
    EXPECT_NE(tail.find("KORVANE_DRIVE_E"), std::string::npos) << tail;
    EXPECT_NE(tail.find("\nFatal Error: Unable to open \"E:\\BBS\\SALE.ad\"...\n"), std::string::npos) << tail;

    // With the drive mapped, E:\BBS\SALE.ad leads to bbs/sale.ad: the drive becomes the directory,
    // backslashes separate the parts, and names match without regard to case. The file keeps its
    // lower-case name after packing.
    r = run_program(KV_KVADPK_EXE, {"SALE"}, {"KORVANE=E:\\BBS", "KORVANE_DRIVE_E=" + dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, totals(2, 1, 1));
    EXPECT_EQ(tags(read_packed(read_file(dir.file("bbs/sale.ad")))), "n");
    EXPECT_EQ(names_in(dir.file("bbs")), std::set<std::string>{"sale.ad"});
}

// The .bak name plays no part in packing any more: a directory there is left
// alone. A data directory that takes no new file still ends with the file whole.
TEST(Kvadpk, BackupNameAndUnwritableDirectory) {
    temp_dir dir;
    const std::string original = chain({{FAR_FUTURE, 0, "x", 'x'}, {0, 0, "y", 'y'}});
    const std::string packed = chain({{FAR_FUTURE, 0, "x", 'x'}});
    write_file(dir.file("SALE.ad"), original);

    ASSERT_EQ(mkdir(dir.file("SALE.bak").c_str(), 0755), 0);
    run_result r = pack(dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("SALE.ad")), packed);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"SALE.ad", "SALE.bak"}));
    ASSERT_EQ(rmdir(dir.file("SALE.bak").c_str()), 0);

    // (Root writes anywhere, so only as a user.)
    if (geteuid() != 0) {
        write_file(dir.file("SALE.ad"), original);
        // Without write permission on the directory no temporary file can be created and no rename
        // can happen, though the .ad file itself can still be written.
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        r = pack(dir);
        // The mode is put back before the checks, so that a failing one cannot leave a directory
        // whose contents the clean-up is unable to delete.
        chmod(dir.path().c_str(), 0755);
        // Both outcomes are accepted: packed contents with status 0, or an error with the original
        // untouched. Half-written contents fail in either branch.
        if (r.status == 0) {
            EXPECT_EQ(read_file(dir.file("SALE.ad")), packed);
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(after_banner(r.err).rfind("Fatal Error: Unable to write \"" + dir.path() + "/SALE.ad\" (", 0), 0u)
                << r.err;
            EXPECT_EQ(read_file(dir.file("SALE.ad")), original);
        }
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"SALE.ad"});
    }
}

TEST(Kvadpk, WriteFailureLeavesTheFileUntouched) {
    temp_dir dir;
    std::vector<ad> ads;
    for (int i = 0; i < 40; ++i) ads.push_back({FAR_FUTURE, 0, std::string(1000, 'b'), static_cast<char>('A' + i)});
    const std::string original = chain(ads);
    write_file(dir.file("SALE.ad"), original);
    // The journal (its own failure is said as a notice) would meet the limit first.
    run_result r = run_program(KV_KVADPK_EXE, {"SALE"}, {"KORVANE=" + dir.path(), "KORVANE_JOURNAL=off"}, "", "",
                               file_size_limit(16384));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::string tail = after_banner(r.err);
    EXPECT_EQ(tail.rfind("Fatal Error: Unable to write \"" + dir.path() + "/SALE.ad\" (", 0), 0u) << tail;
    EXPECT_EQ(tail.back(), '\n');
    EXPECT_EQ(read_file(dir.file("SALE.ad")), original);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"SALE.ad"});
}

// Damaged chains end with a warning; everything read whole before the damage is kept.
TEST(Kvadpk, DamagedChains) {
    ad a{FAR_FUTURE, 0, "aaaa", 'a'}, b{FAR_FUTURE, 0, "bbbbbbbb", 'b'}, c{FAR_FUTURE, 0, "cc", 'c'};
    ad old{0, 0, "expired", 'o'}, gone{FAR_FUTURE, 1, "deleted!", 'g'};
    // Each offset is the one before plus a 132-byte header and its body: 0 + 132 + 4 = 136, and
    // 136 + 132 + 8 = 276. The cases that place the entries differently work out their links on
    // the spot.
    const std::int32_t A = 0, B = 136, C = 136 + 140;  // offsets of a, b, c back to back
    auto file = [](std::initializer_list<std::string> parts) {
        std::string s;
        for (const auto& p : parts) s += p;
        return s;
    };
    // Six entries of 4-byte bodies whose last links back to the third (offset 2 x 136).
    std::vector<ad> six;
    for (char t : std::string("uvwxyz")) six.push_back({FAR_FUTURE, 0, "body", t});
    std::string looped_six = chain(six);
    // The next link is at byte 124 of a header, and the sixth header starts at 5 * 136 = 680. The
    // four bytes are 0x0110, low byte first, which is 272, the offset of the third entry. The
    // length is given because the text contains zero bytes.
    looped_six.replace(5 * 136 + 124, 4, std::string("\x10\x01\x00\x00", 4));
    // A second header starting inside the first (at offset 20, so that the
    // first one's links lie inside the second one's data).
    ad a2{FAR_FUTURE, 0, "", 'a'}, b2{FAR_FUTURE, 0, "bbbb", 'a'};
    std::string first = header_bytes(a2, -1, 20, 0);
    // The second header starts at 20 and would overwrite the end of the first. Putting bytes 116
    // to 131 of the first back repairs its links; they then lie at 96 to 111 of the second, inside
    // its 116 data bytes. Both use tag 'a', so the rest of the shared area suits either header.
    std::string overlapping_headers = first.substr(0, 20) + header_bytes(b2, 0, -1, 4) + b2.body;
    overlapping_headers.replace(116, 16, first.substr(116, 16));
    // The counts cover the entries reached before the chain breaks off. In the loop through an
    // expired entry, a at 0 leads to old at 136, which leads back to 0: two entries in total and
    // one purged by date, with a not counted again. An entry whose header is cut short is not
    // counted at all, so a bare fragment gives three zeros.
    struct {
        const char* what;
        std::string bytes;
        std::string kept;
        unsigned total, by_date, purged;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"loop back to an earlier entry",
         file({header_bytes(a, -1, B, 4), a.body, header_bytes(b, A, C, 8), b.body, header_bytes(c, B, B, 2), c.body}),
         "abc", 3, 0, 0, "loops back to offset 136"},
        {"entry linking to itself", file({header_bytes(a, -1, A, 4), a.body}), "a", 1, 0, 0, "loops back to offset 0"},
        {"loop through an expired entry",
         file({header_bytes(a, -1, 136, 4), a.body, header_bytes(old, A, A, 7), old.body}), "a", 2, 1, 1,
         "loops back to offset 0"},
        {"link beyond the end", file({header_bytes(a, -1, 100000, 4), a.body}), "a", 1, 0, 0,
         "links to offset 100000, outside the file"},
        {"negative link", file({header_bytes(a, -1, -5, 4), a.body}), "a", 1, 0, 0,
         "links to offset -5, outside the file"},
        {"header cut short", file({header_bytes(a, -1, B, 4), a.body, header_bytes(b, A, -1, 8).substr(0, 60)}), "a", 1,
         0, 0, "entry at offset 136 is cut short"},
        // A body claiming more than is there keeps the bytes that are.
        {"body cut short", file({header_bytes(a, -1, B, 4), a.body, header_bytes(b, A, -1, 5000), b.body}), "ab", 2, 0,
         0, "entry at offset 136 is cut short by the end of the file; it keeps the 8 bytes"},
        {"negative body length", file({header_bytes(a, -1, B, 4), a.body, header_bytes(b, A, -1, -8), b.body}), "ab", 2,
         0, 0, "entry at offset 136 has a body length of -8; it is kept with an empty body"},
        // The middle one of three claims 1000 body bytes and has none: the third
        // entry's header follows its own, and all three stay.
        {"body length running into the next entry",
         file(
             {header_bytes(a, -1, B, 4), a.body, header_bytes(b, A, B + 132, 1000), header_bytes(c, B, -1, 2), c.body}),
         "abc", 3, 0, 0, "body of the entry at offset 136 runs into the entry at offset 268; it keeps the 0 bytes"},
        // The chain goes on past a damaged entry, even one that lies behind the next in the file.
        {"body running into an entry later in the chain but earlier in the file",
         file({header_bytes(a, -1, C, 4), a.body, header_bytes(b, C, -1, 8), b.body, header_bytes(c, A, B, 5000),
               c.body}),
         "acb", 3, 0, 0, "entry at offset 276 is cut short by the end of the file; it keeps the 2 bytes"},
        {"header overlapping the one before", overlapping_headers, "a", 2, 0, 1,
         "entry at offset 20 overlaps the entry at offset 0; it is dropped"},
        // A dropped entry's body is never copied: a bad length there does no harm.
        {"deleted entry with a body past the end",
         file({header_bytes(a, -1, B, 4), a.body, header_bytes(gone, A, C, 100000), gone.body,
               header_bytes(c, B, -1, 2), c.body}),
         "ac", 3, 0, 1, nullptr},
        {"expired entry with a negative body length",
         file({header_bytes(a, -1, B, 4), a.body, header_bytes(old, A, B + 132 + 7, -8), old.body,
               header_bytes(c, B, -1, 2), c.body}),
         "ac", 3, 1, 1, nullptr},
        {"long chain whose last entry links back into it", looped_six, "uvwxyz", 6, 0, 0, "loops back to offset 272"},
        {"fragment only", std::string(50, 'z'), "", 0, 0, 0, "entry at offset 0 is cut short"},
        {"garbage behind the last entry", file({header_bytes(a, -1, -1, 4), a.body, "trailing"}), "a", 1, 0, 0,
         nullptr},
    };
    for (const auto& c_ : cases) {
        temp_dir dir;
        write_file(dir.file("SALE.ad"), c_.bytes);
        run_result r = pack(dir);
        // Damage is a warning and not an error: the exit status stays 0 and the report is still
        // printed.
        EXPECT_EQ(r.status, 0) << c_.what;
        EXPECT_EQ(r.out, totals(c_.total, c_.by_date, c_.purged)) << c_.what;
        std::string tail = after_banner(r.err);
        if (c_.warning) {
            EXPECT_EQ(tail.rfind("Warning: \"" + dir.path() + "/SALE.ad\"", 0), 0u) << c_.what << ": " << tail;
            EXPECT_NE(tail.find(c_.warning), std::string::npos) << c_.what << ": " << tail;
            // Exactly one line break means exactly one warning. A damaged entry must not be
            // reported twice or bring further messages after it.
            EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 1) << c_.what << ": " << tail;
        } else {
            EXPECT_EQ(tail, "") << c_.what;
        }
        std::string packed = read_file(dir.file("SALE.ad"));
        // read_packed also checks the positions and links of the result, so the packed file must
        // be well formed however broken the input was.
        EXPECT_EQ(tags(read_packed(packed)), c_.kept) << c_.what;
        EXPECT_LE(packed.size(), c_.bytes.size()) << c_.what;
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"SALE.ad"}) << c_.what;
    }
}

// Entries whose lengths run over the entries behind them: each keeps only its
// own bytes, so the packed file never outgrows the file (2000 headers back to
// back, each claiming a megabyte, once grew to 264 MB).
TEST(Kvadpk, OverlappingLengthsNeverGrowTheFile) {
    temp_dir dir;
    std::string bytes;
    // Headers lie 132 bytes apart with no bodies between them, correctly linked both ways, and
    // just the claimed length of 1000000 is wrong. The tags go round the alphabet to keep
    // neighbours different.
    for (std::int32_t i = 0; i < 2000; ++i) {
        ad e{FAR_FUTURE, 0, "", static_cast<char>('A' + i % 26)};
        bytes += header_bytes(e, i ? (i - 1) * 132 : -1, i + 1 < 2000 ? (i + 1) * 132 : -1, 1000000);
    }
    ASSERT_EQ(bytes.size(), 264000u);
    write_file(dir.file("SALE.ad"), bytes);
    run_result r = pack(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, totals(2000, 0, 0));
    std::string tail = after_banner(r.err);
    // One warning for each entry: 1999 run into the next header and the last, at 1999 * 132 =
    // 263868, runs past the end of the file.
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 2000);
    EXPECT_NE(tail.find("Warning: \"" + dir.path() +
                        "/SALE.ad\" is damaged: the body of the entry at offset 132 "
                        "runs into the entry at offset 264; it keeps the 0 bytes before it.\n"),
              std::string::npos);
    EXPECT_NE(tail.find("the entry at offset 263868 is cut short by the end of the file"), std::string::npos);
    std::string packed = read_file(dir.file("SALE.ad"));
    // Every body shrinks to nothing, so the 2000 headers of 132 bytes come out at the size they
    // went in.
    EXPECT_EQ(packed.size(), 264000u);
    EXPECT_EQ(read_packed(packed).size(), 2000u);
}

// Only a regular file is packed; a FIFO is refused without waiting for a writer.
TEST(Kvadpk, RefusesWhatIsNotARegularFile) {
    struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. They return
        // void, as the ASSERT macros inside them require.
        void (*make)(const std::string& path);
    } cases[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"link to a device", [](const std::string& p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); }},
        {"directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir dir;
        c.make(dir.file("SALE.ad"));
        run_result r = pack(dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        std::string tail = after_banner(r.err);
        EXPECT_EQ(tail.rfind("Fatal Error: Unable to open \"" + dir.path() + "/SALE.ad\"", 0), 0u) << tail;
        // The FIFO, link or directory must still be there under its name, with no new file beside
        // it.
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"SALE.ad"});
    }
}

// Any single failing call during a pack: either the pack completes (the call
// was one whose failure does no harm), or it fails with a fatal error; either
// way the .ad file is whole, as it was or packed, and no other file is left.
TEST(Kvadpk, EveryFailingCallKeepsTheFile) {
    temp_dir dir;
    const std::string original = chain({{FAR_FUTURE, 0, "keep", 'k'}, {0, 0, "old", 'o'}, {FAR_FUTURE, 0, "y", 'y'}});
    const std::string packed = chain({{FAR_FUTURE, 0, "keep", 'k'}, {FAR_FUTURE, 0, "y", 'y'}});
    // The packer is called inside this process, since a fault object set here would not reach a
    // child. That makes the environment shared, so the old value is copied before setenv can
    // invalidate the pointer to it.
    const char* old_env = std::getenv("KORVANE");
    std::string saved = old_env ? old_env : "";
    setenv("KORVANE", dir.path().c_str(), 1);
    fault_io faults;
    set_host_io(&faults);
    bool completed = false;
    int failures = 0;
    for (int n = 1; n < 200; ++n) {
        write_file(dir.file("SALE.ad"), original);
        faults.fail_nth(io_call::any, n, EIO);
        // Arguments are writable arrays ended by a null pointer, the form main receives; string
        // literals would not convert to char*.
        char prog[] = "kvadpk", arg[] = "SALE";
        char* argv[] = {prog, arg, nullptr};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = kvadpk_main(2, argv);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        // Whether the fault struck is noted before it is cleared, because the loop needs it to
        // decide when to stop.
        bool fired = faults.fired();
        faults.clear();
        // Success does not end the loop here. A harmless failure can let one round succeed while a
        // later call, not yet tried, would still stop the pack.
        if (status == 0) {
            completed = true;
            EXPECT_EQ(read_file(dir.file("SALE.ad")), packed) << "fault " << n;
            EXPECT_EQ(out, totals(3, 1, 1));
        } else {
            ++failures;
            EXPECT_EQ(status, 1);
            EXPECT_NE(after_banner(err).find("Fatal Error: "), std::string::npos) << "fault " << n << err;
            std::string now = read_file(dir.file("SALE.ad"));
            // A call that fails after the rename can still give an error status although the
            // packed file is already in place, so both versions are allowed.
            EXPECT_TRUE(now == original || now == packed) << "fault " << n;
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"SALE.ad"}) << "fault " << n;
        if (!fired) break;  // past the last call: every one has failed once
    }
    // The fault object is local to this test, so it has to be uninstalled before it goes out of
    // scope, or later calls would use a dead object.
    set_host_io(nullptr);
    if (old_env)
        setenv("KORVANE", saved.c_str(), 1);
    else
        unsetenv("KORVANE");
    EXPECT_TRUE(completed);
    // If the injected faults never took effect, the first round would succeed and end the loop at
    // once. Asking for several failures shows that they did.
    EXPECT_GE(failures, 4);  // open, create, write, flush, close and rename can each fail
}

// The calls whose failure would lose or corrupt the file if ignored.
TEST(Kvadpk, FailuresThatMustStopThePack) {
    temp_dir dir;
    const std::string original = chain({{FAR_FUTURE, 0, "keep", 'k'}, {0, 0, "old", 'o'}});
    const std::string adf = dir.path() + "/SALE.ad";
    // Here the first write, the first fsync or the first rename fails, and each must give status 1
    // with the original contents intact. The message names the .ad file in all three cases, even
    // though the call may have concerned a temporary one.
    struct {
        io_call call;
        std::string message;
    } cases[] = {
        {io_call::write, "Fatal Error: Unable to write \"" + adf + "\" ("},
        {io_call::fsync, "Fatal Error: Unable to write \"" + adf + "\" ("},
        {io_call::rename, "Fatal Error: Unable to write \"" + adf + "\" ("},
    };
    setenv("KORVANE", dir.path().c_str(), 1);
    fault_io faults;
    set_host_io(&faults);
    for (const auto& c : cases) {
        write_file(dir.file("SALE.ad"), original);
        faults.fail_nth(c.call, 1, EIO);
        char prog[] = "kvadpk", arg[] = "SALE";
        char* argv[] = {prog, arg, nullptr};
        testing::internal::CaptureStderr();
        int status = kvadpk_main(2, argv);
        std::string err = testing::internal::GetCapturedStderr();
        faults.clear();
        EXPECT_EQ(status, 1) << c.message;
        EXPECT_EQ(after_banner(err).rfind(c.message, 0), 0u) << err;
        EXPECT_EQ(read_file(dir.file("SALE.ad")), original) << c.message;
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"SALE.ad"}) << c.message;
    }
    set_host_io(nullptr);
    unsetenv("KORVANE");
}

// A read error is not the end of the chain: the file is left as it is.
TEST(Kvadpk, ReadFailureLeavesTheFileUntouched) {
    temp_dir dir;
    std::vector<ad> ads;
    // Three bodies of 600000 bytes make a file of about 1.8 MB, so that one read does not cover it
    // and there is a second one to fail.
    for (int i = 0; i < 3; ++i) ads.push_back({FAR_FUTURE, 0, std::string(600000, 'b'), static_cast<char>('A' + i)});
    const std::string original = chain(ads);
    setenv("KORVANE", dir.path().c_str(), 1);
    for (int left : {0, 1}) {
        write_file(dir.file("SALE.ad"), original);
        fault_io io;
        // With left at 0 the first read fails, with 1 the second. The later failure matters most:
        // taken for the end of the file, it would lose the entries not yet read.
        io.fail_nth(io_call::pread, left + 1, EIO);  // `left` reads succeed before one fails
        set_host_io(&io);
        char prog[] = "kvadpk", arg[] = "SALE";
        char* argv[] = {prog, arg, nullptr};
        testing::internal::CaptureStderr();
        int status = kvadpk_main(2, argv);
        std::string err = testing::internal::GetCapturedStderr();
        // The object belongs to this round of the loop and is destroyed at its end, so it is
        // removed before that and before the file is read back.
        set_host_io(nullptr);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(after_banner(err).rfind("Fatal Error: Unable to read \"" + dir.path() + "/SALE.ad\" (", 0), 0u)
            << err;
        EXPECT_EQ(read_file(dir.file("SALE.ad")), original);
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"SALE.ad"});
    }
    unsetenv("KORVANE");
}
