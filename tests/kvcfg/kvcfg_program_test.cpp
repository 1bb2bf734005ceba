// kvcfg run as a process on a demonstration board: exit statuses, all-or-none
// imports, each problem check finds, get and set.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>

#include "bbsdata/records.h"
#include "kvcfg_fixture.h"

namespace {

// Each call is a process of its own that gets the board through its environment. Nothing is
// carried over in memory, so a test that reads back with get sees what set or import left in the
// files.
run_result kvcfg(const demo_board& b, const std::vector<std::string>& args, const std::string& cwd = "") {
    return run_program(KV_KVCFG_EXE, args, b.env(), cwd);
}

// Reads the whole file, overwrites bytes.size() bytes from off and writes it all back. The length
// stays the same as long as the span lies inside the file, which keeps later records at their
// offsets; a span running past the end would make the file longer, and an off beyond the end makes
// replace throw.
void patch(const std::string& path, std::size_t off, const std::string& bytes) {
    std::string s = read_file(path);
    s.replace(off, bytes.size(), bytes);
    write_file(path, s);
}

// A 16-bit number low byte first, as the patched fields hold it: 7 gives 07 00, and 5537 (hex
// 15A1) gives A1 15. Bits above the sixteenth are lost.
std::string u16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The demo board with a listing for every area, so check finds nothing.
struct clean_board : demo_board {
    // Without these listings check would report "no listing" for the areas that lack one, and the
    // planted tests, which compare the whole output, would see lines they did not plant.
    clean_board() {
        std::string areas = read_file(path("filearea.bbs"));
        // An area record is 169 bytes. The bound takes whole records, so a fragment at the end of
        // the file is not copied into a file_area.
        for (std::size_t pos = 0; pos + 169 <= areas.size(); pos += 169) {
            file_area a;
            std::memcpy(a.data(), areas.data() + pos, 169);
            std::string dir = listing_directory(a);  // C:\FILES\X
            // substr(3) drops the drive and its backslash: C:\FILES\X becomes FILES\X under the
            // data directory, which stands for drive C:.
            std::string host = data + "/" + dir.substr(3);
            for (char& ch : host)
                if (ch == '\\') ch = '/';
            // Only the part after the data directory is put in lower case, as the board's
            // directories are on disk. The data directory's own path may hold capitals and has to
            // stay as it is.
            std::string lower;
            for (char ch : host.substr(data.size()))
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            std::string real = data + lower;
            // The result is not looked at, because the directory often exists already. mkdir makes
            // one level, so the parent has to be there.
            mkdir(real.c_str(), 0755);
            // A listing that is already there keeps its entries; the others become empty files,
            // which check accepts as listings without entries.
            if (!file_exists(real + "/filelist.bbs")) write_file(real + "/filelist.bbs", "");
        }
    }
};

TEST(KvcfgProgram, HelpVersionAndUsage) {
    demo_board b;
    run_result r = kvcfg(b, {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* item : {"kvcfg export", "kvcfg import", "kvcfg check", "kvcfg get", "kvcfg set", "kvcfg schema",
                             "KORVANE_LOCK_WAIT", "Exit status", "Schemas: /"})
        EXPECT_NE(r.out.find(item), std::string::npos) << item;
    // A value that reads like an option is still the option, as with every program.
    r = kvcfg(b, {"set", "config.bbs_name", "--version"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the start, so this tests that the output begins with
    // the version line.
    EXPECT_EQ(r.out.rfind("kvcfg (Korvane configuration tools) ", 0), 0u);
    // The name is still the demo's own, so the call that printed the version did not also carry
    // out the set.
    EXPECT_EQ(kvcfg(b, {"get", "config.bbs_name"}).out, "The Lighthouse BBS\n");
    // Status 1 is for a command line kvcfg cannot act on: no command, an unknown command or an
    // unknown file name. Status 2, further down, is for a well-formed request whose file is not
    // there.
    EXPECT_EQ(kvcfg(b, {}).status, 1);
    EXPECT_EQ(kvcfg(b, {"frobnicate"}).status, 1);
    EXPECT_EQ(kvcfg(b, {"export", "nosuch.bbs"}).status, 1);
    temp_dir out;
    EXPECT_EQ(kvcfg(b, {"export", "kvconf.cfg", "-o", out.path()}).status, 2);  // the demo has none
    EXPECT_EQ(kvcfg(b, {"import", out.file("nosuch.json")}).status, 2);
}

// The help names the schemas where an installed tree keeps them beside the
// program, wherever its prefix was put.
TEST(KvcfgProgram, HelpNamesTheSchemasOfTheInstalledTree) {
    temp_dir tree;
    mkdir(tree.file("bin").c_str(), 0755);
    // Parents come before children in the list, since each mkdir makes a single level.
    for (const char* d : {"share", "share/kvcfg", "share/kvcfg/schema"}) mkdir(tree.file(d).c_str(), 0755);
    write_file(tree.file("bin/kvcfg"), read_file(KV_KVCFG_EXE));
    // The copy was written as plain data, so it needs its execute bits before it can be run.
    chmod(tree.file("bin/kvcfg").c_str(), 0755);
    run_result r = run_program(tree.file("bin/kvcfg"), {"--help"});
    EXPECT_EQ(r.status, 0);
    // The expected text uses the resolved path, so the comparison holds even where the temporary
    // directory is reached through a symbolic link. With a null buffer realpath allocates the
    // result, which is freed once it has been copied into root.
    char* real = realpath(tree.path().c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string root = real;
    std::free(real);
    EXPECT_NE(r.out.find("Schemas: " + root + "/share/kvcfg/schema\n"), std::string::npos) << r.out;
}

// A data directory that is missing or holds no board is an error, not a clean
// board with nothing to export.
TEST(KvcfgProgram, ADataDirectoryWithoutABoardGivesStatus2) {
    temp_dir empty, out;
    const struct {
        std::string dir, says;
    } dirs[] = {{empty.file("nosuch") + "/", "does not exist"}, {empty.path() + "/", "holds no data file"}};
    // Both commands are tried on both directories: check must not pass for lack of anything to
    // examine, and export must not succeed with no documents.
    for (const auto& d : dirs)
        for (const std::vector<std::string>& args : {std::vector<std::string>{"check"}, {"export", "-o", out.path()}}) {
            run_result r = run_program(KV_KVCFG_EXE, args, {"KORVANE=" + d.dir});
            EXPECT_EQ(r.status, 2) << d.dir << " " << args[0];
            // The message is compared whole, so the directory appears as it was given, with its
            // final slash.
            EXPECT_EQ(r.err, "kvcfg: the data directory " + d.dir + " " + d.says + "\n") << args[0];
            EXPECT_EQ(r.out, "");
        }
}

// A data file that is a device or a pipe is refused at once, naming it.
TEST(KvcfgProgram, ADataFileThatIsNotARegularFileIsRefusedAtOnce) {
    demo_board b;
    // The name has to be free first, as create_symlink throws when it is taken.
    std::filesystem::remove(b.path("config.bbs"));
    // Reading /dev/full yields zero bytes without end, so a kvcfg that read before looking at the
    // file's type would not come back.
    std::filesystem::create_symlink("/dev/full", b.path("config.bbs"));
    temp_dir out;
    run_result r = run_program(KV_KVCFG_EXE, {"export", "-o", out.path(), "config.bbs"}, b.env());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("config.bbs: not a regular file"), std::string::npos) << r.err;
}

// The committed schemas accept what export writes (never skipped: the test
// command installs the validator).
TEST(KvcfgProgram, ExportedDocumentsMatchTheirSchemas) {
    ASSERT_EQ(run_program("/usr/bin/env", {"python3", "-c", "import jsonschema"}).status, 0)
        << "python3 has no jsonschema module: tools/install-deps installs python3-jsonschema";
    demo_board b;
    temp_dir out;
    ASSERT_EQ(kvcfg(b, {"export", "-o", out.path()}).status, 0);
    // The script picks the schema by the document's own "kind", checks that the schema itself is
    // valid, and prints every mismatch before it exits with 1, so one run shows all that is wrong.
    const std::string script =
        "import json, glob, sys, jsonschema\n"
        "bad = 0\n"
        "for f in glob.glob(sys.argv[1] + '/*.json'):\n"
        "    d = json.load(open(f))\n"
        "    s = json.load(open(sys.argv[2] + '/' + d['kind'] + '.schema.json'))\n"
        "    jsonschema.Draft202012Validator.check_schema(s)\n"
        "    for e in jsonschema.Draft202012Validator(s).iter_errors(d):\n"
        "        print(f, e.message); bad = 1\n"
        "sys.exit(bad)\n";
    run_result r = run_program("/usr/bin/env",
                               {"python3", "-c", script, out.path(), std::string(KV_SOURCE_DIR) + "/kvcfg/schema"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(KvcfgProgram, ExportThenImportLeavesEveryFileAsItWas) {
    demo_board b;
    temp_dir out;
    ASSERT_EQ(kvcfg(b, {"export", "-o", out.path()}).status, 0);
    std::vector<std::string> docs;
    for (const char* n : {"config.bbs", "msgarea.bbs", "filearea.bbs", "events.bbs", "userlist.bbs", "MAIN.MNU",
                          "FILES.MNU", "sales.ad"})
        docs.push_back(out.file(std::string(n) + ".json"));
    // A listing's document is named by its area number, not by its file name, because listings of
    // different areas are all called filelist.bbs.
    docs.push_back(out.file("filelist-2.json"));
    std::vector<std::string> before;
    for (const char* n : {"config.bbs", "msgarea.bbs", "userlist.bbs", "sales.ad"})
        before.push_back(read_file(b.path(n)));
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), docs.begin(), docs.end());
    struct stat st_before {
    }, st_after{};
    // A file replaced by rename gets another inode. Comparing the numbers shows what equal bytes
    // cannot: that userlist.bbs was not put in place anew.
    stat(b.path("userlist.bbs").c_str(), &st_before);
    run_result r = kvcfg(b, args);
    EXPECT_EQ(r.status, 0) << r.err;
    stat(b.path("userlist.bbs").c_str(), &st_after);
    EXPECT_EQ(st_after.st_ino, st_before.st_ino) << "an unchanged file is not rewritten";
    // k steps through before, so this list of names must keep the order of the one that filled it.
    int k = 0;
    for (const char* n : {"config.bbs", "msgarea.bbs", "userlist.bbs", "sales.ad"})
        EXPECT_EQ(read_file(b.path(n)), before[k++]) << n;
}

// Moving a board: its documents imported into directories that hold no data file yet.
TEST(KvcfgProgram, AWholeBoardImportsIntoAnEmptyDataDirectory) {
    demo_board b;
    temp_dir out;
    ASSERT_EQ(kvcfg(b, {"export", "-o", out.path()}).status, 0);
    std::vector<std::string> docs, files;
    run_result list = run_program("/usr/bin/find", {b.data, "-type", "f", "-not", "-name", "files.bbs"});
    std::map<std::string, std::string> before;
    // Takes one path per line of find's output; end is the newline that closes it, and the loop
    // stops when there is no further newline.
    for (std::size_t pos = 0, end; (end = list.out.find('\n', pos)) != std::string::npos; pos = end + 1) {
        std::string f = list.out.substr(pos, end - pos);
        std::string name = f.substr(f.rfind('/') + 1);
        bool data = name.find('.') != std::string::npos &&
                    (name.ends_with(".bbs") || name.ends_with(".MNU") || name.ends_with(".ad"));
        if (!data) continue;
        // The bytes are kept before the file is removed. The directories stay, so the import finds
        // them without any data files.
        before[f] = read_file(f);
        std::remove(f.c_str());
    }
    // Guards the comparison at the end, which would pass without testing anything if the filter
    // above had matched no file.
    ASSERT_GE(before.size(), 9u);
    std::vector<std::string> args = {"import"};
    for (const char* n : {"MAIN.MNU", "FILES.MNU", "MESSAGE.MNU", "config.bbs", "msgarea.bbs", "filearea.bbs",
                          "events.bbs", "userlist.bbs", "sales.ad"})
        args.push_back(out.file(std::string(n) + ".json"));
    // The document gives its area as a number, and the directory comes from that area's record.
    // filearea.bbs was removed above, so the record has to come from the document imported in the
    // same call.
    args.push_back(out.file("filelist-2.json"));
    run_result r = kvcfg(b, args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Goes over the files that were removed, not over the documents passed, so a data file that no
    // document restores is noticed too.
    for (const auto& [f, bytes] : before) EXPECT_EQ(read_file(f), bytes) << f;
}

TEST(KvcfgProgram, OneBadDocumentWritesNoneOfThem) {
    demo_board b;
    temp_dir out;
    ASSERT_EQ(kvcfg(b, {"export", "msgarea.bbs", "events.bbs", "-o", out.path()}).status, 0);
    std::string msg = read_file(out.file("msgarea.bbs.json"));
    // 14 is the length of "Games Corner" with its quotes. The new name is shorter, which does no
    // harm in a JSON text.
    msg.replace(msg.find("\"Games Corner\""), 14, "\"Game Room\"");
    write_file(out.file("msgarea.bbs.json"), msg);
    std::string ev = read_file(out.file("events.bbs.json"));
    // 5 is just below the accepted range of 6-255, so the document is still well-formed JSON and
    // is refused for its value alone.
    ev.replace(ev.find("\"errorlevel\": 10"), 16, "\"errorlevel\": 5");
    write_file(out.file("events.bbs.json"), ev);
    std::string before = read_file(b.path("msgarea.bbs"));
    // The good document comes first: an import that wrote each file as soon as its document passed
    // would have changed msgarea.bbs before reaching the bad one.
    run_result r = kvcfg(b, {"import", out.file("msgarea.bbs.json"), out.file("events.bbs.json")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("events.bbs.json: line "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("$.records[0].errorlevel: out of range: 6-255"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(b.path("msgarea.bbs")), before);
    // Alone, the good one is written.
    EXPECT_EQ(kvcfg(b, {"import", out.file("msgarea.bbs.json")}).status, 0);
    EXPECT_NE(read_file(b.path("msgarea.bbs")).find("Game Room"), std::string::npos);
}

// Another account that may read the board but not write it: import is refused
// with the reason, and the files stay as they were.
TEST(KvcfgProgram, AnAccountThatMayNotWriteTheBoardChangesNothing) {
    // Running as another account takes root's rights and the setpriv program; without them the
    // test is skipped, not failed.
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    program_for_account kvcfg_exe(KV_KVCFG_EXE);
    if (kvcfg_exe.path().empty()) GTEST_SKIP() << kvcfg_exe.why_not();
    demo_board b;
    temp_dir out;
    ASSERT_EQ(kvcfg(b, {"export", "msgarea.bbs", "-o", out.path()}).status, 0);
    std::string doc = read_file(out.file("msgarea.bbs.json"));
    doc.replace(doc.find("\"Games Corner\""), 14, "\"Game Room\"");
    write_file(out.file("msgarea.bbs.json"), doc);
    // Directories get 0755 and files 0644, so the other account can reach and read all it needs
    // and the refusal must come from writing. The data directory is closed to it as well, so it
    // cannot put a new file in place by rename either.
    for (const std::string& p : {out.path(), out.file("msgarea.bbs.json"), b.tmp.path(), b.data, b.path("msgarea.bbs")})
        chmod(p.c_str(), p.ends_with(".json") || p.ends_with(".bbs") ? 0644 : 0755);
    std::string before = read_file(b.path("msgarea.bbs"));
    // Clearing the groups matters: the supplementary groups of root would otherwise stay with the
    // process and might grant access.
    run_result r = run_program(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", kvcfg_exe.path(), "import", out.file("msgarea.bbs.json")},
        b.env());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(b.path("msgarea.bbs")), before);
}

// The board's own account, with a file it made read-only: the editor's
// replacement may still put a new file in its place, and so may set (the
// file keeps its mode).
TEST(KvcfgProgram, AReadOnlyFileOfTheBoardsOwnAccountIsStillReplaced) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    program_for_account kvcfg_exe(KV_KVCFG_EXE);
    if (kvcfg_exe.path().empty()) GTEST_SKIP() << kvcfg_exe.why_not();
    demo_board b;
    // The account owns the data directory after the chown, but it must also be able to pass
    // through the temporary directory above it.
    chmod(b.tmp.path().c_str(), 0755);
    ASSERT_EQ(run_program("/bin/chown", {"-R", "65534:65534", b.data}).status, 0);
    // Mode 0444 stops even the owner from opening the file for writing. Renaming a new file over
    // it needs write permission on the directory instead, which the owner has.
    chmod(b.path("events.bbs").c_str(), 0444);
    run_result r = run_program(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", kvcfg_exe.path(), "set", "events[1].time", "05:00"},
        b.env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kvcfg(b, {"get", "events[1].time"}).out, "05:00\n");
    struct stat st {};
    ASSERT_EQ(stat(b.path("events.bbs").c_str(), &st), 0);
    // The replacement is a new file, so the mode and owner have to be carried over to it; a
    // default mode would show here.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(st.st_uid, 65534u);
}

// The planted tests rest on this one: they take whatever check prints to come from the planted
// problem.
TEST(KvcfgCheck, ACleanBoardHasNoProblems) {
    clean_board b;
    run_result r = kvcfg(b, {"check"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
}

// Each problem planted on its own in a clean board, and the line check gives.
struct planted {
    // Names the case in the test output; its letters and digits also form the test's name, so they
    // must differ from case to case.
    const char* what;
    void (*plant)(clean_board&);
    // The whole line without its newline. A text that begins with ':' is only the end of the line,
    // for cases where the start is not spelled out.
    const char* line;
};

// Offsets count from the start of the file. Message area records are 119 bytes, so 119 is the
// first field of record 2, which then repeats number 7. The paths are given with a length one
// above their visible text, 9 for E:\FILES and 11 for C:\NOWHERE, so that the closing zero is
// written too and nothing of the old path remains behind it.
const planted problems[] = {
    {"value outside its range", [](clean_board& b) { patch(b.path("msgarea.bbs"), 44, std::string(1, '\0')); },
     "msgarea.bbs: area 7 (record 1): read_priv: 0 is out of range (1-255)"},
    {"duplicate area number", [](clean_board& b) { patch(b.path("msgarea.bbs"), 119, u16(7)); },
     "msgarea.bbs: area 7 (record 2): area_number: also the number of record 1"},
    {"unmapped drive", [](clean_board& b) { patch(b.path("filearea.bbs"), 43, std::string("E:\\FILES", 9)); },
     "filearea.bbs: area 1 (record 1): path: drive E: is not mapped (KORVANE_DRIVE_E)"},
    {"missing directory", [](clean_board& b) { patch(b.path("filearea.bbs"), 43, std::string("C:\\NOWHERE", 11)); },
     "filearea.bbs: area 1 (record 1): path: \"C:\\NOWHERE\" does not exist"},
    {"menu naming a missing menu",
     [](clean_board& b) {
         std::string m = read_file(b.path("menus/MAIN.MNU"));
         // NOMENU and its zero byte take 7 bytes, the length of MESSAGE, so the new name exactly
         // covers the old one.
         patch(b.path("menus/MAIN.MNU"), m.find("MESSAGE"), std::string("NOMENU\0", 7));
     },
     ": data: the menu \"NOMENU\" does not exist"},
    {"area without a listing", [](clean_board& b) { std::remove(b.path("files/uploads/filelist.bbs").c_str()); },
     "filearea.bbs: area 1 (record 1): filelist.bbs: no listing (C:\\FILES\\UPLOADS\\filelist.bbs)"},
    {"damaged advertisement chain", [](clean_board& b) { patch(b.path("sales.ad"), 124, "\x9f\x86\x01\x00"); },
     "sales.ad: entry at 0: next_offset: 99999 is not the offset of a whole entry"},
    {"date that is not a date", [](clean_board& b) { patch(b.path("userlist.bbs"), 227, u16(pack_date(1990, 13, 1))); },
     "userlist.bbs: user 1: last_call: 5537 is not a date"},
    {"listing entry of another area",
     [](clean_board& b) {
         std::string areas = read_file(b.path("filearea.bbs"));
         file_area a;
         std::memcpy(a.data(), areas.data() + 169, 169);  // area 2, the one with files
         std::string dir = listing_directory(a).substr(3);
         std::string host = b.data + "/";
         // Turns the stored path into the one on disk, as clean_board does: backslashes become
         // slashes and letters go to lower case.
         for (char ch : dir) host += ch == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
         // The area number is at byte 16 of an entry, and this is the first entry of area 2's
         // listing; 3 makes it disagree with the listing it is in.
         patch(host + "/filelist.bbs", 16, u16(3));
     },
     "filelist:2: entry 1: area_number: 3 is not the area of this listing"},
    {"record cut short",
     [](clean_board& b) { write_file(b.path("events.bbs"), read_file(b.path("events.bbs")) + "0123456789"); },
     ": -: cut short (10 of 28 bytes)"},
};

// GoogleTest finds this function by the type of its argument and prints the description for a
// case, in place of the raw bytes of the struct.
void PrintTo(const planted& p, std::ostream* os) { *os << p.what; }

class KvcfgCheckPlanted : public ::testing::TestWithParam<planted> {};

TEST_P(KvcfgCheckPlanted, IsReportedOnItsOwnLine) {
    clean_board b;
    GetParam().plant(b);
    run_result r = kvcfg(b, {"check"});
    EXPECT_EQ(r.status, 1) << r.out;
    std::string want = GetParam().line;
    if (want[0] == ':') {
        // For a partial text, exactly one newline in the output shows that nothing else was
        // reported, and the newline added to the search below ties the text to the end of that
        // line.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_NE(r.out.find(want + "\n"), std::string::npos) << r.out;
    } else {
        // Comparing the whole output also fails the test when the planted fault sets off a second
        // message.
        EXPECT_EQ(r.out, want + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(EachProblem, KvcfgCheckPlanted, ::testing::ValuesIn(problems),
                         [](const ::testing::TestParamInfo<planted>& p) {
                             // GoogleTest does not allow spaces in a parameter's name, so
                             // "unmapped drive" becomes unmappeddrive.
                             std::string name;
                             for (const char* c = p.param.what; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

TEST(KvcfgCheck, AFileThatCannotBeReadGivesStatus2) {
    clean_board b;
    std::remove(b.path("userlist.bbs").c_str());
    // A directory under the file's name cannot be read as a file by any account, whereas taking
    // away read permission would not stop root.
    mkdir(b.path("userlist.bbs").c_str(), 0755);
    run_result r = kvcfg(b, {"check"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("userlist.bbs: -: -: cannot be read"), std::string::npos) << r.out;
}

struct get_case {
    const char* key;
    int status;
    const char* out;  // stdout, or part of stderr when the status is not 0
};

TEST(KvcfgKeys, GetNamesFilesRecordsAndFields) {
    demo_board b;
    // Areas go by their area number, events and entries by their place counted from 1 (so
    // events[0] is refused), and menus by name; a listing takes the area first and then the entry.
    // A key that names nothing gives status 1, while a menu whose file is absent gives 2.
    const get_case cases[] = {
        {"config.bbs_name", 0, "The Lighthouse BBS\n"},
        {"msgarea[10].board_kind.type", 0, "Echomail\n"},
        {"events[1].time", 0, "03:30\n"},
        {"menu[MAIN].lines[2].hot_key", 0, "M\n"},
        {"config.option_flags.locked_baud", 0, "false\n"},
        {"filelist[2][1].area_number", 0, "2\n"},
        {"filelist[2][99].file_name", 1, "holds no entry 99"},
        {"msgarea[99].name", 1, "holds no area 99"},
        {"events[0].time", 1, "holds no record 0"},
        {"config.nosuch", 1, "is not a field of bbs_config"},
        {"msgarea.name", 1, "chosen by its number"},
        {"nothing.name", 1, "not a file"},
        {"menu[NOSUCH].prompt", 2, "no such file"},
    };
    for (const get_case& c : cases) {
        run_result r = kvcfg(b, {"get", c.key});
        EXPECT_EQ(r.status, c.status) << c.key << r.err;
        if (c.status == 0)
            EXPECT_EQ(r.out, c.out) << c.key;
        else
            EXPECT_NE(r.err.find(c.out), std::string::npos) << c.key << ": " << r.err;
    }
    // A key that stops at the record gives all its fields, each with its name.
    run_result whole = kvcfg(b, {"get", "userlist[1]"});
    EXPECT_EQ(whole.status, 0);
    EXPECT_NE(whole.out.find("\"user_name\": "), std::string::npos);
}

TEST(KvcfgKeys, SetChangesOneFieldOrNothing) {
    demo_board b;
    std::string before = read_file(b.path("msgarea.bbs"));
    EXPECT_EQ(kvcfg(b, {"set", "msgarea[10].read_priv", "20"}).status, 0);
    std::string after = read_file(b.path("msgarea.bbs"));
    ASSERT_EQ(after.size(), before.size());
    std::size_t diffs = 0;
    // The comparison adds 1 for each byte that differs. read_priv takes one byte, so a total of 1
    // shows that no other field or record was touched.
    for (std::size_t i = 0; i < after.size(); ++i) diffs += after[i] != before[i];
    EXPECT_EQ(diffs, 1u);
    EXPECT_EQ(kvcfg(b, {"get", "msgarea[10].read_priv"}).out, "20\n");
    // Reuses get_case with out as the expected part of standard error. The value for each key is
    // at the same index in values below, so the two lists must grow together and keep their order:
    // area_number, the fourth, goes with "8", a number that record 2 already has.
    const get_case refused[] = {
        {"msgarea[10].read_priv", 1, "out of range: 1-255"},
        {"events[1].time", 1, "not a time of day"},
        {"config.option_flags", 1, "set changes one field"},
        {"msgarea[10].area_number", 1, "8 is the number of another area (record 2)"},
        {"msgarea[10].read_priv", 1, "the number is too large for the field"},
        {"config.", 1, "a field name after the dot"},
    };
    const char* values[] = {"0", "25:00", "true", "8", "99999999999999999999999", "x"};
    for (std::size_t n = 0; n < std::size(refused); ++n) {
        // Read anew in each round, and all three files compared, so a refused set that wrote to a
        // file other than its own would show as well.
        std::string cfg = read_file(b.path("config.bbs")), ev = read_file(b.path("events.bbs")),
                    msg = read_file(b.path("msgarea.bbs"));
        run_result r = kvcfg(b, {"set", refused[n].key, values[n]});
        EXPECT_EQ(r.status, 1) << refused[n].key;
        EXPECT_NE(r.err.find(refused[n].out), std::string::npos) << r.err;
        EXPECT_EQ(read_file(b.path("config.bbs")), cfg);
        EXPECT_EQ(read_file(b.path("events.bbs")), ev);
        EXPECT_EQ(read_file(b.path("msgarea.bbs")), msg);
    }
    // One flag can be set through its own name, though the group it belongs to was refused above.
    EXPECT_EQ(kvcfg(b, {"set", "config.option_flags.locked_baud", "true"}).status, 0);
    EXPECT_EQ(kvcfg(b, {"get", "config.option_flags.locked_baud"}).out, "true\n");
    EXPECT_EQ(kvcfg(b, {"set", "config.bbs_name", "Caf\xC3\xA9 BBS"}).status, 0);
    EXPECT_EQ(kvcfg(b, {"get", "config.bbs_name"}).out, "Caf\xC3\xA9 BBS\n");
    // The two UTF-8 bytes C3 A9 are stored as the single byte 82, the same letter in code page
    // 437, and get turned it back into UTF-8 above.
    EXPECT_NE(read_file(b.path("config.bbs")).find("Caf\x82 BBS"), std::string::npos);
}

}  // namespace
