// kvadpk while another program holds the advertisement file: it waits, says
// so on standard error and packs nothing; once the lock is gone it packs.
#include <gtest/gtest.h>

#include <string>

#include "bbs_standin.h"
#include "test_support.h"

namespace {

TEST(KvadpkLock, AnAdvertisementFileHeldByAnotherProgramIsWaitedForThenLeftAlone) {
    temp_dir dir;
    write_file(dir.file("sales.ad"), "");
    const std::vector<std::string> env = {"KORVANE=" + dir.path() + "/", "KORVANE_LOCK_WAIT=1"};
    {
        held_lock bbs(dir.file("sales.ad"), 10000);
        ASSERT_TRUE(bbs.holding());
        run_result r = run_program(KV_KVADPK_EXE, {"sales"}, env);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Waiting for sales.ad held by another program\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Fatal Error: Unable to lock \"" + dir.path() + "/sales.ad\""), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("Total entries"), std::string::npos);
        EXPECT_FALSE(file_exists(dir.file("sales.bak")));
    }
    run_result r = run_program(KV_KVADPK_EXE, {"sales"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Total entries originally in file: 0"), std::string::npos) << r.out;
}

}  // namespace
