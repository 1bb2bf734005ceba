// kvlist2 while another program holds the listing it writes: it waits,
// says so on standard error, and gives up without writing; once the lock is
// gone it compiles as usual.
#include <gtest/gtest.h>

#include <string>

#include "bbs_standin.h"
#include "bbsdata/records.h"
#include "test_support.h"

namespace {

TEST(Kvlist2Lock, AListingHeldByAnotherProgramIsWaitedForThenLeftAlone) {
    temp_dir dir;
    file_area a;
    a.set(file_area::area_number, 1);
    a.set(file_area::name, "Games");
    a.set(file_area::path, dir.path());
    write_file(dir.file("filearea.bbs"), std::string(reinterpret_cast<const char*>(a.data()), file_area::record_size));
    write_file(dir.file("files.bbs"), "GAME.ZIP Space game\r\n");
    write_file(dir.file("GAME.ZIP"), "zip");
    write_file(dir.file("filelist.bbs"), "");
    const std::vector<std::string> env = {"KORVANE=" + dir.path() + "/", "KORVANE_LOCK_WAIT=1"};
    {
        held_lock bbs(dir.file("filelist.bbs"), 10000);
        ASSERT_TRUE(bbs.holding());
        run_result r = run_program(KV_KVLIST2_EXE, {"1"}, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Waiting for filelist.bbs held by another program\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Fatal Error: \"filelist.bbs\" is in use by another program - nothing written!"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(dir.file("filelist.bbs")), "");
    }
    run_result r = run_program(KV_KVLIST2_EXE, {"1"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("filelist.bbs")).size(), file_entry::record_size);
}

}  // namespace
