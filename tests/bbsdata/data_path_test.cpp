/*
 * Checks how the data directory is found and how file names are taken apart. The directory comes
 * from the KORVANE variable or, when that is unset, from the current directory; it gets a trailing
 * separator so that a file name can be appended directly. A result that would not fit the caller's
 * buffer is refused with an empty path and a message. These tests change the environment and the
 * working directory of the whole process, so they put both back.
 */
#include "bbsdata/data_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

// Each case runs through both overloads, the growing string and the fixed buffer, which must
// agree.
TEST(DataPath, AddTrailingBackslash) {
    struct {
        const char* in;
        const char* want;
    } cases[] = {
        {"", ""},
        {"D:\\DATA", "D:\\DATA\\"},
        {"D:\\DATA\\", "D:\\DATA\\"},
        {"C:\\", "C:\\"},
        {"/srv/bbs", "/srv/bbs/"},
        {"/srv/bbs/", "/srv/bbs/"},
        {"/", "/"},
        {"BBS", "BBS\\"},                      // no separator yet: the BBS's own
        {"D:/mixed\\dir", "D:/mixed\\dir\\"},  // a backslash anywhere wins
        {"D:\\DATA/", "D:\\DATA/"},            // ends in either one: nothing added
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        add_trailing_backslash(s);
        EXPECT_EQ(s, c.want) << c.in;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", c.in);
        EXPECT_TRUE(add_trailing_backslash(buf, sizeof buf));
        EXPECT_STREQ(buf, c.want) << c.in;
    }
    // Four characters and the terminator fill all five bytes, so a separator has no room: the call
    // reports failure and leaves the text as it was.
    char tight[5] = "ABCD";
    EXPECT_FALSE(add_trailing_backslash(tight, sizeof tight));
    EXPECT_STREQ(tight, "ABCD");
}

// Runs bbs_path_init with KORVANE set to `value` (nullptr: unset), restoring it after.
static int init_with(const char* value, char* buf, std::size_t size, std::string& error) {
    const char* old = std::getenv("KORVANE");
    // Copied before the variable changes, because setenv and unsetenv may invalidate the pointer
    // getenv returned.
    std::string saved = old ? old : "";
    if (value)
        setenv("KORVANE", value, 1);
    else
        unsetenv("KORVANE");
    int rc = bbs_path_init(buf, size, error);
    if (old)
        setenv("KORVANE", saved.c_str(), 1);
    else
        unsetenv("KORVANE");
    return rc;
}

TEST(DataPath, BbsPathFromKorvane) {
    struct {
        const char* value;
        const char* want;
    } cases[] = {
        {"D:\\DATA", "D:\\DATA\\"},
        {"D:\\DATA\\", "D:\\DATA\\"},
        {"/srv/bbs", "/srv/bbs/"},
        {"", ""},
    };
    // An empty KORVANE is a valid setting that yields an empty path, unlike an unset one, which
    // falls back to the current directory.
    for (const auto& c : cases) {
        char buf[BBS_PATH_SIZE_EDITOR];
        std::string error;
        ASSERT_EQ(init_with(c.value, buf, sizeof buf, error), 0) << c.value;
        EXPECT_STREQ(buf, c.want);
        EXPECT_EQ(std::string(buf) + "config.bbs", std::string(c.want) + "config.bbs");
        EXPECT_TRUE(error.empty());
    }
}

TEST(DataPath, BbsPathFromCurrentDirectory) {
    temp_dir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    char cwd[4096];
    // The expected path is asked from the system after the chdir, since the temporary directory's
    // own name may lead through a symbolic link.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char buf[BBS_PATH_SIZE_LISTER];
    std::string error;
    int rc = init_with(nullptr, buf, sizeof buf, error);
    std::string got = buf;

    char small[BBS_PATH_SIZE_PACKER];
    // A directory name of 100 characters makes the current path too long for the packer's smaller
    // buffer.
    std::string long_dir = dir.path() + "/" + std::string(100, 'x');
    ASSERT_EQ(mkdir(long_dir.c_str(), 0700), 0);
    ASSERT_EQ(chdir(long_dir.c_str()), 0);
    std::string small_error;
    int small_rc = init_with(nullptr, small, sizeof small, small_error);
    // Back to the starting directory before the results are compared, so later tests do not
    // inherit the long one.
    ASSERT_EQ(chdir(old), 0);

    EXPECT_EQ(rc, 0);
    EXPECT_EQ(got, std::string(cwd) + "/");
    EXPECT_EQ(small_rc, -1);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(small_error.rfind("Fatal Error: ", 0), 0u) << small_error;
}

TEST(DataPath, KorvaneTooLongIsRefused) {
    // The packer's buffer: room must remain for a separator and an 8.3 name.
    const std::size_t fits = BBS_PATH_SIZE_PACKER - BBS_PATH_NAME_ROOM - 1;
    char buf[BBS_PATH_SIZE_PACKER];
    std::string error;
    // The slash and fits - 1 letters make exactly `fits` characters, and the added separator
    // brings the result to fits + 1. One more letter in the second call is refused.
    EXPECT_EQ(init_with(("/" + std::string(fits - 1, 'a')).c_str(), buf, sizeof buf, error), 0);
    EXPECT_EQ(std::string(buf).size(), fits + 1);
    EXPECT_EQ(init_with(("/" + std::string(fits, 'a')).c_str(), buf, sizeof buf, error), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(error.rfind("Fatal Error: ", 0), 0u);
    EXPECT_NE(error.find("KORVANE"), std::string::npos);
    EXPECT_EQ(error.back(), '\n');
}

// The name starts after the last slash, backslash or drive colon and ends before its last dot.
// FOR.SALE.AD therefore keeps its first dot, and the dot in DIR.X does not count because it
// belongs to a directory.
TEST(DataPath, FileBaseName) {
    struct {
        const char* in;
        const char* want;
    } cases[] = {
        {"C:\\OTHER\\SALE.TXT", "SALE"},
        {"SALE", "SALE"},
        {"SALE.AD", "SALE"},
        {"/srv/bbs/ads/sale.ad", "sale"},
        {"dir/sub\\SALE.x", "SALE"},
        {"C:SALE.AD", "SALE"},
        {"..\\ADS\\FOR.SALE.AD", "FOR.SALE"},
        {"C:\\DIR.X\\SALE", "SALE"},
    };
    for (const auto& c : cases) EXPECT_EQ(file_base_name(c.in), c.want) << c.in;
}
