/*
 * Turns listing lines into a name and description and back, splits a listing file into lines, and
 * derives paths, new entries and lookups from file area records. The reader tests all take one
 * path: they write a temporary file, open it, and call next() until it returns false, then compare
 * the pieces collected. Line number and cut flag describe the line last returned, so they are read
 * right after the call that produced it. The area tests build records in memory, and the lookup
 * also runs over a descriptor of a file holding several of them.
 */
#include "bbsdata/file_entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "record_builders.h"
#include "test_support.h"

// A name starts in the first column, has at most 12 characters and ends at a space, a tab or 0x1A,
// which counts as a space. The description ends at another control character and is cut to 256
// characters, so 300 d's come back as 256.
TEST(FilesBbs, LineGrammar) {
    struct {
        // A std::string, because one row holds a NUL: its 13 characters are given by length, where
        // a plain C string would stop after "GA".
        std::string line;
        bool file_line;
        const char* name;
        std::string description;
    } cases[] = {
        {"GAME.ZIP  Space game\r\n", true, "GAME.ZIP", "Space game"},
        {"readme.txt Read me first\n", true, "README.TXT", "Read me first"},
        {"FILE.ZIP\tFirst part\tsecond part\r\n", true, "FILE.ZIP", "First part"},
        {"NODESC.ZIP\r\n", true, "NODESC.ZIP", ""},
        {"NODESC.ZIP", true, "NODESC.ZIP", ""},
        {"HIGH.ZIP \x82t\xe9 ok\r\n", true, "HIGH.ZIP", "\x82t\xe9 ok"},  // 8-bit text belongs to it
        {"ABCDEFGH.ZIP x\r\n", true, "ABCDEFGH.ZIP", "x"},                // 12 characters
        {"ABCDEFGHI.ZIP x\r\n", false, "", ""},                           // 13
        {"ABCDEFGHIJKLMNOPQRST x\r\n", false, "", ""},
        {std::string("GA\0ME.ZIP x\r\n", 13), false, "", ""},  // a NUL would cut the stored name
        {"\x82game.zip x\r\n", true, "\x82GAME.ZIP", "x"},     // only a to z change case
        {" indented continuation\r\n", false, "", ""},
        {"\tTabbed\r\n", false, "", ""},
        {"\r\n", false, "", ""},
        {"", false, "", ""},
        {"-------- separator\r\n", false, "", ""},
        {"* comment\r\n", false, "", ""},
        {"?WHAT\r\n", false, "", ""},
        {"*.ZIP all\r\n", false, "", ""},
        {"GAME?.ZIP x\r\n", false, "", ""},
        {"\x1A"
         "GAME.ZIP x\r\n",
         false, "", ""},  // end-of-file marker first: a space
        {"GAME.ZIP\x1A"
         "desc\r\n",
         true, "GAME.ZIP", "desc"},
        {"GAME.ZIP desc\x1A"
         "more\r\n",
         true, "GAME.ZIP", "desc more"},
        {"GAME.ZIP desc\x01"
         "cut\r\n",
         true, "GAME.ZIP", "desc"},
        {"BIG.ZIP " + std::string(300, 'd') + "\r\n", true, "BIG.ZIP", std::string(256, 'd')},
    };
    for (const auto& c : cases) {
        // Both start as junk so that the NODESC.ZIP rows show the description being emptied, not
        // merely left untouched.
        std::string name = "junk", desc = "junk";
        EXPECT_EQ(parse_files_bbs_line(c.line, name, desc), c.file_line) << c.line;
        // After a refused line the two outputs are not compared, so the table promises nothing
        // about what they hold then.
        if (c.file_line) {
            EXPECT_EQ(name, c.name) << c.line;
            EXPECT_EQ(desc, c.description) << c.line;
        }
    }
}

TEST(FilesBbs, WrittenForm) {
    file_entry e;
    e.set(file_entry::file_name, "GAME.ZIP");
    e.set(file_entry::description, "Space game");
    EXPECT_EQ(files_bbs_line(e), "GAME.ZIP Space game\r\n");
    e.set(file_entry::description, "");
    // The separating space is written even when no description follows it.
    EXPECT_EQ(files_bbs_line(e), "GAME.ZIP \r\n");

    // A parsed line written back keeps name and description with one space.
    std::string name, desc;
    ASSERT_TRUE(parse_files_bbs_line("GAME.ZIP  Space game\r\n", name, desc));
    e.set(file_entry::file_name, name);
    e.set(file_entry::description, desc);
    EXPECT_EQ(files_bbs_line(e), "GAME.ZIP Space game\r\n");
}

TEST(FilesBbs, ReaderSplitsLongLines) {
    temp_dir dir;
    // 9 + 600 + 2 makes 611 characters, which the reader has to hand out as 511 and then 100.
    std::string long_line = "LONG.ZIP " + std::string(600, 'x') + "\r\n";
    std::string text = "A.ZIP one\r\nB.ZIP two\n" + long_line + "LAST.ZIP no newline";
    write_file(dir.file("files.bbs"), text);
    int fd = ::open(dir.file("files.bbs").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    files_bbs_reader r(fd);
    std::vector<std::string> lines;
    std::string line;
    while (r.next(line)) lines.push_back(line);
    ::close(fd);
    // The loop stops on false alone, so error() is asked to tell a normal end of file from a
    // failed read.
    EXPECT_FALSE(r.error());
    // Four lines in the file give five pieces, as the long one counts twice.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "A.ZIP one\r\n");
    EXPECT_EQ(lines[1], "B.ZIP two\n");
    EXPECT_EQ(lines[2], long_line.substr(0, 511));
    // The second piece holds the last 100 characters, line end included, and nothing in the text
    // itself marks it as a continuation.
    EXPECT_EQ(lines[3], long_line.substr(511));
    EXPECT_EQ(lines[4], "LAST.ZIP no newline");
}

// Lines ended by a lone CR (as some editors write them) are lines of their own;
// a CR LF pair stays one line end, also when the reader's buffer splits it.
TEST(FilesBbs, ReaderEndsLinesAtALoneCarriageReturn) {
    // 8 + 8183 characters fill offsets 0 to 8190, so the CR lands on offset 8191 and a following
    // LF is the first byte of the next 8192.
    const std::string pad = "PAD.ZIP " + std::string(8191 - 8, 'p');  // its CR is the buffer's last byte
    struct reader_case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"A.ZIP one\rB.ZIP two\rC.ZIP three\r", {"A.ZIP one\r", "B.ZIP two\r", "C.ZIP three\r"}},
        {"A.ZIP one\r\rB.ZIP two\r\n", {"A.ZIP one\r", "\r", "B.ZIP two\r\n"}},
        {"A.ZIP one\rB.ZIP two\nC.ZIP", {"A.ZIP one\r", "B.ZIP two\n", "C.ZIP"}},
        {pad + "\r\nB.ZIP two\r\n", {pad + "\r\n", "B.ZIP two\r\n"}},
        {pad + "\rB.ZIP two\r\n", {pad + "\r", "B.ZIP two\r\n"}},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        write_file(dir.file("files.bbs"), c.text);
        int fd = ::open(dir.file("files.bbs").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        files_bbs_reader r(fd);
        std::vector<std::string> lines;
        std::string line;
        while (r.next(line)) {
            // The long padding line comes in 511-character pieces; only its end matters here.
            if (line.size() == FILES_BBS_LINE_MAX && line.back() != '\n' && line.back() != '\r') continue;
            lines.push_back(line);
        }
        ::close(fd);
        std::vector<std::string> want = c.lines;
        // Reduces a long expected line to its last piece, matching what the loop above keeps. The
        // padding with CR LF is 8193 characters, 16 pieces of 511 and a rest of 17, so the last 17
        // are compared.
        for (auto& w : want)
            if (w.size() > FILES_BBS_LINE_MAX) w = w.substr(w.size() - (w.size() % FILES_BBS_LINE_MAX));
        EXPECT_EQ(lines, want) << c.text.substr(0, 40);
    }
}

// Asked to, the reader skips a UTF-8 byte order mark at the start and the
// rest of a line past 511 characters (telling so), and numbers the lines of
// the file either way.
TEST(FilesBbs, ReaderCutsLongLinesAndNumbersThem) {
    const std::string x511(511, 'x');
    struct piece {
        std::string line;
        // Counts lines of the file, not calls of next(): when a long line is handed out in two
        // pieces, both carry the same number.
        unsigned long number;
        // Set when text was dropped. Losing just the line end does not count, as the rows with 511
        // and 510 x's before CR LF show.
        bool cut;
    };
    struct reader_case {
        std::string text;
        // Switches both reader options together, so the false rows also show the byte order mark
        // staying in the first line.
        bool cut_long;
        std::vector<piece> pieces;
    } cases[] = {
        {"\xEF\xBB\xBF"
         "A.ZIP a\r\nB.ZIP b\n",
         true,
         {{"A.ZIP a\r\n", 1, false}, {"B.ZIP b\n", 2, false}}},
        {"\xEF\xBB\xBF"
         "A.ZIP a\r\n",
         false,
         {{"\xEF\xBB\xBF"
           "A.ZIP a\r\n",
           1, false}}},
        {x511 + "tail\r\nB.ZIP b\r\n", true, {{x511, 1, true}, {"B.ZIP b\r\n", 2, false}}},
        {x511 + "tail\r\nB.ZIP b\r\n", false, {{x511, 1, false}, {"tail\r\n", 1, false}, {"B.ZIP b\r\n", 2, false}}},
        {x511 + "\r\nB.ZIP b", true, {{x511, 1, false}, {"B.ZIP b", 2, false}}},  // nothing but its line end
        {x511.substr(1) + "\r\nB.ZIP b\r", true, {{x511.substr(1) + "\r", 1, false}, {"B.ZIP b\r", 2, false}}},
        {x511 + "tail\rC\n", true, {{x511, 1, true}, {"C\n", 2, false}}},
    };
    for (const auto& c : cases) {
        temp_dir dir;
        write_file(dir.file("files.bbs"), c.text);
        int fd = ::open(dir.file("files.bbs").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        files_bbs_reader r(fd, {.skip_byte_order_mark = c.cut_long, .cut_long_lines = c.cut_long});
        std::vector<piece> got;
        std::string line;
        while (r.next(line)) got.push_back({line, r.line_number(), r.cut()});
        ::close(fd);
        // Has to stop the test on a mismatch, since the loop below indexes the expected pieces by
        // the number received.
        ASSERT_EQ(got.size(), c.pieces.size()) << c.text.substr(0, 20);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].line, c.pieces[i].line) << i;
            EXPECT_EQ(got[i].number, c.pieces[i].number) << i;
            EXPECT_EQ(got[i].cut, c.pieces[i].cut) << i;
        }
    }
}

TEST(FileArea, ListingDirectoryAndNewEntry) {
    file_area a;
    a.set(file_area::area_number, 12);
    a.set(file_area::path, "E:\\FILES");
    // When a list path is set, both listing files are found there, while the files themselves
    // still come from the area's path.
    a.set(file_area::list_path, "D:\\LISTS");
    a.set(file_area::access_priv, 20);
    a.set(file_area::access_flags, 0x8001);
    EXPECT_EQ(filelist_bbs_path(a), "D:\\LISTS\\filelist.bbs");
    EXPECT_EQ(files_bbs_path(a), "D:\\LISTS\\files.bbs");
    EXPECT_EQ(area_file_path(a, "ABC.ZIP"), "E:\\FILES\\ABC.ZIP");
    // With no list path the listings fall back to the directory of the files.
    a.set(file_area::list_path, "");
    EXPECT_EQ(filelist_bbs_path(a), "E:\\FILES\\filelist.bbs");
    // A path that already ends in a slash gets no second separator.
    a.set(file_area::path, "/srv/files/");
    EXPECT_EQ(files_bbs_path(a), "/srv/files/files.bbs");

    // A new entry takes its area number from the area, and its view privilege and flags from the
    // area's access privilege and flags.
    file_entry e = new_file_entry(a);
    EXPECT_EQ(e.get(file_entry::area_number), 12);
    EXPECT_EQ(e.get(file_entry::view_priv), 20);
    EXPECT_EQ(e.get(file_entry::view_flags), 0x8001);
    file_entry blank;
    blank.set(file_entry::area_number, 12);
    blank.set(file_entry::view_priv, 20);
    blank.set(file_entry::view_flags, 0x8001);
    // Comparing the raw bytes also covers the fields not named here, so a stray default in a new
    // entry would show.
    EXPECT_EQ(e.raw, blank.raw);  // everything else zero
}

TEST(FileArea, FindByNumberTakesTheFirstInFileOrder) {
    temp_dir dir;
    std::string bytes;
    auto add = [&](std::uint16_t n, const char* name, bool deleted) {
        file_area a;
        a.set(file_area::area_number, n);
        a.set(file_area::name, name);
        a.set(file_area::deleted, deleted ? 1 : 0);
        append_record(bytes, a);
    };
    add(7, "seven", false);
    add(3, "three deleted", true);
    add(3, "three again", false);
    // The four bytes at the end are too short for a record. The search for area 9 runs up to them
    // and still reports "not found", not a failure.
    write_file(dir.file("filearea.bbs"), bytes + "frag");
    int fd = ::open(dir.file("filearea.bbs").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    file_area got;
    // The deleted flag does not make the search skip a record: the first area 3 wins although a
    // live one follows.
    EXPECT_EQ(find_file_area(fd, 3, got), 1);
    EXPECT_EQ(std::string_view(got.text(file_area::name)), "three deleted");
    // Area 7 lies before the record just found, so a search must start at the beginning of the
    // file and not where the last one stopped.
    EXPECT_EQ(find_file_area(fd, 7, got), 1);
    EXPECT_EQ(std::string_view(got.text(file_area::name)), "seven");
    EXPECT_EQ(find_file_area(fd, 9, got), 0);
    ::close(fd);
}
