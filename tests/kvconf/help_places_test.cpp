// Where the editor finds kvconf.hlp: the data directory first, then beside the
// program (the build tree), then the installed package's share directory found
// from the program's own place, so a moved install still finds it.
#include "kvconf/help_places.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fault_io.h"
#include "test_support.h"
#include "tui/help.h"

namespace {

const std::string built_help = std::string(KV_BINARY_DIR) + "/kvconf/kvconf.hlp";

TEST(HelpPlaces, DataDirectoryThenBesideTheProgramThenTheShareDirectory) {
    const auto places = help_file_places("/srv/bbs/", "/opt/kv/bin/kvconf2");
    ASSERT_GE(places.size(), 3u);
    EXPECT_EQ(places[0], "/srv/bbs/kvconf.hlp");
    EXPECT_EQ(places[1], "/opt/kv/bin/kvconf.hlp");
    EXPECT_EQ(places[2], "/opt/kv/bin/../share/korvane/kvconf.hlp");
    // Last, the share directory of the prefix the program was built for.
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places[3].front(), '/');
    EXPECT_TRUE(places[3].ends_with("/korvane/kvconf.hlp")) << places[3];

    // Without the program's path only the data directory and the built-in place are left.
    const auto bare = help_file_places("C:\\BBS\\", "");
    ASSERT_EQ(bare.size(), 2u);
    EXPECT_EQ(bare[0], "C:\\BBS\\kvconf.hlp");
    EXPECT_EQ(bare[1], places[3]);
}

TEST(HelpPlaces, TheFirstPlaceWithAReadableHelpFileIsOpened) {
    if (!file_exists(built_help)) GTEST_SKIP() << "the help file is not built";
    const std::string help = read_file(built_help);
    temp_dir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("bbs"));
    fs::create_directories(dir.file("usr/bin"));
    fs::create_directories(dir.file("usr/share/korvane"));
    // Only the places found from the data directory and the program: what is
    // installed on this machine plays no part.
    auto places = [&](const std::string& prefix) {
        auto p = help_file_places(dir.file("bbs") + "/", dir.file(prefix + "/bin/kvconf2"));
        p.resize(3);
        return p;
    };
    auto opened = [&](const std::string& prefix) {
        const std::string at = help_open_first(places(prefix));
        help_close();
        return at;
    };

    EXPECT_EQ(opened("usr"), "");
    write_file(dir.file("usr/share/korvane/kvconf.hlp"), help);
    EXPECT_EQ(opened("usr"), dir.file("usr/bin/../share/korvane/kvconf.hlp"));
    // A moved install finds it where it went.
    fs::rename(dir.file("usr"), dir.file("opt"));
    EXPECT_EQ(opened("opt"), dir.file("opt/bin/../share/korvane/kvconf.hlp"));
    write_file(dir.file("opt/bin/kvconf.hlp"), help);
    EXPECT_EQ(opened("opt"), dir.file("opt/bin/kvconf.hlp"));
    // One in the data directory wins, unless it is no help file.
    write_file(dir.file("bbs/kvconf.hlp"), "not a help file at all");
    EXPECT_EQ(opened("opt"), dir.file("opt/bin/kvconf.hlp"));
    write_file(dir.file("bbs/kvconf.hlp"), help);
    EXPECT_EQ(opened("opt"), dir.file("bbs/kvconf.hlp"));
}

TEST(HelpPlaces, TheProgramIsTheRunningFileOrElseItsCommandName) {
    const std::string self = program_file("kvconf2");
    ASSERT_FALSE(self.empty());
    EXPECT_EQ(self[0], '/') << self;
    EXPECT_TRUE(file_exists(self)) << self;
    // Where the running program cannot be read back, the name it was started by.
    fault_io faults;
    faults.fail_nth(io_call::readlink, 1, ENOENT, true);
    const io_guard use(&faults);
    EXPECT_EQ(program_file("/opt/bbs/bin/kvconf2"), "/opt/bbs/bin/kvconf2");
    EXPECT_EQ(program_file(nullptr), "");
    EXPECT_TRUE(faults.fired());
}

}  // namespace
