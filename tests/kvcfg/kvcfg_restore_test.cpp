// A board moved to another machine: export into a directory that is not there
// yet, import into an empty one, every way of naming the data directory, and
// the README's own kvcfg examples run on the demo board.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "kvcfg_fixture.h"

namespace {

run_result kvcfg(const std::vector<std::string>& env, const std::vector<std::string>& args,
                 const std::string& cwd = "") {
    return run_program(KV_KVCFG_EXE, args, env, cwd);
}

std::vector<std::string> board_env(const std::string& data) {
    return {"KORVANE=" + data + "/", "KORVANE_DRIVE_C=" + data};
}

// The documents a directory holds, by name, as their text.
std::map<std::string, std::string> documents_in(const std::string& dir) {
    std::map<std::string, std::string> docs;
    run_result list = run_program("/usr/bin/find", {dir, "-maxdepth", "1", "-name", "*.json"});
    std::istringstream lines(list.out);
    for (std::string f; std::getline(lines, f);) docs[f.substr(f.rfind('/') + 1)] = read_file(f);
    return docs;
}

std::vector<std::string> import_args(const std::map<std::string, std::string>& docs, const std::string& dir) {
    std::vector<std::string> args = {"import"};
    for (const auto& [name, text] : docs) args.push_back(dir + "/" + name);
    return args;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The demo exported into conf/ (made by export), imported into an empty data
// directory on an empty drive: the menu and listing directories are made and
// the new board exports to the very same documents.
TEST(KvcfgRestore, TheDemoExportBuildsTheWholeBoardInAnEmptyDirectory) {
    demo_board b;
    temp_dir work;
    run_result r = kvcfg(b.env(), {"export", "-o", "conf/"}, work.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto docs = documents_in(work.file("conf"));
    ASSERT_EQ(docs.size(), 21u);  // 5 data files, 3 menus, 12 listings, sales.ad

    const std::string fresh = work.file("new");
    ASSERT_EQ(mkdir(fresh.c_str(), 0755), 0);
    r = kvcfg(board_env(fresh), import_args(docs, work.file("conf")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(is_directory(fresh + "/MENUS"));
    EXPECT_TRUE(is_directory(fresh + "/FILES/OS2UTIL"));
    EXPECT_TRUE(is_directory(fresh + "/LISTS/TEXT"));

    r = kvcfg(board_env(fresh), {"export", "-o", work.file("again/")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(documents_in(work.file("again")), docs);
}

// Where a directory belongs a file stands: nothing is written over it, and
// nothing else is written either.
TEST(KvcfgRestore, AFileWhereAMenuDirectoryBelongsIsNotWrittenOver) {
    demo_board b;
    temp_dir work;
    ASSERT_EQ(kvcfg(b.env(), {"export", "-o", work.path()}).status, 0);
    const std::string fresh = work.file("new");
    mkdir(fresh.c_str(), 0755);
    write_file(fresh + "/MENUS", "not a directory");
    run_result r = kvcfg(board_env(fresh), {"import", work.file("config.bbs.json"), work.file("MAIN.MNU.json")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Not a directory"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(fresh + "/MENUS"), "not a directory");
    EXPECT_FALSE(file_exists(fresh + "/config.bbs"));
}

// A full export that cannot reach the menus and listings writes the rest and
// says which it left out and why.
TEST(KvcfgRestore, AFullExportNamesTheMenusAndListingsItCannotReach) {
    demo_board b;
    temp_dir out;
    run_result r = kvcfg({"KORVANE=" + b.data + "/", "-KORVANE_DRIVE_C"}, {"export", "-o", out.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kvcfg: the menus in C:\\MENUS not exported: drive C: is not mapped (set KORVANE_DRIVE_C)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("kvcfg: the listing of file area 12 in C:\\FILES\\PRIVATE not exported: drive C: is not "
                         "mapped (set KORVANE_DRIVE_C)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(documents_in(out.path()).size(), 6u);  // the 5 data files and sales.ad
}

// KORVANE names the data directory as a host path or as a BBS path on a mapped drive.
TEST(KvcfgRestore, KorvaneMayBeABbsPath) {
    demo_board b;
    const struct {
        std::vector<std::string> env;
        int status;
        const char* says;
    } cases[] = {
        {{"KORVANE=C:\\", "KORVANE_DRIVE_C=" + b.data}, 0, "The Lighthouse BBS\n"},
        {{"KORVANE=c:", "KORVANE_DRIVE_C=" + b.data}, 0, "The Lighthouse BBS\n"},
        {{"KORVANE=C:\\NOWHERE", "KORVANE_DRIVE_C=" + b.data}, 2, "the data directory C:\\NOWHERE\\ does not exist"},
        {{"KORVANE=D:\\DATA", "-KORVANE_DRIVE_D"}, 2, "is on drive D:, which is not mapped (set KORVANE_DRIVE_D)"},
    };
    for (const auto& c : cases) {
        run_result r = kvcfg(c.env, {"get", "config.bbs_name"});
        EXPECT_EQ(r.status, c.status) << c.env[0] << r.err;
        EXPECT_NE((c.status ? r.err : r.out).find(c.says), std::string::npos) << c.env[0] << r.err;
    }
}

// Every line of the README's kvcfg example block, run by the shell as written
// on a fresh demo board, succeeds.
TEST(KvcfgRestore, TheReadmeExamplesRunAsWrittenOnTheDemo) {
    std::ifstream readme(std::string(KV_SOURCE_DIR) + "/README.md");
    std::vector<std::string> commands;
    bool section = false, block = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("## ")) section = line == "## kvcfg: the data files as text";
        if (!section) continue;
        if (line.starts_with("```")) {
            if (block) break;
            block = line == "```sh";
            continue;
        }
        if (block && line.starts_with("kvcfg ")) commands.push_back(line);
    }
    ASSERT_GE(commands.size(), 7u);
    demo_board b;
    temp_dir work;
    std::string bin = KV_KVCFG_EXE;
    bin.erase(bin.rfind('/'));
    std::vector<std::string> env = b.env();
    env.push_back("PATH=" + bin + ":/usr/bin:/bin");
    for (const std::string& c : commands) {
        run_result r = run_program("/bin/bash", {"-c", c}, env, work.path());
        EXPECT_EQ(r.status, 0) << c << "\n" << r.out << r.err;
    }
    EXPECT_TRUE(file_exists(work.file("conf/msgarea.bbs.json")));
    EXPECT_TRUE(file_exists(work.file("filelist-12.json")));
}

// The files of a board that documents stand for, by their path in lower case
// (a restore spells directories as the records do).
std::map<std::string, std::string> board_files(const std::string& root) {
    std::map<std::string, std::string> files;
    run_result list = run_program("/usr/bin/find", {root, "-type", "f"});
    std::istringstream lines(list.out);
    for (std::string f; std::getline(lines, f);) {
        std::string rel = f.substr(root.size());
        for (char& ch : rel) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const bool document = (rel.ends_with(".bbs") && !rel.ends_with("/files.bbs")) || rel.ends_with(".mnu") ||
                              rel.ends_with(".ad") || rel.ends_with(".cfg");
        if (document) files[rel] = read_file(f);
    }
    return files;
}

void patch(const std::string& path, std::size_t off, const std::string& bytes) {
    std::string s = read_file(path);
    s.replace(off, bytes.size(), bytes);
    write_file(path, s);
}

// A board with old damage, values the screens would refuse: a colour word with
// its high byte set, board type 7, two areas of one number, a date that is no
// date, errorlevel 2, a lower-case path, a switch byte of 2.
struct damaged_board : demo_board {
    damaged_board() {
        write_file(path("kvconf.cfg"),
                   std::string("\x17\x01\x1e\x00\x4f\x00\x47\x00\x4e\x00\x03\x00\x0e\x00\x00\x00", 16));
        patch(path("msgarea.bbs"), 43, "\x1f");                        // first record: board type 7
        patch(path("msgarea.bbs"), 119, std::string("\x07\x00", 2));   // second record: area 7 as the first
        patch(path("userlist.bbs"), 227, std::string("\xa1\x15", 2));  // 1990-13-01
        patch(path("events.bbs"), 5, "\x02");
        patch(path("events.bbs"), 28, "\x02");
        patch(path("filearea.bbs"), 5 * 169 + 43, "C:\\files\\games");  // area 6
    }
};

// Restoring such a board onto a new machine: refused as it is, with the way
// out named; with --as-is every file comes back byte for byte, each such value
// named as a warning.
TEST(KvcfgRestore, ADamagedBoardComesBackByteForByteWithAsIs) {
    damaged_board b;
    temp_dir work;
    ASSERT_EQ(kvcfg(b.env(), {"export", "-o", work.file("conf")}).status, 0);
    const auto docs = documents_in(work.file("conf"));
    const std::string fresh = work.file("new");
    ASSERT_EQ(mkdir(fresh.c_str(), 0755), 0);

    run_result r = kvcfg(board_env(fresh), import_args(docs, work.file("conf")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kvconf.cfg.json: line 9: $.records[0].color_box1_normal: out of range: 0-255 (import "
                         "--as-is writes it as it is)\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(board_files(fresh).empty());

    std::vector<std::string> args = import_args(docs, work.file("conf"));
    args.insert(args.begin() + 1, "--as-is");
    r = kvcfg(board_env(fresh), args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* named : {"$.records[0].color_box1_normal: warning: out of range: 0-255; written as it is",
                              "$.records[0].board_kind.type: warning:", "$.records[1].area_number: warning:",
                              "$.records[0].last_call: warning:", "$.records[0].errorlevel: warning:",
                              "$.records[1].enabled: warning:", "$.records[5].path: warning: character 4"})
        EXPECT_NE(r.err.find(named), std::string::npos) << named << "\n" << r.err;
    EXPECT_EQ(board_files(fresh), board_files(b.data));
}

}  // namespace
