// The editor against a data directory the BBS is using at the same time: the
// BBS stand-in (another process) changes records in place, with the same
// locks or ignoring them, holds locks, appends entries and rewrites whole
// files while the editor's screens are open on the in-memory console.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bbs_standin.h"
#include "bbsdata/menu_file.h"
#include "bbsdata/packed_date.h"
#include "editor_run_fixture.h"
#include "fault_io.h"
#include "kvconf/exit_save.h"
#include "kvconf/menu_editor.h"
#include "kvconf/screens.h"
#include "kvconf/startup.h"
#include "platform/bbs_path.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/memory_console.h"
#include "platform/packed_date.h"
#include "record_fixture.h"
#include "script_action.h"
#include "tui/help.h"
#include "tui/screen.h"

namespace {

// The BBS does its part at this point of the script.
using bbs_key = script_action<0x1F6>;
constexpr std::uint16_t KEY_BBS = bbs_key::key;
std::function<void()>& bbs_action = bbs_key::action;

const std::string ignoring = "nolock";

user_rec user(const std::string& name, const std::string& city) {
    user_rec u = make_user(name, city);
    u.set(user_rec::msgs_read, 5);
    return u;
}

std::string num(std::size_t n) { return std::to_string(n); }

// Tabs from the name to the city.
constexpr int tabs_to_city = 3;

struct UsersWithTheBbs : user_list_fixture {
    void SetUp() override {
        user_list_fixture::SetUp();
        bbs_key::arm();
        set_lock_wait_limit_ms(3000);
    }
    void TearDown() override {
        set_lock_wait_limit_ms(0);
        user_list_fixture::TearDown();
    }
    // The users, with the file's name known as the editor knows it (to see it replaced).
    void users(const std::vector<user_rec>& list) {
        user_list_fixture::users(list);
        session.userlist_file.host = path;
    }
    // The keys that open the first user's form (the BBS doing its part once it
    // is open, with `bbs`), put "Shelbyville" in the city and store the user.
    void script_city_change(bool bbs) {
        script({KEY_ENTER});
        if (bbs) script({KEY_BBS});
        for (int i = 0; i < tabs_to_city; ++i) script({KEY_TAB});
        script({KEY_ALT_C, "Shelbyville", KEY_ENTER, KEY_CTRL_END});
    }
    // The BBS updates a counter of user `i` in place.
    void bbs_sets(std::size_t i, u32_field f, unsigned long v, const std::string& mode = "") {
        std::vector<std::string> a = {"set", path, "256", num(i), num(f.off), "4", std::to_string(v)};
        if (!mode.empty()) a.push_back(mode);
        EXPECT_EQ(bbs_standin(a), 0);
    }
    void bbs_sets(std::size_t i, u16_field f, unsigned long v, const std::string& mode = "") {
        std::vector<std::string> a = {"set", path, "256", num(i), num(f.off), "2", std::to_string(v)};
        if (!mode.empty()) a.push_back(mode);
        EXPECT_EQ(bbs_standin(a), 0);
    }
    void bbs_sets(std::size_t i, text_field f, const std::string& v) {
        EXPECT_EQ(bbs_standin({"text", path, "256", num(i), num(f.off), num(f.size), v}), 0);
    }
};

TEST_F(UsersWithTheBbs, CountersTheBbsRaisedWhileTheFormWasOpenAreKept) {
    for (const std::string& mode : {std::string(), ignoring}) {
        SCOPED_TRACE(mode.empty() ? "the BBS locks" : "the BBS ignores locks");
        session.user_index.clear();
        users({user("Ann Caller", "Springfield"), user("Bob Caller", "Ogdenville")});
        const user_rec before = stored(0);
        bbs_action = [&] {
            bbs_sets(0, user_rec::msgs_read, 4242, mode);
            bbs_sets(0, user_rec::uploads, 17, mode);
        };
        script_city_change(true);
        script({KEY_SNAPSHOT, KEY_ESC});
        user_list_screen(session);
        expect_script_used();
        user_rec expect = before;
        expect.set(user_rec::city, "Shelbyville");
        expect.set(user_rec::msgs_read, 4242);
        expect.set(user_rec::uploads, 17);
        EXPECT_EQ(stored(0).raw, expect.raw);
        EXPECT_EQ(session.user_index[0]->city, "Shelbyville");
        EXPECT_NE(shot_row(0, 4).find("Shelbyville"), std::string::npos);
        session.userlist_file.fd.reset();
    }
}

TEST_F(UsersWithTheBbs, AUserListTheBbsReplacedWhileTheFormWasOpenIsWrittenToTheNewFile) {
    users({user("Ann Caller", "Springfield")});
    bbs_action = [&] {
        // The BBS writes a new userlist.bbs and renames it over the old one.
        user_rec u = stored(0);
        u.set(user_rec::msgs_read, 77);
        write_file(dir.file("new.bbs"), bytes_of_record(u));
        ASSERT_EQ(std::rename(dir.file("new.bbs").c_str(), path.c_str()), 0);
    };
    script_city_change(true);
    script({KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    EXPECT_EQ(std::string(stored(0).text(user_rec::city)), "Shelbyville");
    EXPECT_EQ(stored(0).get(user_rec::msgs_read), 77u);
}

TEST_F(UsersWithTheBbs, AFieldChangedOnBothSidesIsPutToTheSysop) {
    struct {
        const char* answer;
        const char* city;
    } const cases[] = {{"y", "Shelbyville"}, {"n", "Capital City"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        session.user_index.clear();
        shots.clear();
        users({user("Ann Caller", "Springfield")});
        bbs_action = [&] {
            bbs_sets(0, user_rec::city, "Capital City");
            bbs_sets(0, user_rec::msgs_read, 99);
        };
        script_city_change(true);
        script({KEY_SNAPSHOT, c.answer, KEY_SNAPSHOT, KEY_ESC});
        user_list_screen(session);
        expect_script_used();
        EXPECT_TRUE(shot_has(0, "City was changed by another program too. Keep your change? (Y/N)")) << shots[0];
        EXPECT_EQ(std::string(stored(0).text(user_rec::city)), c.city);
        EXPECT_EQ(stored(0).get(user_rec::msgs_read), 99u);
        EXPECT_EQ(session.user_index[0]->city, c.city);
        EXPECT_NE(shot_row(1, 4).find(c.city), std::string::npos);
        session.userlist_file.fd.reset();
    }
}

TEST_F(UsersWithTheBbs, ARecordTheBbsHoldsIsWaitedForEscGivesUpAndNothingIsWritten) {
    users({user("Ann Caller", "Springfield")});
    const std::string before = read_file(path);
    held_lock bbs(path, 10000, 0, 256);
    ASSERT_TRUE(bbs.holding());
    script_city_change(false);
    script({KEY_SNAPSHOT, KEY_ESC, KEY_SNAPSHOT, " ", KEY_SNAPSHOT, KEY_ESC, KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "Waiting for userlist.bbs held by another program")) << shots[0];
    EXPECT_TRUE(shot_has(0, "Press Esc to give up"));
    EXPECT_TRUE(shot_has(1, "Not stored: userlist.bbs is in use by another program!")) << shots[1];
    // Back in the form with the change, to try again or leave it.
    EXPECT_TRUE(shot_has(2, "Edit Userlist Entry #1")) << shots[2];
    EXPECT_TRUE(shot_has(2, "City: Shelbyville")) << shots[2];
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(session.user_index[0]->city, "Springfield");
}

// The store failed (the lock not had): back in the form the edits are still
// to be stored, and Alt-X stores them once the lock comes free.
TEST_F(UsersWithTheBbs, EditsAFailedStoreKeptAreStoredByAltX) {
    users({user("Ann Caller", "Springfield")});
    std::optional<held_lock> bbs(std::in_place, path, 10000, 0, 256);
    ASSERT_TRUE(bbs->holding());
    bbs_action = [&] { bbs.reset(); };
    script_city_change(false);
    script({KEY_ESC, " ", KEY_BBS, KEY_ALT_X, KEY_SNAPSHOT, KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    EXPECT_EQ(std::string(stored(0).text(user_rec::city)), "Shelbyville");
    EXPECT_EQ(session.user_index[0]->city, "Shelbyville");
    EXPECT_NE(shot_row(0, 4).find("Shelbyville"), std::string::npos) << shots[0];
}

TEST_F(UsersWithTheBbs, ARecordTheBbsLetsGoOfIsStored) {
    users({user("Ann Caller", "Springfield")});
    held_lock bbs(path, 400, 0, 256);
    ASSERT_TRUE(bbs.holding());
    script_city_change(false);
    script({KEY_SNAPSHOT});
    mc.push_delay(1000);  // no key while the wait goes on
    script({KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "Waiting for userlist.bbs held by another program"));
    EXPECT_EQ(std::string(stored(0).text(user_rec::city)), "Shelbyville");
}

TEST_F(UsersWithTheBbs, ALockTheSystemRefusesIsToldAndNothingIsWritten) {
    users({user("Ann Caller", "Springfield")});
    const std::string before = read_file(path);
    fault_io io;
    io.fail_nth(io_call::fcntl_lock, 1, ENOLCK, true);
    io_guard guard(&io);
    script_city_change(false);
    script({KEY_SNAPSHOT, " ", KEY_ESC, KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    EXPECT_TRUE(io.fired());
    EXPECT_TRUE(shot_has(0, "Not stored: unable to lock userlist.bbs (No locks available)!")) << shots[0];
    EXPECT_EQ(read_file(path), before);
}

// The BBS puts a new userlist.bbs in place while the form is open, and the
// editor cannot take it up: the change must not go to the old file, where no
// one would read it.
TEST_F(UsersWithTheBbs, AReplacedUserListThatCannotBeOpenedIsToldAndNotWrittenBehindIt) {
    const struct {
        const char* what;
        io_call call;
        int err;
        const char* reason;
    } cases[] = {
        {"the new file refused", io_call::open, EACCES, "Permission denied"},
        {"the descriptor not moved", io_call::dup2, EBUSY, "Device or resource busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shots.clear();
        session.user_index.clear();
        users({user("Ann Caller", "Springfield")});
        const std::string theirs = dir.file("theirs.bbs");
        fault_io io;
        bbs_action = [&] {
            user_rec u = stored(0);
            u.set(user_rec::msgs_read, 77);
            write_file(theirs, bytes_of_record(u));
            ASSERT_EQ(std::rename(theirs.c_str(), path.c_str()), 0);
            io.fail_nth(c.call, 1, c.err, true);
        };
        io_guard guard(&io);
        script_city_change(true);
        script({KEY_SNAPSHOT, " ", KEY_ESC, KEY_ESC});
        user_list_screen(session);
        expect_script_used();
        EXPECT_TRUE(io.fired());
        // Wrapped in the box.
        EXPECT_TRUE(shot_has(0, "Not stored: unable to open the userlist.bbs another program put in its")) << shots[0];
        EXPECT_TRUE(shot_has(0, std::string("place (") + c.reason + ")!")) << shots[0];
        EXPECT_EQ(std::string(stored(0).text(user_rec::city)), "Springfield");
        EXPECT_EQ(stored(0).get(user_rec::msgs_read), 77u);
        session.userlist_file.fd.reset();
    }
}

TEST_F(UsersWithTheBbs, ANewUserGoesAfterTheOnesTheBbsAddedMeanwhile) {
    users({user("Ann Caller", "Springfield")});
    bbs_action = [&] { EXPECT_EQ(bbs_standin({"append", path, "256", "Bob Newcomer"}), 0); };
    script({KEY_DOWN, KEY_ENTER, KEY_BBS, "carol sysop", KEY_ENTER, KEY_CTRL_END, KEY_SNAPSHOT, KEY_ESC});
    user_list_screen(session);
    expect_script_used();
    ASSERT_EQ(read_file(path).size(), 3u * 256);
    EXPECT_EQ(std::string(stored(1).text(user_rec::user_name)), "Bob Newcomer");
    EXPECT_EQ(std::string(stored(2).text(user_rec::user_name)), "Carol Sysop");
    ASSERT_EQ(session.user_index.count(), 3u);
    EXPECT_EQ(session.user_index[1]->user_name, "Bob Newcomer");
    EXPECT_NE(shot_row(0, 5).find("Bob Newcomer"), std::string::npos);
    EXPECT_NE(shot_row(0, 6).find("Carol Sysop"), std::string::npos);
    EXPECT_NE(shot_row(0, 7).find("< Add a new user >"), std::string::npos);
}

// --- file listings ------------------------------------------------------------

struct ListingWithTheBbs : record_fixture {
    std::string listing;
    file_area area;
    void SetUp() override {
        record_fixture::SetUp();
        std::filesystem::create_directories(dir.path() + "/e/FILES");
        setenv("KORVANE_DRIVE_E", (dir.path() + "/e").c_str(), 1);
        dir_cache_flush();
        listing = dir.path() + "/e/FILES/filelist.bbs";
        area = make_file_area(3, "Games", "E:\\FILES");
        session.file_area_list.append(area);
        bbs_key::arm();
        set_lock_wait_limit_ms(3000);
    }
    void TearDown() override {
        set_lock_wait_limit_ms(0);
        unsetenv("KORVANE_DRIVE_E");
        dir_cache_flush();
        record_fixture::TearDown();
    }
    file_entry stored(std::size_t i) {
        const std::string all = read_file(listing);
        file_entry e;
        std::memcpy(e.data(), all.data() + i * file_entry::record_size, file_entry::record_size);
        return e;
    }
    void bbs_counts_download(std::size_t i, unsigned count, const std::string& mode = "") {
        std::vector<std::string> a = {
            "set", listing, "384", num(i), num(file_entry::download_count.off), "2", std::to_string(count)};
        if (!mode.empty()) a.push_back(mode);
        EXPECT_EQ(bbs_standin(a), 0);
    }
    void bbs_appends(const std::string& name) { EXPECT_EQ(bbs_standin({"append", listing, "384", name}), 0); }
};

// Tabs from the file name to the uploader.
constexpr int tabs_to_uploader = 4;

TEST_F(ListingWithTheBbs, DownloadsCountedWhileTheFormWasOpenAreKept) {
    for (const std::string& mode : {std::string(), ignoring}) {
        SCOPED_TRACE(mode.empty() ? "the BBS locks" : "the BBS ignores locks");
        shots.clear();
        write_file(listing, records_of<file_entry>({make_entry("ONE.ZIP"), make_entry("TWO.ZIP", "Second")}));
        bbs_action = [&] { bbs_counts_download(1, 9, mode); };
        script({KEY_DOWN, KEY_ENTER, KEY_BBS});
        for (int i = 0; i < tabs_to_uploader; ++i) script({KEY_TAB});
        script({KEY_ALT_C, "Sysop", KEY_ENTER, KEY_CTRL_END, KEY_SNAPSHOT, KEY_ESC});
        listing_editor(session, area);
        expect_script_used();
        file_entry expect = make_entry("TWO.ZIP", "Second");
        expect.set(file_entry::uploader, "Sysop");
        expect.set(file_entry::download_count, 9);
        EXPECT_EQ(stored(1).raw, expect.raw);
        EXPECT_EQ(read_file(listing).substr(0, 384), records_of<file_entry>({make_entry("ONE.ZIP")}));
        EXPECT_EQ(shot_row(0, 13).substr(37, 5), "9____");  // the slot shows the entry as written
    }
}

TEST_F(ListingWithTheBbs, TheFormStartsFromTheEntryAsItIsNow) {
    write_file(listing, records_of<file_entry>({make_entry("ONE.ZIP")}));
    // The page was read before the BBS counted a download; Enter shows the count.
    script({KEY_BBS, KEY_ENTER, KEY_SNAPSHOT, KEY_ESC, KEY_ESC});
    bbs_action = [&] { bbs_counts_download(0, 31); };
    listing_editor(session, area);
    expect_script_used();
    EXPECT_EQ(shot_row(0, 10).substr(32, 5), "31___");
}

// Another session deletes an entry while the sysop edits one after it: the
// store finds the entry by its file name, or says it is gone and writes nothing.
TEST_F(ListingWithTheBbs, AStoredEntryIsTheOneOfItsFileNameNeverAnother) {
    const file_entry a = make_entry("A.ZIP"), killem = make_entry("KILLEM.ZIP"), pm = make_entry("PMCLOCK.ZIP");
    file_entry pm_mine = pm;
    pm_mine.set(file_entry::uploader, "Sysop");
    const struct {
        const char* what;
        std::vector<file_entry> meanwhile, after;
    } cases[] = {
        {"an entry before it deleted", {a, pm}, {a, pm_mine}},
        {"it deleted", {a, killem}, {a, killem}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shots.clear();
        write_file(listing, records_of<file_entry>({a, killem, pm}));
        bbs_action = [&] { write_file(listing, records_of<file_entry>(c.meanwhile)); };
        script({KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_BBS});
        for (int i = 0; i < tabs_to_uploader; ++i) script({KEY_TAB});
        script({KEY_ALT_C, "Sysop", KEY_ENTER, KEY_CTRL_END, KEY_SNAPSHOT, " ", KEY_SNAPSHOT, KEY_ESC});
        listing_editor(session, area);
        EXPECT_EQ(read_file(listing), records_of<file_entry>(c.after));
        if (c.after.size() == 2 && c.after[1].raw == pm_mine.raw) {
            EXPECT_NE(shot_row(0, 2).find("Files: 2"), std::string::npos) << shots[0];
            EXPECT_NE(shot_row(0, 12).find("Sysop"), std::string::npos) << shots[0];  // entry 2 now
        } else {
            EXPECT_TRUE(shot_has(0, "PMCLOCK.ZIP is no longer in the listing")) << shots[0];
            EXPECT_NE(shot_row(1, 12).find("KILLEM.ZIP"), std::string::npos) << shots[1];
        }
    }
}

TEST_F(ListingWithTheBbs, ANewEntryGoesAfterTheOnesTheBbsAddedMeanwhile) {
    write_file(listing, records_of<file_entry>({make_entry("ONE.ZIP")}));
    bbs_action = [&] { bbs_appends("LATE.ZIP"); };
    script({KEY_DOWN, KEY_ENTER, KEY_BBS, KEY_ALT_C, "new.zip", KEY_ENTER, KEY_CTRL_END, KEY_SNAPSHOT, KEY_ESC});
    listing_editor(session, area);
    expect_script_used();
    ASSERT_EQ(read_file(listing).size(), 3u * 384);
    EXPECT_EQ(std::string(stored(1).text(file_entry::file_name)), "LATE.ZIP");
    EXPECT_EQ(std::string(stored(2).text(file_entry::file_name)), "NEW.ZIP");
    EXPECT_NE(shot_row(0, 2).find("Files: 3"), std::string::npos);
}

TEST_F(ListingWithTheBbs, ADeleteKeepsEntriesTheBbsAppendedOrChangedMeanwhile) {
    write_file(listing, records_of<file_entry>({make_entry("A.ZIP"), make_entry("B.ZIP"), make_entry("C.ZIP")}));
    bbs_action = [&] {
        bbs_appends("D.ZIP");
        bbs_counts_download(2, 5);
    };
    script({KEY_BBS, KEY_DOWN, KEY_DEL, "y", KEY_SNAPSHOT, KEY_ESC});
    listing_editor(session, area);
    expect_script_used();
    file_entry c = make_entry("C.ZIP");
    c.set(file_entry::download_count, 5);
    file_entry d;
    d.set(file_entry::file_name, "D.ZIP");
    EXPECT_EQ(read_file(listing), records_of<file_entry>({make_entry("A.ZIP"), c, d}));
    EXPECT_NE(shot_row(0, 2).find("Files: 3"), std::string::npos);
}

// A BBS tool holds the listing, then puts a new one with another entry in
// its place: the delete waited for must be made in the new listing.
TEST_F(ListingWithTheBbs, ADeleteWaitingForAListingTheBbsReplacesDeletesFromTheNewOne) {
    write_file(listing, records_of<file_entry>({make_entry("A.ZIP"), make_entry("B.ZIP"), make_entry("C.ZIP")}));
    held_lock bbs(listing, 500, 0, 384, file_entry::record_size, "D.ZIP");
    ASSERT_TRUE(bbs.holding());
    script({KEY_DOWN, KEY_DEL, "y", KEY_SNAPSHOT});
    mc.push_delay(1500);  // no key while the wait goes on
    script({KEY_ESC});
    listing_editor(session, area);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "Waiting for filelist.bbs held by another program")) << shots[0];
    file_entry d;
    d.set(file_entry::file_name, "D.ZIP");
    EXPECT_EQ(read_file(listing), records_of<file_entry>({make_entry("A.ZIP"), make_entry("C.ZIP"), d}));
}

// Refused, the delete shows the entry as it is now and asks again.
TEST_F(ListingWithTheBbs, AnEntryTheBbsChangedSinceItWasShownIsNotDeletedButAskedAboutAgain) {
    for (const char* answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        shots.clear();
        write_file(listing, records_of<file_entry>({make_entry("A.ZIP"), make_entry("B.ZIP")}));
        bbs_action = [&] { bbs_counts_download(1, 1, ignoring); };
        script({KEY_DOWN, KEY_BBS, KEY_DEL, "y", KEY_SNAPSHOT, " ", KEY_SNAPSHOT, answer, KEY_SNAPSHOT, KEY_ESC});
        listing_editor(session, area);
        expect_script_used();
        EXPECT_TRUE(shot_has(0, "This entry was changed by another program. Nothing was deleted.")) << shots[0];
        EXPECT_TRUE(shot_has(1, "Do you REALLY want to delete record #2 (B.ZIP)?")) << shots[1];
        if (*answer == 'n') {
            EXPECT_EQ(shot_row(2, 13).substr(37, 5), "1____");  // the download the BBS counted
            ASSERT_EQ(read_file(listing).size(), 2u * 384);
            EXPECT_EQ(stored(1).get(file_entry::download_count), 1);
        } else {
            EXPECT_EQ(read_file(listing), records_of<file_entry>({make_entry("A.ZIP")}));
        }
    }
}

TEST_F(ListingWithTheBbs, ADeleteWaitsForTheWholeListingAndEscGivesUp) {
    const std::string before = records_of<file_entry>({make_entry("A.ZIP"), make_entry("B.ZIP")});
    write_file(listing, before);
    held_lock bbs(listing, 10000, 384, 384);  // one record is enough to keep the whole-file lock out
    ASSERT_TRUE(bbs.holding());
    script({KEY_DEL, "y", KEY_SNAPSHOT, KEY_ESC, KEY_SNAPSHOT, " ", KEY_ESC});
    listing_editor(session, area);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "Waiting for filelist.bbs held by another program"));
    EXPECT_TRUE(shot_has(1, "Not deleted: filelist.bbs is in use by another program!")) << shots[1];
    EXPECT_EQ(read_file(listing), before);
}

// --- whole files ------------------------------------------------------------------

struct MenuWithTheBbs : UsersWithTheBbs {};

TEST_F(MenuWithTheBbs, AMenuTheBbsRewroteIsAskedAboutAndNoGoesBackToEditing) {
    const std::string menu = dir.file("MAIN.MNU");
    menu_header h = make_menu_header("Old:");
    const std::string ours_read = bytes_of_record(h);
    write_file(menu, ours_read);
    h.set(menu_header::prompt, "BBS:");
    const std::string theirs = bytes_of_record(h);
    bbs_action = [&] { write_file(menu, theirs); };
    // Change the prompt, the BBS rewrites the menu, leave: Yes to saving, No to overwriting:
    // back on the menu screen with the change; leave again, Yes, Yes.
    script({"p", KEY_ALT_C, "Mine:", KEY_ENTER, KEY_BBS, KEY_ESC, "y", KEY_SNAPSHOT, "n", KEY_SNAPSHOT, KEY_ESC, "y",
            "y"});
    menu_file f;
    file_error error;
    ASSERT_TRUE(menu_file_open(f, menu, error)) << error.message();
    menu_edit(session.preview, f, "MAIN.MNU");
    menu_file_close(f);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "MAIN.MNU was changed by another program since it was read. Overwrite it?")) << shots[0];
    EXPECT_TRUE(shot_has(1, "Mine:")) << shots[1];  // still editing, the change kept
    EXPECT_TRUE(shot_has(1, " Menu Editor [MAIN.MNU] "));
    menu_header saved;
    const std::string after = read_file(menu);
    ASSERT_EQ(after.size(), menu_header::record_size);
    std::memcpy(saved.data(), after.data(), menu_header::record_size);
    EXPECT_EQ(std::string(saved.text(menu_header::prompt)), "Mine:");
}

// Whole editor sessions: the exit save finds a file the BBS changed.
memory_console* session_console = nullptr;
std::vector<std::string> session_shots;
std::uint16_t take_shot(std::uint16_t, std::uint16_t, pos_t, std::uint16_t) {
    session_shots.push_back(session_console->screen_text());
    return 0;
}

// The BBS renames a new menu in and keeps it locked: the save waits for the
// lock on that file, not on the one the editor opened.
TEST_F(MenuWithTheBbs, AMenuSaveWaitsForTheFileTheBbsRenamedInAndLocked) {
    const std::string menu = dir.file("MAIN.MNU");
    menu_header h = make_menu_header("Old:");
    write_file(menu, bytes_of_record(h));
    std::unique_ptr<held_lock> bbs;
    bbs_action = [&] {
        write_file(dir.file("new.mnu"), read_file(menu));
        ASSERT_EQ(std::rename(dir.file("new.mnu").c_str(), menu.c_str()), 0);
        bbs = std::make_unique<held_lock>(menu, 600);
        ASSERT_TRUE(bbs->holding());
    };
    // Change the prompt, leave: Yes to saving, Yes to overwriting the file the BBS put there.
    script({"p", KEY_ALT_C, "Mine:", KEY_ENTER, KEY_BBS, KEY_ESC, "y", "y", KEY_SNAPSHOT});
    mc.push_delay(1500);  // no key while the wait goes on
    menu_file f;
    file_error error;
    ASSERT_TRUE(menu_file_open(f, menu, error)) << error.message();
    menu_edit(session.preview, f, "MAIN.MNU");
    menu_file_close(f);
    expect_script_used();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(shot_has(0, "Waiting for MAIN.MNU held by another program")) << shots[0];
    menu_header saved;
    const std::string after = read_file(menu);
    ASSERT_EQ(after.size(), menu_header::record_size);
    std::memcpy(saved.data(), after.data(), menu_header::record_size);
    EXPECT_EQ(std::string(saved.text(menu_header::prompt)), "Mine:");
}

struct SessionWithTheBbs : editor_run_fixture {
    void SetUp() override {
        editor_run_fixture::SetUp();
        session_console = &mc;
        session_shots.clear();
        hotkey_set(KEY_SNAPSHOT, take_shot);
        bbs_key::arm();
        bbs_config cfg = make_config();
        cfg.set(bbs_config::bbs_name, "The Old Board");
        write_data_files(dir, cfg);
    }
    void TearDown() override {
        editor_run_fixture::TearDown();
        session_console = nullptr;
    }
    std::string board_name() {
        bbs_config cfg;
        const std::string c = read_file(dir.file("config.bbs"));
        std::memcpy(cfg.data(), c.data(), std::min<std::size_t>(c.size(), 2043));
        return std::string(cfg.text(bbs_config::bbs_name));
    }
};

// The save at exit beside the BBS: only the files changed here are written,
// each merged with what the BBS wrote since; a field both changed is asked about.
TEST_F(SessionWithTheBbs, TheExitSaveKeepsWhatTheBbsWroteMeanwhile) {
    const std::string config_path = dir.file("config.bbs"), areas = dir.file("filearea.bbs"),
                      events = dir.file("events.bbs");
    const std::string name_off = num(bbs_config::bbs_name.off), name_size = num(bbs_config::bbs_name.size);
    struct exit_case {
        const char* what;
        std::vector<std::string> bbs;  // what the BBS does meanwhile
        const char* answer;            // to the question about the field both changed, or nullptr
        const char* board_name;        // in config.bbs afterwards
        const char* sysop_name;
    };
    const exit_case cases[] = {
        {"another file",
         {"set", events, "28", "0", num(event_rec::errorlevel.off), "1", "77"},
         nullptr,
         "The New Board",
         ""},
        {"another field of the same file",
         {"text", config_path, "2043", "0", num(bbs_config::sysop_name.off), num(bbs_config::sysop_name.size),
          "Their Sysop"},
         nullptr,
         "The New Board",
         "Their Sysop"},
        {"the same field, mine kept",
         {"text", config_path, "2043", "0", name_off, name_size, "The BBS's Board"},
         "y",
         "The New Board",
         ""},
        {"the same field, theirs kept",
         {"text", config_path, "2043", "0", name_off, name_size, "The BBS's Board"},
         "n",
         "The BBS's Board",
         ""},
    };
    for (const exit_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_data_files(dir, [] {
            bbs_config cfg = make_config();
            cfg.set(bbs_config::bbs_name, "The Old Board");
            return cfg;
        }());
        write_file(areas, records_of(std::vector<file_area>{make_file_area(1, "Uploads"), make_file_area(3, "Games")}));
        write_file(events, records_of(std::vector<event_rec>{make_event("Mail")}));
        const std::string areas_before = read_file(areas);
        bbs_action = [&] {
            session->config.set(bbs_config::bbs_name, "The New Board");
            session->session_changed = 1;
            EXPECT_EQ(bbs_standin(c.bbs), 0);
        };
        session_shots.clear();
        keys({KEY_BBS, "x", "y", "y"});
        if (c.answer) keys({KEY_SNAPSHOT, c.answer});
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(mc.keys_left(), 0u);
        EXPECT_EQ(board_name(), c.board_name);
        bbs_config cfg;
        std::memcpy(cfg.data(), read_file(config_path).data(), 2043);
        EXPECT_EQ(std::string(cfg.text(bbs_config::sysop_name)), c.sysop_name);
        EXPECT_EQ(read_file(areas), areas_before) << "a file not changed here is not written";
        const std::string ev = read_file(events);
        ASSERT_EQ(ev.size(), event_rec::record_size);
        EXPECT_EQ(static_cast<unsigned char>(ev[event_rec::errorlevel.off]), c.bbs[0] == "set" ? 77 : 6);
        if (c.answer) {
            ASSERT_EQ(session_shots.size(), 1u);
            EXPECT_NE(session_shots[0].find("config.bbs: BBS Name was changed by another program too."),
                      std::string::npos)
                << session_shots[0];
        }
    }
}

// The areas the sysop changed are found by their numbers in the file the BBS
// wrote meanwhile; one the BBS removed is asked about, never written over another.
TEST_F(SessionWithTheBbs, TheExitSaveFindsAreasByNumber) {
    const std::string areas = dir.file("filearea.bbs");
    write_file(areas, records_of(std::vector<file_area>{make_file_area(1, "Uploads"), make_file_area(3, "Games"),
                                                        make_file_area(5, "Tools")}));
    bbs_action = [&] {
        for (file_area* a : session->file_area_list) {
            if (a->get(file_area::area_number) == 1) continue;
            exit_save_note_store(session->filearea_file, a);  // as the file area screen stores a form
            a->set(file_area::access_priv, 50);
        }
        session->session_changed = 1;
        // The BBS's own tool drops area 3 and renames area 5.
        write_file(areas,
                   records_of(std::vector<file_area>{make_file_area(1, "Uploads"), make_file_area(5, "Utilities")}));
    };
    keys({KEY_BBS, "x", "y", "y", KEY_SNAPSHOT, "n"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(mc.keys_left(), 0u);
    ASSERT_EQ(session_shots.size(), 1u);
    EXPECT_NE(session_shots[0].find("filearea.bbs: area 3 was deleted by another program and changed here."),
              std::string::npos)
        << session_shots[0];
    file_area five = make_file_area(5, "Utilities");
    five.set(file_area::access_priv, 50);
    EXPECT_EQ(read_file(areas), records_of(std::vector<file_area>{make_file_area(1, "Uploads"), five}));
}

// The BBS renames a new config.bbs in and keeps it locked: the save waits
// for the lock on that file, not on the one the editor read at start-up.
TEST_F(SessionWithTheBbs, ASaveWaitsForTheFileTheBbsRenamedInAndLocked) {
    const std::string path = dir.file("config.bbs");
    std::unique_ptr<held_lock> bbs;
    bbs_action = [&] {
        session->config.set(bbs_config::bbs_name, "The New Board");
        session->session_changed = 1;
        write_file(dir.file("new.bbs"), read_file(path));
        ASSERT_EQ(std::rename(dir.file("new.bbs").c_str(), path.c_str()), 0);
        bbs = std::make_unique<held_lock>(path, 600);
        ASSERT_TRUE(bbs->holding());
    };
    // Exit and save onto the file the BBS put there; the wait is seen.
    keys({KEY_BBS, "x", "y", "y", KEY_SNAPSHOT});
    mc.push_delay(1500);  // no key while the wait goes on
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(mc.keys_left(), 0u);
    ASSERT_EQ(session_shots.size(), 1u);
    EXPECT_NE(session_shots[0].find("Waiting for config.bbs held by another program"), std::string::npos)
        << session_shots[0];
    EXPECT_EQ(board_name(), "The New Board");
}

}  // namespace
