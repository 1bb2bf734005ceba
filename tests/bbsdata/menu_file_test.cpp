/*
 * Reads, saves and creates menu files, which are a 60-byte header followed by 154-byte lines. Most
 * tests build the bytes with the helpers below, open and read them into an "opened", and compare
 * the file after a save. A save works on the handle, header and line list from that read, and the
 * handle has to stay usable afterwards. Two tests make one I/O call after another fail to show
 * what is left on disk.
 */
#include "bbsdata/menu_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "fault_io.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "record_builders.h"
#include "test_support.h"

namespace {

std::string header_bytes(std::uint16_t magic = MENU_FILE_MAGIC) {
    menu_header h = make_menu_header();
    h.set(menu_header::magic, magic);
    return bytes_of_record(h);
}

std::string line_bytes(std::uint16_t number, std::uint8_t deleted = 0, std::uint8_t type = 0, int text_number = -1) {
    menu_line l = make_menu_line(number, "line " + std::to_string(text_number < 0 ? number : text_number), type);
    l.set(menu_line::deleted, deleted);
    return bytes_of_record(l);
}

struct opened {
    menu_file f;
    menu_header h;
    menu_line_list lines{MENU_LINES_GROW};
    // Starts as an error, so a failed open is not mistaken for a good read.
    menu_read_status st = MENU_READ_ERROR;
};

// Returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves this
// function but not the test that called it, so callers look at the status.
void open_and_read(const std::string& path, opened& o) {
    file_error err;
    ASSERT_TRUE(menu_file_open(o.f, path, err)) << err.message();
    o.st = menu_read(o.f.fd, o.h, o.lines);
}

}  // namespace

TEST(menu_file, table_holds_84_distinct_types_in_listed_order) {
    std::set<int> codes;
    for (const auto& t : menu_types) codes.insert(t.code);
    // A set drops duplicates, so equal sizes mean that no code occurs twice.
    EXPECT_EQ(codes.size(), MENU_TYPE_COUNT);
    EXPECT_STREQ(menu_types[0].description, "MENU> Show menu line");
    // The table is not sorted by code, so an index and a code cannot stand in for each other.
    EXPECT_EQ(menu_types[4].code, 0x03);  // listed after 0x04
    EXPECT_STREQ(menu_types[65].hint, "Ad_filename /D=days [/R=Msg_board#]");
    EXPECT_STREQ(menu_types[83].description, "UL>   Upload using Zmodem");
    EXPECT_EQ(menu_type_index(0x94), 83);
    // A code missing from the table gives -1, which must be checked before it is used as an index.
    EXPECT_EQ(menu_type_index(0x05), -1);
}

TEST(menu_file, layout_and_defaults) {
    menu_line l;
    menu_line_init(l, 7);
    l.set(menu_line::flags, 0xA55A);
    // The flags occupy bytes 5 and 6, low byte first: 0xA55A is stored as 5A A5.
    EXPECT_EQ(l.raw[5], 0x5A);  // odd offset, little-endian
    EXPECT_EQ(l.raw[6], 0xA5);
    EXPECT_EQ(l.raw[0], 7);
    EXPECT_EQ(l.raw[8], 0x07);
    EXPECT_EQ(l.raw[9], 0x0F);
    std::string h = header_bytes();
    EXPECT_EQ(static_cast<unsigned char>(h[0]), 0x42);
    EXPECT_EQ(static_cast<unsigned char>(h[1]), 0xA4);
    // The prompt begins at byte 4, and its 21 characters include the space at the end.
    EXPECT_EQ(h.substr(4, 21), "What is your choice? ");
}

TEST(menu_file, read_refuses_what_is_not_a_menu) {
    temp_dir d;
    struct {
        std::string bytes;
        menu_read_status want;
        std::size_t lines;
    } cases[] = {
        {"", MENU_NOT_A_MENU, 0},
        {header_bytes().substr(0, 59), MENU_NOT_A_MENU, 0},
        {header_bytes(0x42A4), MENU_NOT_A_MENU, 0},
        {header_bytes(), MENU_READ_OK, 0},
        {header_bytes() + line_bytes(1) + "short tail", MENU_READ_OK, 1},
    };
    // A header one byte short, or with its magic bytes swapped, is refused. A complete header
    // without lines is an empty menu, and a rest too short for a line is left out of the count.
    for (const auto& c : cases) {
        write_file(d.file("T.MNU"), c.bytes);
        opened o;
        open_and_read(d.file("T.MNU"), o);
        EXPECT_EQ(o.st, c.want) << c.bytes.size();
        EXPECT_EQ(o.lines.count(), c.lines);
        menu_file_close(o.f);
    }
}

TEST(menu_file, write_renumbers_drops_deleted_and_keeps_unknown_types) {
    temp_dir d;
    std::string path = d.file("MAIN.MNU");
    std::string five = line_bytes(5);
    // Bytes 7 and 10 get odd non-zero values here, and the save is expected to write both as 1.
    five[7] = '\x80';  // autoexec and expert: any non-zero value is set
    five[10] = 2;
    write_file(path, header_bytes() + line_bytes(40, 1) + line_bytes(10, 0, 0x05) + five + line_bytes(10));
    opened o;
    open_and_read(path, o);
    ASSERT_EQ(o.st, MENU_READ_OK);
    ASSERT_EQ(o.lines.count(), 4u);
    // Reading sorts by line number: the file holds 40, 10, 5, 10 and the list 5, 10, 10, 40. The
    // deleted line is still in the list and goes only when the menu is saved.
    EXPECT_EQ(o.lines[0]->get(menu_line::line_number), 5);
    EXPECT_EQ(o.lines[3]->get(menu_line::line_number), 40);
    file_error err;
    ASSERT_TRUE(menu_write(o.f, o.h, o.lines, err)) << err.message();
    std::string bytes = read_file(path);
    // Three of the four lines are left: 60 + 3 * 154 = 522 bytes.
    ASSERT_EQ(bytes.size(), 60u + 3 * 154);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bytes[60 + i * 154], i + 1);
    // The text starts at byte 11 of a line. It still says 5 although the line is now number 1.
    EXPECT_EQ(bytes.substr(60 + 11, 6), "line 5");
    EXPECT_EQ(bytes[60 + 7], 1);
    EXPECT_EQ(bytes[60 + 10], 1);
    EXPECT_EQ(bytes[60 + 154 + 7], 0);
    // One of the two lines numbered 10 kept its unknown type 0x05.
    EXPECT_TRUE(bytes[60 + 154 + 2] == 5 || bytes[60 + 2 * 154 + 2] == 5);
    // The handle now reads the new file.
    menu_header h2;
    menu_line_list again{MENU_LINES_GROW};
    // Reads through the same menu_file, so a save that put a new file in place must also have left
    // a handle to it here.
    EXPECT_EQ(menu_read(o.f.fd, h2, again), MENU_READ_OK);
    EXPECT_EQ(again.count(), 3u);
    menu_file_close(o.f);
}

// A menu linked under a second name (or symlinked from elsewhere) stays one
// file: every name sees the saved menu, and the handle reads it.
TEST(menu_file, write_keeps_hard_and_symbolic_links) {
    temp_dir d;
    const std::string path = d.file("MAIN.MNU");
    write_file(path, header_bytes() + line_bytes(3) + line_bytes(7));
    ASSERT_EQ(::link(path.c_str(), d.file("TOP.MNU").c_str()), 0);
    // The target is relative and is looked up in the directory of the link itself.
    std::filesystem::create_symlink("MAIN.MNU", d.file("START.MNU"));
    opened o;
    // Opened through the symbolic link, so the save has to reach the file behind it instead of
    // replacing the link.
    open_and_read(d.file("START.MNU"), o);
    ASSERT_EQ(o.st, MENU_READ_OK);
    o.lines[0]->set(menu_line::deleted, 1);
    file_error err;
    ASSERT_TRUE(menu_write(o.f, o.h, o.lines, err)) << err.message();
    const std::string saved = header_bytes() + line_bytes(1, 0, 0, 7);
    EXPECT_EQ(read_file(path), saved);
    EXPECT_EQ(read_file(d.file("TOP.MNU")), saved);
    EXPECT_TRUE(std::filesystem::is_symlink(d.file("START.MNU")));
    menu_header h2;
    menu_line_list again{MENU_LINES_GROW};
    EXPECT_EQ(menu_read(o.f.fd, h2, again), MENU_READ_OK);
    EXPECT_EQ(again.count(), 1u);
    menu_file_close(o.f);
}

TEST(menu_file, failed_write_leaves_the_old_menu_whole) {
    // Fail each I/O call of the save in turn: the menu on disk is always either
    // the old one or the new one, and a failure is reported.
    temp_dir d;
    std::string path = d.file("MAIN.MNU");
    std::string before = header_bytes() + line_bytes(3) + line_bytes(7);
    std::string after = header_bytes() + line_bytes(1, 0, 0, 3) + line_bytes(2, 0, 0, 7);
    // There is no fixed upper limit: the loop ends at the first round whose fault did not fire,
    // meaning the save makes fewer than nth calls.
    for (int nth = 1;; ++nth) {
        // Puts the old menu back, as the round before may have saved the new one.
        write_file(path, before);
        opened o;
        open_and_read(path, o);
        ASSERT_EQ(o.st, MENU_READ_OK);
        fault_io faults;
        faults.fail_nth(io_call::any, nth, ENOSPC);
        set_host_io(&faults);
        file_error err;
        bool ok = menu_write(o.f, o.h, o.lines, err);
        // The faults are taken out before the close and the read below, so that they hit the calls
        // of the save alone.
        set_host_io(nullptr);
        menu_file_close(o.f);
        std::string now = read_file(path);
        if (!faults.fired()) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(now, after);
            break;
        }
        EXPECT_TRUE(now == before || now == after) << "call " << nth;
        // A save may succeed although a call failed, if it does not depend on that call. When it
        // reports failure, the error must be filled in.
        if (!ok) {
            EXPECT_TRUE(err);
        }
        // The menu must be the one entry in the directory; a temporary file left behind would make
        // it two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), {}), 1) << "left a file, call " << nth;
    }
}

TEST(menu_file, create_writes_the_default_header) {
    temp_dir d;
    file_error err;
    ASSERT_TRUE(menu_create(d.file("NEW.MNU"), err)) << err.message();
    EXPECT_EQ(read_file(d.file("NEW.MNU")), header_bytes());
    // The directory does not exist, so creation stops at the open, and the error has to carry the
    // step, the path and the system's error number.
    EXPECT_FALSE(menu_create(d.file("missing/NEW.MNU"), err));
    EXPECT_EQ(err.err, ENOENT);
    EXPECT_STREQ(err.step, "open");
    EXPECT_NE(err.path.find("NEW.MNU"), std::string::npos) << err.path;
}

TEST(menu_file, failed_create_leaves_no_file_and_names_the_step) {
    temp_dir d;
    std::string path = d.file("NEW.MNU");
    for (int nth = 1;; ++nth) {
        // Clears the menu made in a round that succeeded, so that a file found after a failure was
        // left by that failure.
        std::filesystem::remove(path);
        fault_io faults;
        faults.fail_nth(io_call::any, nth, ENOSPC);
        set_host_io(&faults);
        file_error err;
        bool ok = menu_create(path, err);
        set_host_io(nullptr);
        if (!faults.fired()) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(read_file(path), header_bytes());
            break;
        }
        if (ok) continue;  // a failed call the routine does not depend on
        EXPECT_EQ(err.err, ENOSPC) << "call " << nth;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the path and the step.
        EXPECT_EQ(err.message().rfind(err.path + ": " + err.step + " failed: ", 0), 0u) << err.message();
        EXPECT_FALSE(std::filesystem::exists(path)) << "left a file, call " << nth << ": " << err.message();
    }
}

// A new menu gets the bits of the menus beside it, whatever the umask, and
// the menu directory's group.
TEST(MenuFile, ANewMenuGetsTheBitsOfTheMenusBesideIt) {
    temp_dir d;
    // Zeros do for the neighbour, since its permission bits are what counts here and not its
    // contents.
    write_file(d.file("MAIN.MNU"), std::string(60, '\0'));
    // Set explicitly, because the mode a file gets on creation depends on the umask.
    ASSERT_EQ(::chmod(d.file("MAIN.MNU").c_str(), 0664), 0);
    // Giving a directory to an arbitrary group takes root, so the group is set and checked only
    // then.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(d.path().c_str(), 0, 4100), 0);
    }
    // This mask would strip all bits for group and others, so 0664 below cannot come from a plain
    // open.
    const mode_t was = ::umask(077);
    file_error err;
    // The result is kept and asserted after the umask is restored; a failed assertion before that
    // would leave the mask set for the tests that follow.
    const bool made = menu_create(d.file("NEW.MNU"), err);
    ::umask(was);
    ASSERT_TRUE(made) << err.message();
    struct stat st {};
    ASSERT_EQ(::stat(d.file("NEW.MNU").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    if (::geteuid() == 0) {
        EXPECT_EQ(st.st_gid, 4100u);
    }
}
