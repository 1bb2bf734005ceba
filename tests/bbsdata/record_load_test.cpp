// Whole-file loads of files larger than one read: every record arrives once,
// in order, across the read boundaries, and a trailing fragment is zero-filled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "bbsdata/record_file.h"
#include "bbsdata/user_rec.h"
#include "record_builders.h"
#include "test_support.h"

namespace {

TEST(RecordLoad, RecordsAcrossReadBoundariesAndATrailingFragment) {
    struct {
        std::size_t records;
        // A user record is 256 bytes, so 256 records make 65536 bytes, and 255 and 257 fall one
        // record to either side. The pair {0, 3} is a file with no whole record at all, which must
        // still load as one.
        std::size_t fragment;
    } const cases[] = {{0, 0}, {1, 0}, {255, 0}, {256, 0}, {257, 0}, {700, 0}, {512, 7}, {700, 100}, {0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records + " + std::to_string(c.fragment));
        temp_dir d;
        std::string bytes;
        for (std::size_t i = 0; i < c.records; ++i) {
            user_rec u;
            u.set(user_rec::user_name, "User " + std::to_string(i));
            append_record(bytes, u);
        }
        bytes.append(std::string(c.fragment, 'F'));
        write_file(d.file("userlist.bbs"), bytes);
        int fd = ::open(d.file("userlist.bbs").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        record_list<user_rec> list(100);
        EXPECT_EQ(load_record_file(fd, list), LOAD_OK);
        ::close(fd);
        // A fragment counts as one more record: 512 records and 7 bytes load as 513.
        ASSERT_EQ(list.count(), c.records + (c.fragment ? 1 : 0));
        for (std::size_t i = 0; i < c.records; ++i)
            ASSERT_EQ(std::string(list[i]->text(user_rec::user_name)), "User " + std::to_string(i));
        if (c.fragment) {
            const user_rec* last = list[c.records];
            // For a fragment of 7, bytes 0 to 6 must be 'F' and bytes 7 to 255 zero.
            for (std::size_t b = 0; b < 256; ++b) ASSERT_EQ(last->raw[b], b < c.fragment ? 'F' : 0) << b;
        }
    }
}

}  // namespace
