// The file listing editor against a real filelist.bbs: creating it, entries
// written in place, the trailing fragment, deleting with consolidation (and
// its failures), the search over names and descriptions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bbsdata/packed_date.h"
#include "fault_io.h"
#include "kvconf/screens.h"
#include "platform/bbs_path.h"
#include "platform/file_io.h"
#include "platform/packed_date.h"
#include "platform/write_intent.h"
#include "record_fixture.h"

namespace {

struct ListingEditor : record_fixture {
    std::string lists;
    std::string listing;
    file_area area;

    void SetUp() override {
        record_fixture::SetUp();
        lists = dir.path() + "/e/LISTS";
        std::filesystem::create_directories(lists);
        std::filesystem::create_directories(dir.path() + "/e/FILES");
        setenv("KORVANE_DRIVE_E", (dir.path() + "/e").c_str(), 1);
        dir_cache_flush();
        listing = lists + "/filelist.bbs";
        area = make_file_area(3, "Games", "E:\\FILES");
        area.set(file_area::list_path, "E:\\LISTS");
        area.set(file_area::access_priv, 25);
        area.set(file_area::access_flags, 0x0011);
        session.file_area_list.append(area);
    }
    void TearDown() override {
        set_host_io(nullptr);
        unsetenv("KORVANE_DRIVE_E");
        dir_cache_flush();
        record_fixture::TearDown();
    }
    void write_listing(const std::string& bytes) { write_file(listing, bytes); }
    file_entry stored(std::size_t i) {
        const std::string all = read_file(listing);
        file_entry e;
        std::memcpy(e.data(), all.data() + i * file_entry::record_size, file_entry::record_size);
        return e;
    }
};

std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

TEST_F(ListingEditor, AMissingListingIsCreatedAndTheFirstEntryTakesTheAreasDefaults) {
    script({KEY_SNAPSHOT, KEY_ENTER, KEY_SNAPSHOT, "game.zip", KEY_ENTER, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB,
            KEY_ENTER,  // the download date accepted empty stays "never"
            KEY_CTRL_END, KEY_SNAPSHOT, KEY_ESC});
    listing_editor(session, area);
    expect_script_used();
    EXPECT_NE(shot_row(0, 2).find("Files: 0"), std::string::npos);
    EXPECT_NE(shot_row(0, 9).find("____ ________________"), std::string::npos);  // the one empty template
    EXPECT_NE(shot_row(1, 5).find(" Edit File Entry #1 "), std::string::npos);
    EXPECT_NE(shot_row(2, 2).find("Files: 1"), std::string::npos);
    EXPECT_NE(shot_row(2, 9).find("1___ GAME.ZIP"), std::string::npos);
    EXPECT_NE(shot_row(2, 10).find(" 25 AbcdEfghijklmnop __/__/__ 0____"), std::string::npos) << shot_row(2, 10);
    EXPECT_NE(shot_row(2, 12).find("____ ____"), std::string::npos);  // the next empty template

    const std::string all = read_file(listing);
    ASSERT_EQ(all.size(), 384u);
    const auto* b = reinterpret_cast<const std::uint8_t*>(all.data());
    EXPECT_STREQ(reinterpret_cast<const char*>(b), "GAME.ZIP");
    EXPECT_EQ(b[16] | (b[17] << 8), 3);
    EXPECT_EQ(b[357] | (b[358] << 8), packed_date_today());
    EXPECT_EQ(b[359] | (b[360] << 8), 0);
    EXPECT_EQ(b[363] | (b[364] << 8), 25);
    EXPECT_EQ(b[365] | (b[366] << 8), 0x0011);
    EXPECT_EQ(session.session_changed, 0);
}

TEST_F(ListingEditor, ATrailingFragmentIsNotShownAndTheNextEntryIsWrittenOverIt) {
    write_listing(records_of<file_entry>({make_entry("ONE.ZIP"), make_entry("TWO.ZIP")}) +
                  std::string(1000 - 768, 'x'));
    script({KEY_SNAPSHOT, KEY_END, KEY_ENTER, "three.zip", KEY_ENTER, KEY_CTRL_END, KEY_ESC});
    listing_editor(session, area);
    expect_script_used();
    EXPECT_NE(shot_row(0, 2).find("Files: 2"), std::string::npos);
    EXPECT_EQ(read_file(listing).size(), 3 * 384u);  // written at offset 768, over the fragment
    EXPECT_EQ(std::string(stored(2).text(file_entry::file_name)), "THREE.ZIP");
    EXPECT_EQ(std::string(stored(1).text(file_entry::file_name)), "TWO.ZIP");
}

TEST_F(ListingEditor, EditingRewritesOnlyThatEntryAndEscDropsTheChanges) {
    const std::string before =
        records_of<file_entry>({make_entry("ONE.ZIP", "First"), make_entry("TWO.ZIP", "Second")});
    write_listing(before);
    script({KEY_DOWN, KEY_ENTER, KEY_ALT_C, "renamed.zip", KEY_ENTER, KEY_ESC,  // Esc: nothing written
            KEY_ENTER, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, "7", KEY_ENTER, KEY_CTRL_END, KEY_ESC});
    listing_editor(session, area);
    expect_script_used();
    const std::string after = read_file(listing);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 384), before.substr(0, 384));
    file_entry two = stored(1);
    EXPECT_EQ(std::string(two.text(file_entry::file_name)), "TWO.ZIP");
    EXPECT_EQ(two.get(file_entry::download_count), 7);
    // Everything else of the entry, reserved bytes included, is as it was.
    two.set(file_entry::download_count, 0);
    EXPECT_EQ(bytes_of_record(two), before.substr(384));
}

TEST_F(ListingEditor, AClickPicksAnEntryAndADoubleClickOpensIt) {
    write_listing(records_of<file_entry>({make_entry("ONE.ZIP"), make_entry("TWO.ZIP"), make_entry("THREE.ZIP")}));
    // Entries take three rows each from row 9; the fourth slot is the new entry, the fifth is empty.
    mc.push_click(21, 10);  // the fifth slot: nothing
    mc.push_click(13, 60);  // the second entry's second row
    script({KEY_ENTER, KEY_ALT_C, "second.zip", KEY_ENTER, KEY_CTRL_END});
    mc.push_double_click(17, 2);  // the third entry's last row, first column
    script({KEY_ALT_C, "third.zip", KEY_ENTER, KEY_CTRL_END});
    mc.push_wheel(12, 40, true);
    script({KEY_DEL, "y", KEY_ESC});  // the wheel moved the bar up to the second entry
    listing_editor(session, area);
    expect_script_used();
    ASSERT_EQ(read_file(listing).size(), 2 * 384u);
    EXPECT_EQ(std::string(stored(0).text(file_entry::file_name)), "ONE.ZIP");
    EXPECT_EQ(std::string(stored(1).text(file_entry::file_name)), "THIRD.ZIP");
}

TEST_F(ListingEditor, TheDescriptionIsStoredOnlyOnCtrlEndAndKeepsTheBytesBehindIt) {
    file_entry one = make_entry("ONE.ZIP", "Old words");
    one.bytes(file_entry::reserved_1)[0] = 0x5A;  // whatever the BBS keeps there stays
    const std::string before = records_of<file_entry>({one});
    write_listing(before);
    // To the description (the ninth field), change it, then Esc: nothing written.
    script({KEY_ENTER, KEY_SHIFT_TAB, KEY_CTRL_RIGHT, " and more", KEY_ENTER, KEY_ESC, KEY_ESC});
    listing_editor(session, area);
    EXPECT_EQ(read_file(listing), before);
    script({KEY_ENTER, KEY_SHIFT_TAB, KEY_CTRL_RIGHT, " and more", KEY_ENTER, KEY_CTRL_END, KEY_SNAPSHOT, KEY_ESC});
    listing_editor(session, area);
    expect_script_used();
    file_entry after = stored(0);
    EXPECT_EQ(std::string(after.text(file_entry::description)), "Old words and more");
    EXPECT_EQ(after.bytes(file_entry::reserved_1)[0], 0x5A);
    EXPECT_NE(shot_row(0, 11).find("Old words and more"), std::string::npos);
}

TEST_F(ListingEditor, AnEntryOfAnotherAreaNumberShowsThatAreasNameOrUnknown) {
    session.file_area_list.append(make_file_area(9, "Nine"));
    file_entry other = make_entry("X.ZIP");
    other.set(file_entry::area_number, 9);
    file_entry lost = make_entry("Y.ZIP");
    lost.set(file_entry::area_number, 44);
    write_listing(records_of<file_entry>({make_entry("A.ZIP"), other, lost}));
    script({KEY_SNAPSHOT, KEY_ESC});
    listing_editor(session, area);
    EXPECT_NE(shot_row(0, 10).find("3___  Games"), std::string::npos);
    EXPECT_NE(shot_row(0, 13).find("9___  Nine"), std::string::npos);
    EXPECT_NE(shot_row(0, 16).find("44__  <Unknown File Area>"), std::string::npos);
}

TEST_F(ListingEditor, DeletingConsolidatesTheFileAtOnce) {
    write_listing(records_of<file_entry>({make_entry("A.ZIP"), make_entry("B.ZIP"), make_entry("C.ZIP")}));
    script({KEY_DOWN, KEY_DEL, KEY_SNAPSHOT, "y", KEY_SNAPSHOT, KEY_ESC});
    listing_editor(session, area);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "Do you REALLY want to delete record #2 (B.ZIP)? "));
    EXPECT_EQ(read_file(listing), records_of<file_entry>({make_entry("A.ZIP"), make_entry("C.ZIP")}));
    EXPECT_NE(shot_row(1, 2).find("Files: 2"), std::string::npos);
    EXPECT_NE(shot_row(1, 12).find("2___ C.ZIP"), std::string::npos);  // the cursor's slot shows the next entry
    // Del on the empty slot does nothing; N keeps the entry.
    mc.clear_tones();
    script({KEY_END, KEY_DEL, KEY_HOME, KEY_DEL, "n", KEY_ESC});
    listing_editor(session, area);
    EXPECT_EQ(read_file(listing), records_of<file_entry>({make_entry("A.ZIP"), make_entry("C.ZIP")}));
}

// Every call of the delete fails in turn: the entry is either gone with all
// the others intact, or the file is exactly as it was and the user was told;
// no descriptor outlives the screen either way.
TEST_F(ListingEditor, ADeleteThatFailsAnywhereLosesNoEntry) {
    const std::string before = records_of<file_entry>({make_entry("A.ZIP"), make_entry("B.ZIP"), make_entry("C.ZIP")});
    const std::string after = records_of<file_entry>({make_entry("A.ZIP"), make_entry("C.ZIP")});
    static fault_io faults;
    static int nth;
    bool succeeded = false;
    const std::size_t descriptors = open_descriptors();
    for (nth = 1; nth < 80 && !succeeded; ++nth) {
        write_listing(before);
        faults.clear();
        shots.clear();
        hotkey_set(0x1F3, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
            faults.fail_nth(io_call::any, nth, ENOSPC);
            set_host_io(&faults);
            return 0;
        });
        script({KEY_DOWN, KEY_DEL, 0x1F3, "y", KEY_SNAPSHOT, " ", KEY_ESC});
        listing_editor(session, area);
        set_host_io(nullptr);
        EXPECT_EQ(open_descriptors(), descriptors) << "call " << nth;
        if (!faults.fired()) {
            succeeded = true;
            EXPECT_EQ(read_file(listing), after);
            continue;
        }
        if (shot_has(0, "Deleted, but not yet all written: ")) {
            // Recorded before the fault: the next program to open the data finishes it.
            stderr_lock_wait wait;
            EXPECT_FALSE(finish_interrupted_writes(dir.path(), wait)) << "call " << nth;
            EXPECT_EQ(read_file(listing), after) << "call " << nth;
        } else if (read_file(listing) != after) {
            // The lock refused, or a step before the record was whole failed.
            EXPECT_EQ(read_file(listing), before) << "call " << nth;
            EXPECT_TRUE(shot_has(0, "Not deleted: unable to lock filelist.bbs (No space left on device)!") ||
                        shot_has(0, "Not deleted, listing unchanged: "))
                << "call " << nth << shots[0];
        }
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/kvintent.dat")) << "call " << nth;
        for (const auto& f : std::filesystem::directory_iterator(lists))
            EXPECT_EQ(f.path().filename(), "filelist.bbs") << "call " << nth;
    }
    EXPECT_TRUE(succeeded);
}

TEST_F(ListingEditor, AFailedWriteIsReportedAndNothingCounts) {
    write_listing(records_of<file_entry>({make_entry("A.ZIP")}));
    static fault_io faults;
    faults.clear();
    hotkey_set(0x1F3, [](std::uint16_t, std::uint16_t, pos_t, std::uint16_t) -> std::uint16_t {
        faults.fail_nth(io_call::fdatasync, 1, ENOSPC);
        set_host_io(&faults);
        return 0;
    });
    script({KEY_DOWN, KEY_ENTER, "b.zip", KEY_ENTER, 0x1F3, KEY_CTRL_END, KEY_SNAPSHOT, " ", KEY_SNAPSHOT, KEY_ESC,
            KEY_SNAPSHOT, KEY_ESC});
    listing_editor(session, area);
    set_host_io(nullptr);
    expect_script_used();
    EXPECT_TRUE(faults.fired());
    EXPECT_TRUE(shot_has(0, "Not stored: unable to write filelist.bbs (No space left on device)!"));
    // The form again, with the entry as typed, to try again or leave it.
    EXPECT_TRUE(shot_has(1, "B.ZIP")) << shots[1];
    EXPECT_NE(shot_row(2, 2).find("Files: 1"), std::string::npos) << shots[2];
}

TEST_F(ListingEditor, SearchFindsNamesAndDescriptionsAndThePatternOutlivesTheScreen) {
    std::vector<file_entry> list;
    for (int i = 0; i < 12; ++i) list.push_back(make_entry("F" + std::to_string(i) + ".ARC", "Nothing here"));
    list[0] = make_entry("GAME.ZIP", "A game");
    list[7] = make_entry("TOOLS.ARC", "Zip and unzip tools");
    write_listing(records_of<file_entry>(list));
    script({KEY_F6, KEY_SNAPSHOT, " ",               // no pattern yet
            KEY_F5, KEY_SNAPSHOT, "zip", KEY_ENTER,  // found where the cursor is: nothing moves
            KEY_F6, KEY_BAR_PROBE, KEY_SNAPSHOT,     // the description match opens its page
            KEY_F6, KEY_SNAPSHOT, " ", KEY_ESC});
    listing_editor(session, area);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "No previous pattern established for searching!"));
    EXPECT_TRUE(shot_has(1, " Search for a Filename or Description "));
    ASSERT_EQ(bar_rows.size(), 1u);
    EXPECT_EQ(bar_rows[0], 11);  // first slot, rows 9 to 11
    EXPECT_NE(shot_row(2, 9).find("8___ TOOLS.ARC"), std::string::npos);
    EXPECT_TRUE(shot_has(3, "Nothing with the pattern \"ZIP\" was found!"));
    EXPECT_STREQ(session.entry_pattern, "ZIP");
    // Another visit: F6 goes on with the old pattern.
    script({KEY_F6, KEY_BAR_PROBE, KEY_ESC});
    listing_editor(session, area);
    ASSERT_EQ(bar_rows.size(), 2u);
    EXPECT_EQ(bar_rows[1], 11);
}

TEST_F(ListingEditor, AnAreaWithoutAUsableDirectoryIsRefused) {
    file_area none = make_file_area(5, "Nowhere");
    script({KEY_SNAPSHOT, " "});
    listing_editor(session, none);
    expect_script_used();
    EXPECT_TRUE(shot_has(0, "There is no path indicated for this file area"));
    file_area missing = make_file_area(6, "Gone", "E:\\NOSUCH");
    script({KEY_SNAPSHOT, " "});
    listing_editor(session, missing);
    expect_script_used();
    EXPECT_TRUE(shot_has(1, "Unable to open/create filelist.bbs in this area!"));
    EXPECT_TRUE(shot_has(1, " An ERROR Has Occurred! "));
}

// Entry numbers past 9999 are shown whole, the count too.
TEST_F(ListingEditor, EntryNumbersPast9999AreShownWhole) {
    std::string bytes;
    const file_entry e = make_entry("GAME.ZIP");
    for (int i = 0; i < 12349; ++i) append_record(bytes, e);
    file_entry odd = make_entry("ODD.ZIP");
    odd.set(file_entry::view_priv, 1000);  // a 16-bit level no form would take
    append_record(bytes, odd);
    write_listing(bytes);
    script({KEY_END, KEY_SNAPSHOT, KEY_UP, KEY_ENTER, KEY_SNAPSHOT, KEY_ENTER, KEY_ESC, KEY_ESC});
    listing_editor(session, area);
    expect_script_used();
    EXPECT_NE(shot_row(0, 2).find("Files: 12350"), std::string::npos);
    EXPECT_EQ(shot_row(0, 19).substr(7, 8), "*** abcd");  // marked, never run into the flags
    EXPECT_NE(shot_row(1, 8).find("View Prv: 1000   View Flags:"), std::string::npos);
    EXPECT_EQ(stored(12349).get(file_entry::view_priv), 1000);  // Enter without typing, then Esc: as read
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(shot_row(0, 9 + 3 * k).substr(1, 14), std::to_string(12347 + k) + " GAME.ZIP") << k;
    EXPECT_EQ(shot_row(0, 18).substr(1, 13), "12350 ODD.ZIP");
}

// Arrays as other tools leave them (no terminator, old bytes behind one):
// storing the entry after one accepted field writes that field's array only.
TEST_F(ListingEditor, StoringWritesOnlyTheAcceptedFieldsArray) {
    file_entry e = make_entry("GAME.ZIP");
    std::memset(e.data() + file_entry::file_name.off, 'F', file_entry::file_name.size);
    std::memset(e.data() + file_entry::description.off, 'd', file_entry::description.size);
    std::memcpy(e.data() + file_entry::uploader.off, "Ann\0old tail", 12);
    write_listing(records_of<file_entry>({e}));
    script({KEY_ENTER, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB, KEY_ALT_C, "bo", KEY_ENTER, KEY_CTRL_END, KEY_ESC});
    listing_editor(session, area);
    expect_script_used();
    const file_entry now = stored(0);
    for (std::size_t i = 0; i < file_entry::record_size; ++i) {
        const std::size_t u = i - file_entry::uploader.off;
        if (i < file_entry::uploader.off || u >= file_entry::uploader.size) {
            EXPECT_EQ(now.data()[i], e.data()[i]) << "byte " << i;
        } else {
            EXPECT_EQ(now.data()[i], u == 0 ? 'B' : u == 1 ? 'o' : 0) << "byte " << i;
        }
    }
}

}  // namespace
