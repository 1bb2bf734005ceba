// End-to-end runs of the built kvlist2 in temporary BBS trees.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <grp.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bbsdata/records.h"
#include "fault_io.h"
#include "kvlist/kvlist.h"
#include "platform/bbs_path.h"
#include "platform/file_io.h"
#include "platform/packed_date.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Compared byte for byte with everything after the banner on standard error, so a changed space,
// or a missing blank line at its end, fails the run without arguments.
const char* const USAGE =
    "Usage is: KVLIST [-options] FileAreaNum\n"
    "   where options can be:\n"
    "          -d               use current date as upload date.\n"
    "          -k               kill \"files.bbs\" after transferring data.\n"
    "          -uuploader_name  set uploader name to \"uploader name\".\n"
    "   otherwise:\n"
    "          -f               create a files.bbs listing from filelist.bbs.\n"
    "          FileAreaNum = file area to convert.\n\n";

// Has no line end, unlike the matching message for "files.bbs" in failed_write_restores_the_file.
// That test compares the entire error stream, so adding a line end here or in the program breaks
// it.
const char* const WRITE_FAILED = "Fatal Error: Unable to write to \"filelist.bbs\" - restoring file to original size!";

// The banner, checked once per run; the rest of the error stream is returned.
std::string after_banner(const std::string& err) {
    // The banner is matched in two pieces because the build date between them changes with each
    // build. The head must stand at the very start, the tail is searched for, and what follows the
    // tail goes back to the caller.
    const std::string head = "KVLIST (Version 1.00 of ";
    const std::string tail =
        "): Korvane File Area Listing Compiler.\nCopyright (C) 1993 Korvane Software.\n"
        "All Rights Reserved.\n\n";
    // Comparing from position 0 is valid even for an empty or short stream. It then reports a
    // difference and throws nothing, so a run that printed nothing still gives a readable failure.
    EXPECT_EQ(err.compare(0, head.size(), head), 0) << err;
    std::size_t p = err.find(tail);
    EXPECT_NE(p, std::string::npos) << err;
    // EXPECT_NE does not stop the function, so this return keeps the substr below from working
    // with npos. The caller gets the entire text, and its own comparison then shows what was
    // printed.
    if (p == std::string::npos) return err;
    // A date such as "Mar  5 2001" has 3 + 1 + 2 + 1 + 4 = 11 characters. Its length is checked
    // and its value is not, so a build made on another day passes.
    EXPECT_EQ(p, head.size() + 11) << "build date is not Mmm dd yyyy: " << err;
    return err.substr(p + tail.size());
}

// The explicit length matters: records hold zero bytes, and a string built from the pointer alone
// would end at the first of them.
std::string bytes_of(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// An empty list_path makes the listings lie in the download directory itself, which is why tests
// on area 3 look for them under FILES. The number is narrowed to 16 bits, the width of the field.
file_area make_area(unsigned number, const char* name, const char* path, const char* list_path = "") {
    file_area a;
    a.set(file_area::area_number, static_cast<std::uint16_t>(number));
    a.set(file_area::name, name);
    a.set(file_area::path, path);
    a.set(file_area::list_path, list_path);
    a.set(file_area::access_priv, 20);
    a.set(file_area::access_flags, 0x8005);
    return a;
}

// Expected records start from new_file_entry for the same area, and just the four fields below are
// set on top. Tests that carry an old record through a run pass 1 as its date, since those bytes
// merely have to come back unchanged.
file_entry make_entry(const file_area& area, const char* name, const char* description, packed_date date,
                      const char* uploader = "") {
    file_entry e = new_file_entry(area);
    e.set(file_entry::file_name, name);
    e.set(file_entry::description, description);
    e.set(file_entry::upload_date, date);
    e.set(file_entry::uploader, uploader);
    return e;
}

// Records follow one another with no header or separator, so the listing of n entries is n *
// record_size bytes long and two results can simply be added to get the listing after an append.
std::string entries(const std::vector<file_entry>& v) {
    std::string s;
    for (const file_entry& e : v) s += bytes_of(e.data(), file_entry::record_size);
    return s;
}

// Noon keeps the file's day the same if daylight saving shifts the clock by an hour, and tm_isdst
// = -1 lets mktime find out whether it applies. The 5th of March 2001 goes in as year 101, month
// 2, day 5.
time_t local_noon(int y, int m, int d) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

// A data directory and drive E (with FILES and LISTS) in a fresh temporary tree.
struct bbs_tree {
    // Members are initialised in the order they are declared, and the paths build on one another:
    // files and lists need e, and e needs tmp. Reordering them would read strings that do not
    // exist yet.
    temp_dir tmp;
    std::string data = tmp.path() + "/data";
    std::string e = tmp.path() + "/e";
    std::string files = e + "/FILES";
    std::string lists = e + "/LISTS";
    // The BBS path E:\FILES and the host path in files name the same directory, because run() maps
    // drive E to e. Tests prepare files through the host path and the program finds them through
    // this one.
    file_area area3 = make_area(3, "Games", "E:\\FILES");

    // Leaves a tree that is ready to run: the directories exist and area 3 is the one area on
    // file. The data directory has to be made before areas() writes into it.
    bbs_tree() {
        fs::create_directories(data);
        fs::create_directories(files);
        fs::create_directories(lists);
        areas({area3});
    }
    // Replaces filearea.bbs as a whole, so a test that needs other areas calls this again after
    // construction and area 3 is then gone unless it is in the new list.
    void areas(const std::vector<file_area>& v) {
        std::string s;
        for (const file_area& a : v) s += bytes_of(a.data(), file_area::record_size);
        write_file(data + "/filearea.bbs", s);
    }
    // A file in the download directory, last written on the given day.
    void file_on_disk(const std::string& name, int y = 2001, int m = 3, int d = 5) {
        write_file(files + "/" + name, "data");
        time_t t = local_noon(y, m, d);
        // Access and modification time get the same value. The modification time is the one that
        // matters, as it becomes the upload date of the entry when -d is not given.
        timespec ts[2] = {{t, 0}, {t, 0}};
        utimensat(AT_FDCWD, (files + "/" + name).c_str(), ts, 0);
    }
    // The exe parameter lets a test run another copy of the program, and setup runs in the child
    // before the program starts, which is where limits, the umask or another account are set.
    run_result run(const std::vector<std::string>& args, std::vector<std::string> env = {},
                   const std::function<void()>& setup = nullptr, const std::string& exe = KV_KVLIST2_EXE) const {
        // A leading minus takes a variable out of the environment, so drives D and Q are unmapped
        // even if the machine running the tests maps them. The caller's settings come last, so
        // that they win over these defaults, as with KORVANE=D:\DATA.
        std::vector<std::string> all = {"KORVANE=" + data, "KORVANE_DRIVE_E=" + e, "-KORVANE_DRIVE_D",
                                        "-KORVANE_DRIVE_Q"};
        all.insert(all.end(), env.begin(), env.end());
        // The program starts in the root of the tree. The case without KORVANE relies on this, as
        // it expects filearea.bbs to be looked for there.
        return run_program(exe, args, all, tmp.path(), "", setup);
    }
};

const char* const PREPARING_3 = "Preparing to convert area 3: \"Games\"....\n";
// The order shows which file is the source: it is opened before the one to be written, so a
// missing source stops the run before a new output file is made. With -f the two change places.
const char* const OPENED_FORWARD = "Opened \"files.bbs\"...\nOpened \"filelist.bbs\"...\n";
const char* const OPENED_BACK = "Opened \"filelist.bbs\"...\nOpened \"files.bbs\"...\n";

}  // namespace

namespace {

// The summary every compile ends with: added, joined, comments, not found, refused, cut.
struct listing_summary {
    // The tests fill this by position, as in {2, 1, 0, 1, 0, 0} for two added, one joined and one
    // not found. Changing the order of the fields silently changes the meaning of each such list.
    unsigned long added, joined, comments, not_found, refused, cut;
};

std::string summary(const listing_summary& c) {
    // Each line is 28 characters of label, at least 8 of number and a line end, so six lines
    // normally take 6 * 37 = 222 bytes. Even 20-digit counts need just 294, well within the
    // buffer.
    char s[512];
    std::snprintf(s, sizeof s,
                  "Entries added:              %8lu\n"
                  "Continuation lines joined:  %8lu\n"
                  "Lines skipped as comments:  %8lu\n"
                  "Listed files not found:     %8lu\n"
                  "Lines refused (bad names):  %8lu\n"
                  "Descriptions cut:           %8lu\n",
                  c.added, c.joined, c.comments, c.not_found, c.refused, c.cut);
    return s;
}

struct named_text {
    const char* name;
    std::string description;
};

}  // namespace

// Running without arguments is a request for help and not an error: the status is 0, the usage
// goes to standard error and standard output stays empty.
TEST(kvlist2, without_arguments_prints_usage_and_touches_nothing) {
    bbs_tree t;
    std::string before = read_file(t.data + "/filearea.bbs");
    run_result r = t.run({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(after_banner(r.err), USAGE);
    EXPECT_EQ(read_file(t.data + "/filearea.bbs"), before);
    EXPECT_FALSE(file_exists(t.files + "/filelist.bbs"));
}

// An area number is cut to 16 bits before it is judged: 65536 becomes 0 and is reported as no
// number, while 65539 becomes 3 and works. Options may start with a slash or a minus and be in
// either case, and what follows the letter of -Daily is ignored. An unknown argument gives a
// warning and the run goes on.
TEST(kvlist2, command_line_arguments) {
    struct case_t {
        std::vector<std::string> args;
        std::string err;  // after the banner
        int status;
        int stage;  // standard output: 0 nothing, 1 the area line, 2 and both files opened
    } cases[] = {
        {{"-k"},
         "Notice: Killing \"files.bbs\" after data transfer.\n"
         "Fatal Error: No area number provided on command line!\n",
         1,
         0},
        {{"0"}, "Fatal Error: No area number provided on command line!\n", 1, 0},
        {{"65536"}, "Fatal Error: No area number provided on command line!\n", 1, 0},
        {{"9"}, "Fatal Error: Unable to find area # 9!\n", 1, 0},
        {{"3"}, "", 0, 2},
        {{"65539"}, "", 0, 2},       // kept to 16 bits
        {{"12", "3abc"}, "", 0, 2},  // the last number counts; trailing text ignored
        {{"-u", "3"}, "", 0, 2},     // a bare -u says nothing
        {{"-u" + std::string(45, 'n'), "3"}, "Notice: Setting uploader to \"" + std::string(39, 'n') + "\".\n", 0, 2},
        {{"abc", "-", "/x", "-Quiet", "3"},
         "Warning: Invalid argument \"abc\" on command line.\n"
         "Warning: Invalid argument \"-\" on command line.\n"
         "Warning: Invalid argument \"/x\" on command line.\n"
         "Warning: Invalid argument \"-Quiet\" on command line.\n",
         0,
         2},
        {{"/K", "-uJohn_Q_Public", "-Daily", "3"},
         "Notice: Killing \"files.bbs\" after data transfer.\n"
         "Notice: Setting uploader to \"John Q Public\".\n"
         "Notice: Using today's date as upload date.\n",
         0,
         2},
        {{"-F", "3"},
         "Notice: Translating \"filelist.bbs\" to  \"files.bbs\".\n"
         "Fatal Error: Unable to find/open \"filelist.bbs\"!\n",
         1,
         1},
    };
    // A compile adds to the listing already there, so each case gets its own tree. With a shared
    // one, the check that a failed case made no filelist.bbs would find the file of an earlier
    // case.
    for (const case_t& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        bbs_tree t;
        t.file_on_disk("GAME.ZIP");
        write_file(t.files + "/files.bbs", "GAME.ZIP Space game\r\n");
        run_result r = t.run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(after_banner(r.err), c.err);
        // Indexed by the stage of the case. A run that reaches stage 2 ends with one added entry,
        // because the tree holds one file and one line naming it.
        const std::string outs[] = {"", PREPARING_3,
                                    std::string(PREPARING_3) + OPENED_FORWARD + summary({1, 0, 0, 0, 0, 0})};
        EXPECT_EQ(r.out, outs[c.stage]);
        // Just the runs that opened both files may leave a filelist.bbs. The -F case stops at
        // stage 1 because that file is its source, and a source that is missing must not be
        // created.
        EXPECT_EQ(file_exists(t.files + "/filelist.bbs"), c.stage == 2);
    }
}

// Single-line (-s): each line read on its own, as the old compiler read it.
TEST(kvlist2, compiles_the_file_lines_that_name_existing_files) {
    bbs_tree t;
    t.file_on_disk("GAME.ZIP", 2001, 3, 5);
    t.file_on_disk("README.TXT", 1992, 2, 29);
    t.file_on_disk("FILE.ZIP", 2020, 12, 31);
    // Lies before 1980, the first year a packed date can hold, so the expected entry below carries
    // the 1st of January 1980 in place of the file's own day.
    t.file_on_disk("OLD.ARC", 1975, 1, 1);
    t.file_on_disk("HIGH.ZIP");
    t.file_on_disk("LF.ZIP");
    t.file_on_disk("TWELVECHARS1");
    // Present on disk so that its line tests the name and not a missing file: a file whose name
    // starts with a dot gives no entry and is counted as not found.
    t.file_on_disk(".HIDDEN");
    fs::create_directories(t.files + "/SUBDIR");
    std::string long_text(300, 'x');
    // The literal for HIGH.ZIP is split after \x81 because the b and e that follow are hexadecimal
    // digits and would be taken into the escape. The same split appears wherever such an escape
    // stands before a letter from A to F.
    std::string files_bbs =
        "GAME.ZIP  Space game\r\n"
        "  indented continuation line\r\n"
        "\r\n"
        "-------- separator\r\n"
        "* comment\r\n"
        "? question\r\n"
        "readme.txt Read me first\r\n"
        "*.ZIP all zips\r\n"
        "GAME?.ZIP pattern\r\n"
        "TWENTYCHARACTERS.ZIP too long a name\r\n"
        "TWELVECHARS1 twelve is fine\r\n"
        "FILE.ZIP\tFirst part\tsecond part\r\n"
        "MISSING.ZIP not on disk\r\n"
        "SUBDIR a directory\r\n"
        ".HIDDEN a hidden file\r\n"
        "OLD.ARC " +
        long_text +
        "\r\n"
        "HIGH.ZIP caf\xe9 \x81"
        "ber\x01 cut here\r\n"
        "LF.ZIP unix line\n"
        "\x1aGAME.ZIP after an end-of-file mark\r\n";
    write_file(t.files + "/files.bbs", files_bbs);
    run_result r = t.run({"-uSys_Op", "-s", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The 19 lines add up as 7 entries, 6 comments (the indented line, four starting with a dash,
    // star or question mark, and the one after the end-of-file mark), 3 not found (MISSING.ZIP,
    // SUBDIR, .HIDDEN), 2 refused and 1 blank line that is counted nowhere. The 3 cuts are the
    // second TAB field of FILE.ZIP, the text past 256 characters and the text from the control
    // character on.
    EXPECT_EQ(r.out, std::string(PREPARING_3) + OPENED_FORWARD + summary({7, 0, 6, 3, 2, 3}));
    EXPECT_EQ(after_banner(r.err),
              "Notice: Setting uploader to \"Sys Op\".\n"
              "Notice: One line per file: continuation lines are not joined.\n");
    const file_area& a = t.area3;
    // Entries follow the order of the lines, not of the directory, and hold names in upper case:
    // the line says readme.txt and the record README.TXT. The underscore of -uSys_Op has become a
    // space.
    std::string expect = entries({
        make_entry(a, "GAME.ZIP", "Space game", pack_date(2001, 3, 5), "Sys Op"),
        make_entry(a, "README.TXT", "Read me first", pack_date(1992, 2, 29), "Sys Op"),
        make_entry(a, "TWELVECHARS1", "twelve is fine", pack_date(2001, 3, 5), "Sys Op"),
        make_entry(a, "FILE.ZIP", "First part", pack_date(2020, 12, 31), "Sys Op"),
        make_entry(a, "OLD.ARC", std::string(256, 'x').c_str(), pack_date(1980, 1, 1), "Sys Op"),
        make_entry(a, "HIGH.ZIP",
                   "caf\xe9 \x81"
                   "ber",
                   pack_date(2001, 3, 5), "Sys Op"),
        make_entry(a, "LF.ZIP", "unix line", pack_date(2001, 3, 5), "Sys Op"),
    });
    EXPECT_EQ(read_file(t.files + "/filelist.bbs"), expect);
    EXPECT_EQ(read_file(t.files + "/files.bbs"), files_bbs);  // the source is only read

    // A second run appends every file again.
    r = t.run({"-uSys_Op", "-s", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Files already in the listing are not looked for, so compiling the same files.bbs twice
    // doubles the entries.
    EXPECT_EQ(read_file(t.files + "/filelist.bbs"), expect + expect);
}

// Hundreds of lines and records: the look-ups of many lines are made together
// and filelist.bbs is read in blocks, yet every entry keeps its own line's
// file, date and order, and none is lost at a batch or block edge.
TEST(kvlist2, long_listings_keep_every_entry_in_order) {
    bbs_tree t;
    const file_area& a = t.area3;
    std::string files_bbs, lines_back;
    struct listed {
        std::string name, description;
        int day;
    };
    std::vector<listed> found;
    // Remembers whether the line just above was a file that exists, because the fate of a
    // continuation line depends on it. It starts as false, so the continuation at i = 0, with no
    // file line above it, is expected to be dropped.
    bool last_found = false;
    for (int i = 0; i < 333; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.ZIP", i);
        const std::string desc = "File number " + std::to_string(i);
        // The continuation is written before line i and so belongs to file i - 1. At i = 22 it
        // joins file 21. At i = 11 it stands under file 10, which is missing since 10 % 7 is 3,
        // and it has to vanish with that file and not slip onto file 9.
        if (i % 11 == 0) {
            // Joined to the file line above it.
            files_bbs += "  a continuation line\r\n";
            if (last_found) found.back().description += " a continuation line";
        }
        // One name in seven is left off the disk, so that found and missing files are mixed within
        // any group of look-ups and a result given to the wrong line shows up.
        last_found = i % 7 != 3;
        if (!last_found) {  // named but not on disk
            files_bbs += std::string(name) + " " + desc + "\r\n";
            continue;
        }
        // Neighbouring files get different days, so a date taken from another line's file is
        // noticed. The range 1 to 28 exists in any month.
        const int day = 1 + i % 28;
        t.file_on_disk(name, 2001, 3, day);
        std::string spelled = name;
        // Every fifth name is written in lower case in the listing while the file on disk stays in
        // upper case. The expected entry keeps the upper-case name.
        if (i % 5 == 0)
            for (char& c : spelled) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        files_bbs += spelled + " " + desc + "\r\n";
        found.push_back({name, desc, day});
    }
    std::vector<file_entry> expect;
    for (const listed& f : found) {
        expect.push_back(make_entry(a, f.name.c_str(), f.description.c_str(), pack_date(2001, 3, f.day)));
        lines_back += f.name + " " + f.description + "\r\n";
    }
    write_file(t.files + "/files.bbs", files_bbs);
    ASSERT_EQ(t.run({"3"}).status, 0);
    EXPECT_EQ(read_file(t.files + "/filelist.bbs"), entries(expect));

    // With -f the program adds to a files.bbs that exists. Removing the source first means the
    // comparison sees just the lines written back.
    fs::remove(t.files + "/files.bbs");
    ASSERT_EQ(t.run({"-f", "3"}).status, 0);
    EXPECT_EQ(read_file(t.files + "/files.bbs"), lines_back);
}

TEST(kvlist2, today_date_and_kill_after_success) {
    bbs_tree t;
    // The old file date makes sure that an entry carrying today's date got it from the option and
    // not from the file.
    t.file_on_disk("GAME.ZIP", 1999, 9, 9);
    // The listing is spelled in upper case here, so -k has to delete the name that was actually
    // found on disk and not the spelling the program asks for.
    write_file(t.files + "/FILES.BBS", "GAME.ZIP Space game\r\n");
    packed_date today = packed_date_today();
    run_result r = t.run({"/D", "-k", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(t.files + "/filelist.bbs"), entries({make_entry(t.area3, "GAME.ZIP", "Space game", today)}));
    EXPECT_FALSE(file_exists(t.files + "/FILES.BBS"));
}

TEST(kvlist2, finds_the_first_area_and_uses_its_listing_directory) {
    bbs_tree t;
    // Differs from the directories on disk in case, for the drive letter as well as for FILES and
    // LISTS, so both paths must be matched without regard to case. The two paths also part the
    // work: files are looked up in the first, listings are read and written in the second.
    file_area first = make_area(5, "Uploads", "e:\\files", "E:\\Lists");
    first.set(file_area::deleted, 1);  // still found: the lister doesn't look at it
    // Shares number 5 with the area before it but points to a directory that does not exist.
    // Choosing it would give a different name on standard output and no entry, so the first match
    // must win.
    file_area second = make_area(5, "Other", "E:\\NOWHERE");
    t.areas({make_area(2, "Two", "E:\\"), first, second});
    t.file_on_disk("GAME.ZIP");
    write_file(t.lists + "/files.bbs", "game.zip Space game\r\n");
    run_result r = t.run({"5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("Preparing to convert area 5: \"Uploads\"....\n") + OPENED_FORWARD +
                         summary({1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(read_file(t.lists + "/filelist.bbs"),
              entries({make_entry(first, "GAME.ZIP", "Space game", pack_date(2001, 3, 5))}));
    EXPECT_FALSE(file_exists(t.files + "/filelist.bbs"));
}

TEST(kvlist2, writes_files_bbs_back_from_filelist) {
    bbs_tree t;
    const file_area& a = t.area3;
    // Two whole records and 100 bytes more. The fragment must neither become a line nor count in
    // "Lines written", which is expected to be 2.
    write_file(t.files + "/filelist.bbs",
               entries({make_entry(a, "GAME.ZIP", "Space game", 1), make_entry(a, "EMPTY.TXT", "", 1)}) +
                   std::string(100, 'z'));  // a trailing fragment is no entry
    // An existing files.bbs is kept; its unterminated last line gets its line end first.
    write_file(t.files + "/files.bbs", "OLD.ZIP kept line");
    // Given together with -f, the -k option still prints its notice, but files.bbs is the output
    // of this run and is read back below, so it must not be deleted.
    run_result r = t.run({"-f", "-k", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(PREPARING_3) + OPENED_BACK + "Lines written:                     2\n");
    EXPECT_EQ(after_banner(r.err),
              "Notice: Translating \"filelist.bbs\" to  \"files.bbs\".\n"
              "Notice: Killing \"files.bbs\" after data transfer.\n");
    // An empty description still leaves the space after the name, giving "EMPTY.TXT " with nothing
    // behind it. The second half of the test shows that such a line compiles back to an empty
    // description.
    EXPECT_EQ(read_file(t.files + "/files.bbs"), "OLD.ZIP kept line\r\nGAME.ZIP Space game\r\nEMPTY.TXT \r\n");

    // Round trip: a fresh files.bbs compiled back gives the same entries.
    bbs_tree u;
    u.file_on_disk("GAME.ZIP");
    u.file_on_disk("EMPTY.TXT");
    // The dates equal the default day of file_on_disk. A line in files.bbs carries no date, so
    // after the round trip the date can come just from the file on disk, and the records match
    // because the two agree.
    std::string listing = entries({make_entry(u.area3, "GAME.ZIP", "Space game", pack_date(2001, 3, 5)),
                                   make_entry(u.area3, "EMPTY.TXT", "", pack_date(2001, 3, 5))});
    write_file(u.files + "/filelist.bbs", listing);
    ASSERT_EQ(u.run({"-f", "3"}).status, 0);
    EXPECT_EQ(read_file(u.files + "/files.bbs"), "GAME.ZIP Space game\r\nEMPTY.TXT \r\n");
    // Without this the compile would append to the old records and the result would hold the two
    // entries twice.
    fs::remove(u.files + "/filelist.bbs");
    ASSERT_EQ(u.run({"3"}).status, 0);
    EXPECT_EQ(read_file(u.files + "/filelist.bbs"), listing);
}

// The listings sysops have, read joined (the default) and single-line (-s,
// one entry per line exactly as the old compiler read it): the entries each
// gives and the summary's counts.
TEST(kvlist2, reads_every_shape_of_listing_joined_and_single_line) {
    // Chosen so that the limit of 256 falls inside the continuation: 250 characters, the joining
    // space and "bcdef" make 256, and "ghij" is lost. Read single-line, the same entry has 250
    // characters and nothing is cut.
    const std::string a250(250, 'a');
    // Every shape is compiled twice in fresh trees, with results of its own for each way of
    // reading. In the overlong shape the name, a space and 505 letters make 511 characters.
    // Single-line reading ends the line there and takes "B.ZIP tail" as the next one, while joined
    // reading treats it all as one line.
    struct shape {
        const char* what;
        std::string files_bbs;
        std::vector<named_text> joined, single;
        // A continuation under a missing or refused file is dropped with it and, when joining,
        // appears in neither the joined nor the comment count. Read single-line it is a comment. A
        // blank line is counted nowhere, but it ends the entry above, so an indented line below it
        // has no file to join and counts as a comment.
        listing_summary joined_counts, single_counts;
    } shapes[] = {
        {"indented",
         "A.ZIP First\r\n    second\r\n\tthird\r\nB.ZIP other\r\n",
         {{"A.ZIP", "First second third"}, {"B.ZIP", "other"}},
         {{"A.ZIP", "First"}, {"B.ZIP", "other"}},
         {2, 2, 0, 0, 0, 0},
         {2, 0, 2, 0, 0, 0}},
        {"| lines",
         "A.ZIP First  \r\n                     | second\r\n|third\r\n",
         {{"A.ZIP", "First second third"}},
         {{"A.ZIP", "First  "}},
         {1, 2, 0, 0, 0, 0},
         {1, 0, 1, 1, 0, 0}},  // |THIRD is a file name there
        {"+ lines",
         "A.ZIP First\r\n  + second\r\n+third\r\n",
         {{"A.ZIP", "First second third"}},
         {{"A.ZIP", "First"}},
         {1, 2, 0, 0, 0, 0},
         {1, 0, 1, 1, 0, 0}},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "A.ZIP First\r\nB.ZIP other\r\n",
         {{"A.ZIP", "First"}, {"B.ZIP", "other"}},
         {{"B.ZIP", "other"}},
         {2, 0, 0, 0, 0, 0},
         {1, 0, 0, 1, 0, 0}},
        {"TAB",
         "A.ZIP\tFirst\tpart\t\tsecond\r\n",
         {{"A.ZIP", "First part  second"}},
         {{"A.ZIP", "First"}},
         {1, 0, 0, 0, 0, 0},
         {1, 0, 0, 0, 0, 1}},
        {"overlong, its tail a file line of its own",
         "C.ZIP " + std::string(505, 'y') + "B.ZIP tail\r\nA.ZIP after\r\n",
         {{"C.ZIP", std::string(256, 'y')}, {"A.ZIP", "after"}},
         {{"C.ZIP", std::string(256, 'y')}, {"B.ZIP", "tail"}, {"A.ZIP", "after"}},
         {2, 0, 0, 0, 0, 1},
         {3, 0, 0, 0, 0, 1}},
        {"CR only",
         "A.ZIP First\r   second\rB.ZIP other\r",
         {{"A.ZIP", "First second"}, {"B.ZIP", "other"}},
         {{"A.ZIP", "First"}, {"B.ZIP", "other"}},
         {2, 1, 0, 0, 0, 0},
         {2, 0, 1, 0, 0, 0}},
        {"LF only",
         "A.ZIP First\n   second\nB.ZIP other\n",
         {{"A.ZIP", "First second"}, {"B.ZIP", "other"}},
         {{"A.ZIP", "First"}, {"B.ZIP", "other"}},
         {2, 1, 0, 0, 0, 0},
         {2, 0, 1, 0, 0, 0}},
        {"Ctrl-Z",
         "A.ZIP First\r\n   second\r\n\x1a"
         "B.ZIP after the mark\r\n\x1a",
         {{"A.ZIP", "First second"}},
         {{"A.ZIP", "First"}},
         {1, 1, 1, 0, 0, 0},
         {1, 0, 2, 0, 0, 0}},
        {"missing files",
         "A.ZIP First\r\n  more\r\nGONE.ZIP not there\r\n  its continuation\r\nB.ZIP other\r\n",
         {{"A.ZIP", "First more"}, {"B.ZIP", "other"}},
         {{"A.ZIP", "First"}, {"B.ZIP", "other"}},
         {2, 1, 0, 1, 0, 0},
         {2, 0, 2, 1, 0, 0}},
        {"13-character names",
         "ABCDEFGHI.ZIP thirteen\r\n  its continuation\r\nABCDEFGH.ZIP twelve\r\n",
         {{"ABCDEFGH.ZIP", "twelve"}},
         {{"ABCDEFGH.ZIP", "twelve"}},
         {1, 0, 0, 0, 1, 0},
         {1, 0, 1, 0, 1, 0}},
        {"comments, blank lines and wildcards",
         "  above every file\r\n-- comment\r\n  under a comment\r\nA.ZIP First\r\n\r\n  under a blank line\r\n"
         "* star\r\n? what\r\nGAME?.ZIP x\r\n  its continuation\r\n",
         {{"A.ZIP", "First"}},
         {{"A.ZIP", "First"}},
         {1, 0, 6, 0, 1, 0},
         {1, 0, 7, 0, 1, 0}},
        {"description only below",
         "A.ZIP\r\n   the text below\r\n",
         {{"A.ZIP", "the text below"}},
         {{"A.ZIP", ""}},
         {1, 1, 0, 0, 0, 0},
         {1, 0, 1, 0, 0, 0}},
        {"joined past 256 characters",
         "A.ZIP " + a250 + "\r\n  bcdefghij\r\n",
         {{"A.ZIP", a250 + " bcdef"}},
         {{"A.ZIP", a250}},
         {1, 1, 0, 0, 0, 1},
         {1, 0, 1, 0, 0, 0}},
        {"control character",
         "A.ZIP desc\x01"
         "cut\r\n  more\r\n",
         {{"A.ZIP", "desc more"}},
         {{"A.ZIP", "desc"}},
         {1, 1, 0, 0, 0, 1},
         {1, 0, 1, 0, 0, 1}},
    };
    for (const shape& c : shapes) {
        for (bool single : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (single ? " (-s)" : ""));
            bbs_tree t;
            // ABCDEFGHI.ZIP and GAME1.ZIP exist on purpose: the too long name and the wildcard
            // GAME?.ZIP must be refused for what they are, not because no such file is found.
            for (const char* n : {"A.ZIP", "B.ZIP", "C.ZIP", "ABCDEFGH.ZIP", "ABCDEFGHI.ZIP", "GAME1.ZIP"})
                t.file_on_disk(n);
            write_file(t.files + "/files.bbs", c.files_bbs);
            run_result r = t.run(single ? std::vector<std::string>{"-s", "3"} : std::vector<std::string>{"3"});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(after_banner(r.err),
                      single ? "Notice: One line per file: continuation lines are not joined.\n" : "");
            EXPECT_EQ(r.out,
                      std::string(PREPARING_3) + OPENED_FORWARD + summary(single ? c.single_counts : c.joined_counts));
            std::vector<file_entry> want;
            for (const named_text& e : single ? c.single : c.joined)
                want.push_back(make_entry(t.area3, e.name, e.description.c_str(), pack_date(2001, 3, 5)));
            EXPECT_EQ(read_file(t.files + "/filelist.bbs"), entries(want));
        }
    }
}

// -v tells every line that gave no entry or lost text, in the order of the
// lines, also where a file not found and the lines after it are told apart.
TEST(kvlist2, verbose_run_tells_each_skipped_line) {
    bbs_tree t;
    t.file_on_disk("A.ZIP");
    write_file(t.files + "/files.bbs",
               "GONE.ZIP not there\r\n"
               "-- comment\r\n"
               "\r\n"
               "   orphan\r\n"
               "VERYLONGNAME1.ZIP x\r\n"
               "*.ZIP all\r\n"
               "A.ZIP " +
                   std::string(300, 'a') + "\r\n" + "\x1a" + "trailing junk\r\n");
    run_result r = t.run({"-v", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(after_banner(r.err),
              "Notice: Line 1 skipped, GONE.ZIP is not in the download directory.\n"
              "Notice: Line 2 skipped as a comment: \"-- comment\".\n"
              "Notice: Line 4 skipped, a continuation line with no file line above: \"   orphan\".\n"
              "Notice: Line 5 refused, its file name is longer than 12 characters: \"VERYLONGNAME1.ZIP x\".\n"
              "Notice: Line 6 skipped as a comment: \"*.ZIP all\".\n"
              "Notice: Line 7: the description of A.ZIP is cut at 256 characters.\n"
              "Notice: Line 8 skipped, it follows an end-of-file mark: \".trailing junk\".\n");
    EXPECT_EQ(r.out, std::string(PREPARING_3) + OPENED_FORWARD + summary({1, 0, 4, 1, 1, 1}));
}

// -f adds its lines the way the file is written: before the end-of-file mark
// that closes it, in its own line end (CR LF for a new file).
TEST(kvlist2, writes_files_bbs_lines_in_the_files_own_shape) {
    const std::string long_tail(5000, 'x');  // the line end lies blocks back from the end
    // The LF and these 4095 letters make 4096 bytes. Reading the file backwards in blocks of that
    // size therefore shows the LF first and its CR one block later, and the pair must still be
    // recognised as CR LF.
    const std::string pad(4095, 'y');        // the LF of a CR LF is the first byte of the last block
    // Marks at the end of the file, even with a line end behind them, stay at the end and the new
    // line goes in front of them. A mark with text after it is part of that text. Where the file
    // has no line end to copy, CR LF is used, also for ending its last line.
    struct case_t {
        const char* what;
        // Keeps a file that is absent apart from one that is empty, as both have an empty text
        // before the run.
        bool exists;
        std::string before, after;  // "" + GAME.ZIP's line
    } cases[] = {
        {"new file", false, "", "GAME.ZIP Space game\r\n"},
        {"empty file", true, "", "GAME.ZIP Space game\r\n"},
        {"CR LF", true, "OLD.ZIP kept\r\n", "OLD.ZIP kept\r\nGAME.ZIP Space game\r\n"},
        {"LF", true, "OLD.ZIP kept\n", "OLD.ZIP kept\nGAME.ZIP Space game\n"},
        {"CR", true, "OLD.ZIP kept\r", "OLD.ZIP kept\rGAME.ZIP Space game\r"},
        {"LF, last line unended", true, "OLD.ZIP kept\nLAST.ZIP x", "OLD.ZIP kept\nLAST.ZIP x\nGAME.ZIP Space game\n"},
        {"mixed: the last line end counts", true, "A.ZIP a\r\nB.ZIP b\n", "A.ZIP a\r\nB.ZIP b\nGAME.ZIP Space game\n"},
        {"CR LF then Ctrl-Z", true, "OLD.ZIP kept\r\n\x1a", "OLD.ZIP kept\r\nGAME.ZIP Space game\r\n\x1a"},
        {"Ctrl-Z after an unended line", true, "OLD.ZIP kept\x1a", "OLD.ZIP kept\r\nGAME.ZIP Space game\r\n\x1a"},
        {"LF, Ctrl-Z and a line end after it", true, "OLD.ZIP kept\n\x1a\x1a\r\n",
         "OLD.ZIP kept\nGAME.ZIP Space game\n\x1a\x1a\r\n"},
        {"only a Ctrl-Z", true, "\x1a", "GAME.ZIP Space game\r\n\x1a"},
        {"Ctrl-Z inside a line is text", true, "OLD.ZIP a\x1a b\n", "OLD.ZIP a\x1a b\nGAME.ZIP Space game\n"},
        {"long last line", true, "OLD.ZIP kept\n" + long_tail,
         "OLD.ZIP kept\n" + long_tail + "\nGAME.ZIP Space game\n"},
        {"CR LF across blocks", true, "A.ZIP x\r\n" + pad, "A.ZIP x\r\n" + pad + "\r\nGAME.ZIP Space game\r\n"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree t;
        // A single record, so the difference between before and after is one line plus whatever
        // line end the old last line lacked.
        write_file(t.files + "/filelist.bbs", entries({make_entry(t.area3, "GAME.ZIP", "Space game", 1)}));
        if (c.exists) write_file(t.files + "/files.bbs", c.before);
        run_result r = t.run({"-f", "3"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(PREPARING_3) + OPENED_BACK + "Lines written:                     1\n");
        EXPECT_EQ(read_file(t.files + "/files.bbs"), c.after);
    }
}

// The listing files are found by the host's spelling rule (the exact name,
// else the all-upper-case one, else the smallest) whether the directory is
// read or, being large, its names are tried one by one.
TEST(kvlist2, finds_the_listing_files_by_one_spelling_rule_in_any_directory) {
    // In the last row no spelling is exact or all upper case, so byte order decides: F comes
    // before f, and in the fourth letter E comes before e, which makes FilES.bbs the smallest of
    // the three.
    struct case_t {
        std::vector<const char*> files_bbs;  // spellings of files.bbs there
        const char* filelist;
        const char* written;  // the one -f adds to
    } cases[] = {
        {{}, "filelist.bbs", "files.bbs"},
        {{"FILES.BBS", "files.bbs"}, "FILELIST.BBS", "files.bbs"},
        {{"Files.bbs", "FILES.BBS"}, "FileList.Bbs", "FILES.BBS"},
        {{"fILES.bbs", "Files.Bbs", "FilES.bbs"}, "fileLIST.bbs", "FilES.bbs"},
    };
    // The tree is made once for each size and shared by all cases, since filling the large
    // directory is slow. That is why each case removes its files at the end.
    for (bool large : {false, true}) {
        bbs_tree t;
        if (large) {
            // Long names make a directory large with few entries.
            const std::string pad(240, 'p');
            struct stat st {};
            // Adds files until the directory itself measures 1 MiB, or 20000 have been made. The
            // stat call comes first in the condition, so the size compared is the one after the
            // last file was added. With the number added, a name has at most 245 characters,
            // within the usual limit of 255.
            for (int i = 0; i < 20000 && (::stat(t.files.c_str(), &st) != 0 || st.st_size < (1 << 20)); ++i)
                write_file(t.files + "/" + pad + std::to_string(i), "");
            if (st.st_size < (1 << 20)) {
                std::printf("note: this file system does not size directories by their entries; large case skipped\n");
                continue;
            }
        }
        for (const case_t& c : cases) {
            SCOPED_TRACE(std::string(large ? "large: " : "small: ") + c.written);
            std::vector<std::string> made;
            for (const char* n : c.files_bbs) {
                // Each spelling holds its own name as text, so the check after the run tells
                // exactly which of the files was added to and that the others kept their content.
                write_file(t.files + "/" + n, std::string(n) + "\r\n");
                made.push_back(n);
            }
            write_file(t.files + "/" + c.filelist, entries({make_entry(t.area3, "GAME.ZIP", "Space game", 1)}));
            made.push_back(c.filelist);
            run_result r = t.run({"-f", "3"});
            ASSERT_EQ(r.status, 0) << r.err;
            for (const char* n : c.files_bbs)
                EXPECT_EQ(read_file(t.files + "/" + n),
                          std::string(n) + "\r\n" + (std::string(n) == c.written ? "GAME.ZIP Space game\r\n" : ""))
                    << n;
            if (c.files_bbs.empty()) {
                EXPECT_EQ(read_file(t.files + "/" + c.written), "GAME.ZIP Space game\r\n");
                made.push_back(c.written);
            }
            for (const std::string& n : made) fs::remove(t.files + "/" + n);
            std::size_t left = 0;
            // The padding names have more than 240 characters, so anything shorter than 200 was
            // left by the run, such as a temporary file or a second spelling of a listing.
            for (const auto& e : fs::directory_iterator(t.files)) left += e.path().filename().string().size() < 200;
            EXPECT_EQ(left, 0u) << "a file more than the listing";
        }
    }
}

TEST(kvlist2, missing_and_unopenable_files_are_fatal) {
    struct case_t {
        const char* what;
        std::vector<std::string> args;
        // A plain function pointer is enough because the lambdas capture nothing. Each gets the
        // fresh tree after GAME.ZIP has been put there and spoils it in its own way.
        void (*prepare)(bbs_tree&);
        std::string err;
    } cases[] = {
        {"no files.bbs", {"3"}, [](bbs_tree&) {}, "Fatal Error: Unable to find/open \"files.bbs\"!\n"},
        {"filelist.bbs is a directory",
         {"3"},
         [](bbs_tree& t) {
             write_file(t.files + "/files.bbs", "GAME.ZIP x\r\n");
             // Upper case on purpose: the directory is met through the search by spelling, so the
             // program must refuse it rather than make a lower-case file beside it.
             fs::create_directories(t.files + "/FILELIST.BBS");
         },
         "Fatal Error: Unable to open/create \"filelist.bbs\"!\n"},
        {"-f without filelist.bbs",
         {"-f", "3"},
         [](bbs_tree&) {},
         "Notice: Translating \"filelist.bbs\" to  \"files.bbs\".\n"
         "Fatal Error: Unable to find/open \"filelist.bbs\"!\n"},
        {"-f, files.bbs is a directory",
         {"-f", "3"},
         [](bbs_tree& t) {
             write_file(t.files + "/filelist.bbs", std::string(384, 'a'));
             fs::create_directories(t.files + "/files.bbs");
         },
         "Notice: Translating \"filelist.bbs\" to  \"files.bbs\".\n"
         "Fatal Error: Unable to find/open \"files.bbs\"!\n"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree t;
        t.file_on_disk("GAME.ZIP");
        c.prepare(t);
        run_result r = t.run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(after_banner(r.err), c.err);
    }
}

// Without filearea.bbs, a Notice says where it was looked for, so that a
// wrong KORVANE (or none) shows.
TEST(kvlist2, a_missing_filearea_bbs_names_the_directory_looked_in) {
    bbs_tree t;
    fs::remove(t.data + "/filearea.bbs");
    const std::string tmp = fs::canonical(t.tmp.path()).string();
    // The third row expects a slash at the end of the directory and the others none, because the
    // text shown differs when KORVANE names something that is not there. "-KORVANE" takes away the
    // setting run() makes.
    const struct {
        const char* what;
        std::vector<std::string> env;
        std::string looked_in;
    } cases[] = {
        {"KORVANE names a directory without it", {}, tmp + "/data"},
        {"no KORVANE: the current directory", {"-KORVANE"}, tmp},
        {"KORVANE names no directory", {"KORVANE=" + tmp + "/nothing"}, tmp + "/nothing/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_result r = t.run({"3"}, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(after_banner(r.err), "Notice: looked for \"filearea.bbs\" in " + c.looked_in +
                                           " (No such file or directory).\n"
                                           "Fatal Error: Unable to find/open \"filearea.bbs\"!\n");
    }
}

TEST(kvlist2, unwritable_listing_directory) {
    // Permission bits do not hold root back, so the write would succeed and there would be nothing
    // to test.
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    bbs_tree t;
    t.file_on_disk("GAME.ZIP");
    write_file(t.files + "/files.bbs", "GAME.ZIP x\r\n");
    ::chmod(t.files.c_str(), 0555);
    // The permissions are given back right after the run and before the checks, so that the
    // temporary tree can be removed whatever the outcome.
    run_result r = t.run({"3"});
    ::chmod(t.files.c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    // files.bbs is opened for update, so a read-only one already stops the run.
    std::string rest = after_banner(r.err);
    EXPECT_TRUE(rest == "Fatal Error: Unable to open/create \"filelist.bbs\"!\n" ||
                rest == "Fatal Error: Unable to find/open \"files.bbs\"!\n")
        << rest;
    EXPECT_FALSE(file_exists(t.files + "/filelist.bbs"));
}

// A write that fails part way (file size limit): the file is put back to its
// size before the run, files.bbs survives -k, and the status is 1.
TEST(kvlist2, failed_write_restores_the_file) {
    bbs_tree t;
    std::string files_bbs;
    // Far more entries than the size limit lets through, so the write has to fail after part of
    // the data has gone out and not at its very start.
    for (int i = 0; i < 400; ++i) {
        std::string n = "F" + std::to_string(i) + ".ZIP";
        t.file_on_disk(n);
        files_bbs += n + " file number " + std::to_string(i) + "\r\n";
    }
    write_file(t.files + "/files.bbs", files_bbs);
    // With records of 384 bytes these two take 768, and the limit for the run becomes 768 + 3 *
    // 384 + 100 = 2020. Writing stops 100 bytes into the fourth new record, so whole records as
    // well as a piece of one have to be taken back.
    std::string before = entries({make_entry(t.area3, "OLD.ZIP", "kept", 1), make_entry(t.area3, "OLD2.ZIP", "", 1)});
    write_file(t.files + "/filelist.bbs", before);
    // The journal, whose own failure is only a notice, is left out: the limit is for the listing.
    run_result r = t.run({"-k", "3"}, {"KORVANE_JOURNAL=off"}, file_size_limit(before.size() + 3 * 384 + 100));
    EXPECT_EQ(r.status, 1);
    // The summary is missing because the counts are printed for a completed compile, and this one
    // stopped while writing.
    EXPECT_EQ(r.out, std::string(PREPARING_3) + OPENED_FORWARD);
    EXPECT_EQ(after_banner(r.err), std::string("Notice: Killing \"files.bbs\" after data transfer.\n") + WRITE_FAILED);
    EXPECT_EQ(read_file(t.files + "/filelist.bbs"), before);
    EXPECT_EQ(read_file(t.files + "/files.bbs"), files_bbs);

    // The other direction is checked the same way.
    std::string listing;
    // Each entry becomes "A.ZIP some words" and CR LF, 18 bytes, so 300 of them need 5400 and run
    // into the limit of 1000.
    for (int i = 0; i < 300; ++i) listing += entries({make_entry(t.area3, "A.ZIP", "some words", 1)});
    write_file(t.files + "/filelist.bbs", listing);
    write_file(t.files + "/files.bbs", "OLD.ZIP kept\r\n");
    r = t.run({"-f", "3"}, {"KORVANE_JOURNAL=off"}, file_size_limit(1000));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(after_banner(r.err),
              "Notice: Translating \"filelist.bbs\" to  \"files.bbs\".\n"
              "Fatal Error: Unable to write to \"files.bbs\" - restoring file to original size!\n");
    EXPECT_EQ(read_file(t.files + "/files.bbs"), "OLD.ZIP kept\r\n");
}

TEST(kvlist2, partial_record_at_the_end_of_filelist_is_replaced) {
    bbs_tree t;
    t.file_on_disk("GAME.ZIP");
    write_file(t.files + "/files.bbs", "GAME.ZIP Space game\r\n");
    std::string old = entries({make_entry(t.area3, "OLD.ZIP", "kept", 1)});
    // Seven bytes that do not fill a record. New entries have to start where the last whole record
    // ends, otherwise each later record would be read shifted by seven bytes.
    write_file(t.files + "/filelist.bbs", old + "partial");
    run_result r = t.run({"3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(after_banner(r.err), "Warning: \"filelist.bbs\" ends in a partial record; new entries replace it.\n");
    EXPECT_EQ(read_file(t.files + "/filelist.bbs"),
              old + entries({make_entry(t.area3, "GAME.ZIP", "Space game", pack_date(2001, 3, 5))}));
}

TEST(kvlist2, unmapped_drive_notice_comes_before_the_error) {
    {
        bbs_tree t;
        // Overrides the default KORVANE with a path on drive D, which run() leaves unmapped. The
        // notice comes first because the path is translated before the file is opened, and it
        // explains the error that follows.
        run_result r = t.run({"3"}, {"KORVANE=D:\\DATA"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(after_banner(r.err),
                  unmapped_drive_notice('D') + "Fatal Error: Unable to find/open \"filearea.bbs\"!\n");
    }
    {  // KORVANE as a BBS path on a mapped drive works like a host path
        bbs_tree t;
        t.file_on_disk("GAME.ZIP");
        write_file(t.files + "/files.bbs", "GAME.ZIP Space game\r\n");
        // Moves the data directory onto the mapped drive and names it in lower case, so both the
        // drive letter and the directory must be found without regard to case.
        fs::rename(t.data, t.e + "/DATA");
        run_result r = t.run({"3"}, {"KORVANE=e:\\data"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(file_exists(t.files + "/filelist.bbs"));
    }
    {  // the listing directory on an unmapped drive
        bbs_tree t;
        // The download directory stays on drive E and just the listing directory is out of reach,
        // which makes files.bbs the first file that cannot be opened.
        t.areas({make_area(3, "Games", "E:\\FILES", "q:\\lists")});
        run_result r = t.run({"3"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(after_banner(r.err),
                  unmapped_drive_notice('Q') + "Fatal Error: Unable to find/open \"files.bbs\"!\n");
    }
    {  // the download directory on an unmapped drive: no file can be found, the listing stays empty
        bbs_tree t;
        // The reverse case is no error: both listings can be opened, the one line names a file
        // that cannot be found, and the run ends with status 0 and an empty filelist.bbs.
        t.areas({make_area(3, "Games", "Q:\\FILES", "E:\\LISTS")});
        write_file(t.lists + "/files.bbs", "GAME.ZIP Space game\r\n");
        run_result r = t.run({"3"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(after_banner(r.err), unmapped_drive_notice('Q'));
        EXPECT_EQ(read_file(t.lists + "/filelist.bbs"), "");
    }
}

namespace {

// kvlist_main in this process with its output sent away.
int run_quietly(std::vector<std::string> args) {
    // The pointers refer to the strings in args, which is this function's own copy. They stay
    // valid until it returns, and the main function may write to them without touching the
    // caller's list.
    std::vector<char*> argv;
    static char prog[] = "kvlist2";
    argv.push_back(prog);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Text still waiting in the buffers belongs to the test run. Without flushing it now, it would
    // come out after the switch and be lost in /dev/null.
    std::fflush(stdout);
    std::fflush(stderr);
    // The duplicates keep the real output streams open while 1 and 2 point elsewhere, and they are
    // the way back to them below.
    int out = dup(1), err = dup(2), null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    int status = kvlist_main(static_cast<int>(args.size() + 1), argv.data());
    // Flushed while the streams still point to /dev/null. Otherwise what the program left in the
    // buffers would appear in the test's own output after the switch back.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    ::close(out);
    ::close(err);
    ::close(null);
    return status;
}

}  // namespace

// Countdown over every file call of a run: whichever single call fails, the
// file written to ends either as it was (status 1) or complete (status 0),
// and files.bbs is only deleted after a complete run.
TEST(kvlist2, any_failing_call_leaves_the_written_file_whole) {
    bbs_tree t;
    std::string files_bbs;
    for (int i = 0; i < 30; ++i) {
        std::string n = "F" + std::to_string(i) + ".ZIP";
        t.file_on_disk(n);
        files_bbs += n + " file " + std::to_string(i) + "\r\n";
    }
    std::string old_entries = entries({make_entry(t.area3, "OLD.ZIP", "kept", 1)});
    std::string forward_after = old_entries;
    // The old line has no line end and the source begins with an OLD.ZIP record as well, so the
    // name is expected twice. Each further entry puts the line end in front of itself, and the
    // last one is added after the loop.
    std::string back_after = "OLD.ZIP kept\r\nOLD.ZIP kept";  // the old line, then every entry
    for (int i = 0; i < 30; ++i) {
        std::string n = "F" + std::to_string(i) + ".ZIP", d = "file " + std::to_string(i);
        forward_after += entries({make_entry(t.area3, n.c_str(), d.c_str(), pack_date(2001, 3, 5))});
        back_after += "\r\n" + n + " " + d;
    }
    back_after += "\r\n";

    struct direction {
        std::vector<std::string> args;
        std::string written, source;  // host names of the file written and the one read
        // The forward cases start with a fragment behind the old record. A failed run has to leave
        // that fragment in place too, while a completed one replaces it.
        std::string written_before, source_before, written_after;
        bool linked;  // a second hard link: the file is written in place
    } directions[] = {
        {{"-k", "3"},
         t.files + "/filelist.bbs",
         t.files + "/files.bbs",
         old_entries + "frag",
         files_bbs,
         forward_after,
         false},
        {{"-k", "3"},
         t.files + "/filelist.bbs",
         t.files + "/files.bbs",
         old_entries + "frag",
         files_bbs,
         forward_after,
         true},
        {{"-f", "-k", "3"},
         t.files + "/files.bbs",
         t.files + "/filelist.bbs",
         "OLD.ZIP kept",
         forward_after,
         back_after,
         false},
    };
    // These runs happen inside the test process, so the settings that run() would hand to a child
    // have to be in its own environment. They are removed again at the end so that later tests do
    // not see them.
    setenv("KORVANE", t.data.c_str(), 1);
    setenv("KORVANE_DRIVE_E", t.e.c_str(), 1);
    for (const direction& d : directions) {
        bool done = false;
        fs::remove(t.lists + "/other-name");
        if (d.linked) {
            // The file must exist before a second name can be made for it. From then on both names
            // show the same data, unless the program replaces the file instead of writing into it.
            write_file(d.written, d.written_before);
            fs::create_hard_link(d.written, t.lists + "/other-name");
        }
        // Call n fails in round n. When n is greater than the number of calls the run makes,
        // nothing fails any more and the loop ends, so the test follows the program if it needs
        // more or fewer calls.
        for (int n = 1; n < 200 && !done; ++n) {
            SCOPED_TRACE(d.args[0] + " failing call " + std::to_string(n));
            write_file(d.written, d.written_before);
            write_file(d.source, d.source_before);
            // The runs share one process, so what an earlier one remembered about the directories
            // is dropped before the files that were just written again are looked up.
            dir_cache_flush();
            fault_io io;
            // Odd rounds fail with an input/output error and even ones with a full disk, so both
            // kinds are spread over the calls without doubling the rounds.
            io.fail_nth(io_call::any, n, n % 2 ? EIO : ENOSPC);
            // The calls that create, write and replace files (a failing stat while
            // looking up a listed file is not this test's case).
            io.only_kinds({io_call::open, io_call::read, io_call::write, io_call::pwrite, io_call::lseek,
                           io_call::fsync, io_call::fdatasync, io_call::ftruncate, io_call::close, io_call::rename,
                           io_call::unlink, io_call::fchmod});
            set_host_io(&io);
            int status = run_quietly(d.args);
            // Taken out before the test reads the results, so that its own file calls are neither
            // counted nor made to fail.
            set_host_io(nullptr);
            std::string now = read_file(d.written);
            done = !io.fired();
            if (d.linked) {
                EXPECT_EQ(read_file(t.lists + "/other-name"), now);
            }
            // Three endings are allowed. With kvintent.dat present, the change was recorded and
            // another run has to complete it. With status 0 the new content is in place, even if
            // one call failed on the way. Otherwise the file is as it was before, and in the first
            // and last case the source is still there.
            if (status != 0 && file_exists(t.data + "/kvintent.dat")) {
                // Recorded before the failure: the next program's look at the data finishes it.
                EXPECT_EQ(run_quietly({"99"}), 1);
                now = read_file(d.written);
                EXPECT_FALSE(file_exists(t.data + "/kvintent.dat"));
                EXPECT_EQ(now, d.written_after);
                EXPECT_TRUE(file_exists(d.source));  // -k waits for a run that wrote it all
            } else if (status == 0) {
                EXPECT_EQ(now, d.written_after);
            } else {
                EXPECT_EQ(status, 1);
                EXPECT_EQ(now, d.written_before);
                EXPECT_TRUE(file_exists(d.source));
            }
            if (done) {
                EXPECT_EQ(status, 0);
            }
        }
        // Fails if even call 199 still hit something, which would mean that the later calls of the
        // run were not tried and the bound has to be raised.
        EXPECT_TRUE(done);
    }
    unsetenv("KORVANE");
    unsetenv("KORVANE_DRIVE_E");
}

// A new copy that cannot take the listing's name after all (a mount point
// between them) leaves the listing to be rewritten in place: the second
// making of the contents reads the source from its start again.
TEST(kvlist2, a_listing_rewritten_in_place_after_a_refused_rename_gets_every_entry) {
    bbs_tree t;
    t.file_on_disk("GAME.ZIP");
    std::string old = entries({make_entry(t.area3, "OLD.ZIP", "kept", 1)});
    std::string game = entries({make_entry(t.area3, "GAME.ZIP", "Space game", pack_date(2001, 3, 5))});
    setenv("KORVANE", t.data.c_str(), 1);
    setenv("KORVANE_DRIVE_E", t.e.c_str(), 1);
    struct direction {
        std::vector<std::string> args;
        std::string written, want;
    } directions[] = {
        {{"3"}, t.files + "/filelist.bbs", old + game},
        {{"-f", "3"}, t.files + "/files.bbs", "OLD.ZIP kept\r\nGAME.ZIP Space game\r\n"},
    };
    for (const direction& d : directions) {
        SCOPED_TRACE(d.args[0]);
        // Both files are set up for the direction at hand: the one written holds the old content
        // and the other the single new entry, so a wrong or doubled reading of the source shows in
        // the result.
        write_file(t.files + "/files.bbs", d.args[0] == "-f" ? "OLD.ZIP kept\r\n" : "GAME.ZIP Space game\r\n");
        write_file(t.files + "/filelist.bbs", d.args[0] == "-f" ? game : old);
        dir_cache_flush();
        fault_io io;
        // A first rename would fail with EXDEV. The check after the run expects this failure to be
        // still unused, so both directions have to reach the full result without renaming
        // anything.
        io.fail_nth(io_call::rename, 1, EXDEV);
        set_host_io(&io);
        int status = run_quietly(d.args);
        set_host_io(nullptr);
        EXPECT_FALSE(io.fired());  // a listing is never renamed over: no rename is tried
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read_file(d.written), d.want);
    }
    unsetenv("KORVANE");
    unsetenv("KORVANE_DRIVE_E");
}

// Listing files that are not regular files are refused at once: a FIFO never
// makes the program wait, a link to a device is never written to.
TEST(kvlist2, refuses_listing_files_that_are_not_regular_files) {
    struct case_t {
        const char* what;
        std::vector<std::string> args;
        const char* name;  // in the listing directory
        bool fifo;         // else a link to /dev/null
        std::string err;   // after the banner
    } cases[] = {
        {"files.bbs a FIFO", {"3"}, "files.bbs", true, "Fatal Error: \"files.bbs\" is not a regular file!\n"},
        {"files.bbs a device", {"3"}, "files.bbs", false, "Fatal Error: \"files.bbs\" is not a regular file!\n"},
        {"filelist.bbs a FIFO", {"3"}, "filelist.bbs", true, "Fatal Error: \"filelist.bbs\" is not a regular file!\n"},
        {"filelist.bbs a device",
         {"3"},
         "filelist.bbs",
         false,
         "Fatal Error: \"filelist.bbs\" is not a regular file!\n"},
        {"-f, filelist.bbs a FIFO",
         {"-f", "3"},
         "filelist.bbs",
         true,
         "Notice: Translating \"filelist.bbs\" to  \"files.bbs\".\n"
         "Fatal Error: \"filelist.bbs\" is not a regular file!\n"},
        {"-f, files.bbs a device",
         {"-f", "3"},
         "files.bbs",
         false,
         "Notice: Translating \"filelist.bbs\" to  \"files.bbs\".\n"
         "Fatal Error: \"files.bbs\" is not a regular file!\n"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        bbs_tree t;
        t.file_on_disk("GAME.ZIP");
        write_file(t.files + "/files.bbs", "GAME.ZIP Space game\r\n");
        write_file(t.files + "/filelist.bbs", entries({make_entry(t.area3, "OLD.ZIP", "kept", 1)}));
        std::string p = t.files + "/" + c.name;
        // Both files are made in good order first and then just the named one is replaced, so the
        // error can come from nothing else.
        fs::remove(p);
        if (c.fifo)
            ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
        else
            ASSERT_EQ(symlink("/dev/null", p.c_str()), 0);
        // An ordinary open of a FIFO for reading waits until somebody writes to it. If the program
        // did that, this call would not return, so its coming back is part of the test.
        run_result r = t.run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(after_banner(r.err), c.err);
        struct stat st {};
        // lstat looks at the name itself and not at the target of a link. The FIFO or link must
        // still be there, neither deleted nor replaced by a regular file.
        ASSERT_EQ(lstat(p.c_str(), &st), 0);
        EXPECT_TRUE(c.fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
    }
}

// A listing shared through a hard link is added to in place, so both names
// show the new entries; a symbolic link stays a link to the file it names.
TEST(kvlist2, linked_listings_keep_their_links) {
    bbs_tree t;
    t.file_on_disk("GAME.ZIP");
    write_file(t.files + "/files.bbs", "GAME.ZIP Space game\r\n");
    std::string old = entries({make_entry(t.area3, "OLD.ZIP", "kept", 1)});
    std::string after = old + entries({make_entry(t.area3, "GAME.ZIP", "Space game", pack_date(2001, 3, 5))});
    write_file(t.files + "/filelist.bbs", old);
    fs::create_hard_link(t.files + "/filelist.bbs", t.lists + "/copy.bbs");
    ASSERT_EQ(t.run({"3"}).status, 0);
    EXPECT_EQ(read_file(t.lists + "/copy.bbs"), after);
    // A replaced file would have a link count of 1 and leave copy.bbs with the old content. The
    // count of 2 shows that both names still belong to one file.
    EXPECT_EQ(fs::hard_link_count(t.files + "/filelist.bbs"), 2u);

    fs::remove(t.files + "/filelist.bbs");
    write_file(t.lists + "/real.bbs", old);
    // The old listing goes to a file in another directory and the expected name becomes a link to
    // it, so writing has to follow the link and leave the link itself in place.
    fs::create_symlink(t.lists + "/real.bbs", t.files + "/filelist.bbs");
    ASSERT_EQ(t.run({"3"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(t.files + "/filelist.bbs"));
    EXPECT_EQ(read_file(t.lists + "/real.bbs"), after);
}

// The owner and group of a listing stay when another account in its group
// adds to it (the sysop compiling the BBS's listing).
TEST(kvlist2, another_account_keeps_owner_and_group) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to set up files of two accounts";
    if (!file_exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
    program_for_account kvlist2(KV_KVLIST2_EXE);
    // An empty path means the program could not be made available to the other account, and the
    // test is then skipped with the reason given.
    if (kvlist2.path().empty()) GTEST_SKIP() << kvlist2.why_not();
    bbs_tree t;
    // Plain numbers are enough for chown and setuid, so no such accounts need to exist on the
    // machine. The two users share nothing but the group, which is how the sysop is allowed to
    // write.
    const uid_t bbs = 4711, sysop = 4712;
    const gid_t group = 4713;
    t.file_on_disk("GAME.ZIP");
    write_file(t.files + "/files.bbs", "GAME.ZIP Space game\r\n");
    std::string old = entries({make_entry(t.area3, "OLD.ZIP", "kept", 1)});
    write_file(t.files + "/filelist.bbs", old);
    for (const std::string& p : {t.tmp.path(), t.data, t.e, t.files, t.lists}) ::chmod(p.c_str(), 0775);
    ASSERT_EQ(::chown(t.files.c_str(), bbs, group), 0);
    ASSERT_EQ(::chown((t.files + "/filelist.bbs").c_str(), bbs, group), 0);
    // Group write permission is what lets the second account add to the listing. The same bits are
    // expected again after the run.
    ASSERT_EQ(::chmod((t.files + "/filelist.bbs").c_str(), 0664), 0);
    ::chmod((t.files + "/files.bbs").c_str(), 0666);
    for (const std::string& p : {t.tmp.path(), t.data, t.e}) ::chmod(p.c_str(), 0777);
    run_result r = t.run(
        {"3"}, {},
        [&] {
            // The order counts: once setuid has given up root, the process may no longer change
            // its groups. If a step fails the child leaves with 99, so the test cannot pass while
            // still running as root.
            if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(sysop) != 0) _exit(99);
        },
        kvlist2.path());
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat((t.files + "/filelist.bbs").c_str(), &st), 0);
    // A listing replaced by a new file would belong to the sysop who ran the program. The owner
    // being still the BBS account shows that the existing file was kept.
    EXPECT_EQ(st.st_uid, bbs);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(read_file(t.files + "/filelist.bbs"),
              old + entries({make_entry(t.area3, "GAME.ZIP", "Space game", pack_date(2001, 3, 5))}));
}

namespace {

// Starts kvlist2 and kills it after `delay_us`; true when it was still running.
bool kill_run_after(const bbs_tree& t, const std::vector<std::string>& args, long delay_us) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("KORVANE", t.data.c_str(), 1);
        setenv("KORVANE_DRIVE_E", t.e.c_str(), 1);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        std::string prog = KV_KVLIST2_EXE;
        argv.push_back(prog.data());
        // execv wants pointers to writable text, and args is constant, so the child makes its own
        // copy.
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(prog.c_str(), argv.data());
        // Reached just when the program could not be started. _exit leaves without running the
        // exit handlers of the test process, of which the child is a copy.
        _exit(127);
    }
    // Splits microseconds into seconds and nanoseconds: 1500000 gives 1 second and 500000000
    // nanoseconds.
    timespec ts{delay_us / 1000000, (delay_us % 1000000) * 1000};
    nanosleep(&ts, nullptr);
    // Sending the signal also succeeds for a child that has finished but has not been waited for,
    // so this alone does not prove that the run was interrupted. The status from waitpid decides,
    // and waiting after the kill keeps the number from being reused in between.
    bool running = ::kill(pid, SIGKILL) == 0;
    int st = 0;
    waitpid(pid, &st, 0);
    return running && WIFSIGNALED(st);
}

}  // namespace

// A run killed at any moment leaves filelist.bbs with its old records or with
// its old records and every new one, and files.bbs (-k) is gone only with the
// second.
TEST(kvlist2, a_killed_run_leaves_the_old_listing_or_the_whole_new_one) {
    bbs_tree t;
    std::string files_bbs;
    // Enough entries to make the run long, so that kills at evenly spread moments can hit
    // different stages of it.
    const int count = 3000;
    std::string old = entries({make_entry(t.area3, "OLD.ZIP", "kept", 1)});
    std::string after = old;
    for (int i = 0; i < count; ++i) {
        std::string n = "F" + std::to_string(i) + ".ZIP", d = "file number " + std::to_string(i);
        write_file(t.files + "/" + n, "x");
        files_bbs += n + " " + d + "\r\n";
    }
    // Dated with the files as they are: -d gives every entry today's date.
    packed_date today = packed_date_today();
    for (int i = 0; i < count; ++i) {
        std::string n = "F" + std::to_string(i) + ".ZIP", d = "file number " + std::to_string(i);
        after += entries({make_entry(t.area3, n.c_str(), d.c_str(), today)});
    }
    // The quickest of three whole runs sets the kills' schedule, so that one
    // slowed by a busy machine does not put most kills after the run's end.
    long full_us = 0;
    // Each round also checks the uninterrupted result, so the comparisons after the kills rest on
    // an expected listing that has been seen to be right.
    for (int round = 0; round < 3; ++round) {
        auto started = std::chrono::steady_clock::now();
        write_file(t.files + "/filelist.bbs", old);
        write_file(t.files + "/files.bbs", files_bbs);
        ASSERT_EQ(t.run({"-d", "3"}).status, 0);
        ASSERT_EQ(read_file(t.files + "/filelist.bbs"), after);
        long us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
        if (round == 0 || us < full_us) full_us = us;
    }
    int killed = 0;
    for (int step = 0; step < 40; ++step) {
        // The steps spread from no delay at all to 39/30, or 1.3 times, the quickest full run:
        // step 15 is halfway and step 30 the full time. The last ones allow for runs that take
        // longer than the quickest.
        long delay = full_us * step / 30;
        SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
        write_file(t.files + "/filelist.bbs", old);
        write_file(t.files + "/files.bbs", files_bbs);
        // Counts just the runs that were really cut short, as later delays may well outlast the
        // program.
        killed += kill_run_after(t, {"-d", "-k", "3"}, delay);
        // The next program to look at the data (here kvlist2 for an area there is not) finishes or undoes the run.
        t.run({"99"});
        EXPECT_FALSE(file_exists(t.data + "/kvintent.dat"));
        std::string now = read_file(t.files + "/filelist.bbs");
        EXPECT_TRUE(now == old || now == after) << now.size() << " bytes";
        // There is no matching check for the new listing: a kill may fall after the entries are in
        // place and before -k deletes files.bbs, so the file may then be there or not.
        if (now == old) {
            EXPECT_TRUE(file_exists(t.files + "/files.bbs"));
        }
    }
    // Guards the test itself. If nearly every run finished before its kill, the checks above would
    // have proved nothing about interrupted runs.
    EXPECT_GT(killed, 5);

    // The next run clears away what the killed ones left beside the listing.
    write_file(t.files + "/filelist.bbs", old);
    write_file(t.files + "/files.bbs", files_bbs);
    ASSERT_EQ(t.run({"-d", "3"}).status, 0);
    EXPECT_EQ(read_file(t.files + "/filelist.bbs"), after);
    // rfind with position 0 matches just at the start of a name, so npos means that the name does
    // not begin with ".filelist.bbs.", the form of the leftovers looked for.
    for (const auto& entry : fs::directory_iterator(t.files))
        EXPECT_EQ(entry.path().filename().string().rfind(".filelist.bbs.", 0), std::string::npos) << entry.path();
}

// Whether a name is a regular file comes from the directory listing where it
// can; a link is followed to see, with or without the dates.
TEST(kvlist2, links_in_the_download_directory) {
    // With -d the date of a file is not needed, so the program could do without asking for it.
    // Both rounds must still accept and reject the same names.
    for (bool today : {false, true}) {
        SCOPED_TRACE(today ? "-d" : "dates from the files");
        bbs_tree t;
        t.file_on_disk("REAL.ZIP", 1999, 9, 9);
        fs::create_directories(t.files + "/SUBDIR");
        // The target is relative to the directory of the link. The entry is expected under the
        // link's own name but with the date of the file it leads to.
        fs::create_symlink("REAL.ZIP", t.files + "/LINK.ZIP");
        fs::create_symlink("SUBDIR", t.files + "/DIRLINK.ZIP");
        // This name has exactly 12 characters, so it is not refused for its length and is dropped
        // because its target does not exist.
        fs::create_symlink("NOWHERE.ZIP", t.files + "/DANGLING.ZIP");
        write_file(t.files + "/files.bbs",
                   "LINK.ZIP to a file\r\nDIRLINK.ZIP to a directory\r\nDANGLING.ZIP to nothing\r\n"
                   "SUBDIR a directory\r\nREAL.ZIP the file\r\n");
        std::vector<std::string> args = {"3"};
        if (today) args.insert(args.begin(), "-d");
        run_result r = t.run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        packed_date date = today ? packed_date_today() : pack_date(1999, 9, 9);
        EXPECT_EQ(read_file(t.files + "/filelist.bbs"), entries({make_entry(t.area3, "LINK.ZIP", "to a file", date),
                                                                 make_entry(t.area3, "REAL.ZIP", "the file", date)}));
    }
}

// A listing kvlist2 makes gets the bits of config.bbs whatever the umask, and
// its directory's group, so the BBS can go on writing it.
TEST(kvlist2, a_new_listing_gets_the_bits_of_config_bbs_and_its_directorys_group) {
    bbs_tree t;
    t.file_on_disk("GAME.ZIP");
    write_file(t.files + "/files.bbs", "GAME.ZIP A game\r\n");
    write_file(t.data + "/config.bbs", std::string(2043, '\0'));
    // The bits a new listing is expected to take over. They differ from the usual 0644, so they
    // cannot come about by default.
    ASSERT_EQ(::chmod((t.data + "/config.bbs").c_str(), 0660), 0);
    if (::geteuid() == 0) {
        // Giving a directory to a foreign group needs root, so the group is set and checked just
        // then, while the permission bits are tested for any account.
        ASSERT_EQ(::chown(t.files.c_str(), 0, 4100), 0);
    }
    // A umask of 077 would turn 0660 into 0600 for a file made in the ordinary way. Seeing 0660
    // afterwards means the program set the bits itself after making the file.
    run_result r = t.run({"3"}, {}, [] { ::umask(077); });
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat((t.files + "/filelist.bbs").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    if (::geteuid() == 0) {
        EXPECT_EQ(st.st_gid, 4100u);
    }
}
