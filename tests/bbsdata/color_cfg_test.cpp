#include "bbsdata/color_cfg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "fault_io.h"
#include "record_builders.h"
#include "test_support.h"

namespace {}  // namespace

// Creating the colour file on a full disk: the failure is reported and no
// half-written file is left for the next run to read its colours from.
TEST(ColorFile, ACreationThatCannotBeWrittenLeavesNoFile) {
    struct fault_case {
        io_call call;
        int err;
    } cases[] = {{io_call::pwrite, ENOSPC}, {io_call::pwrite, EFBIG}, {io_call::fdatasync, EIO}};
    for (const auto& c : cases) {
        temp_dir dir;
        const std::string name = dir.file("kvconf.cfg");
        fault_io faults;
        faults.fail_nth(c.call, 1, c.err, true);
        set_host_io(&faults);
        int fd = -1;
        color_cfg rec;
        color_file_status st = color_file_open(name.c_str(), color_cfg_monochrome(), fd, rec);
        int err = errno;
        set_host_io(nullptr);
        EXPECT_EQ(st, color_file_status::failed);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(fd, -1);
        EXPECT_FALSE(file_exists(name)) << "fault " << static_cast<int>(c.call);

        // Once there is room the next run creates it whole.
        st = color_file_open(name.c_str(), color_cfg_monochrome(), fd, rec);
        EXPECT_EQ(st, color_file_status::created);
        EXPECT_EQ(read_file(name), bytes_of_record(color_cfg_monochrome()));
        if (fd >= 0) close(fd);
    }
}
