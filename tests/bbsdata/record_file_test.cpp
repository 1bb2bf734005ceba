/*
 * Checks how records travel between a record_list in memory and a file of fixed-size records:
 * loading whole or in parts, saving, and reading, updating or deleting a single record. Small
 * helpers build areas and entries from a number, so an expected file can be written as a list of
 * numbers and compared byte for byte. The tests that touch files each work in a temp_dir of their
 * own. Failures are forced by arming a fault_io behind an io_guard; the save test and the main
 * delete test move the failing call on by one per pass until the operation succeeds, checking the
 * contents and the directory after each pass.
 */
#include "bbsdata/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/file_area.h"
#include "bbsdata/file_entry.h"
#include "fault_io.h"
#include "platform/file_io.h"
#include "platform/write_intent.h"
#include "record_builders.h"
#include "test_support.h"

namespace {

// Returns a set, so the order readdir gives does not matter. A directory that cannot be opened
// yields an empty set, which then fails any comparison with a set that names a file.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

file_area area(int n, bool deleted = false) {
    file_area a;
    a.set(file_area::area_number, static_cast<std::uint16_t>(n));
    a.set(file_area::name, "Area " + std::to_string(n));
    a.set(file_area::deleted, deleted ? 1 : 0);
    return a;
}

// The number goes into the name, the description and the download count, so a record that ends up
// in the wrong place shows in a byte comparison.
file_entry entry(int i) {
    file_entry e;
    e.set(file_entry::file_name, "FILE" + std::to_string(i) + ".ZIP");
    e.set(file_entry::description, "Entry number " + std::to_string(i));
    e.set(file_entry::download_count, static_cast<std::uint16_t>(i));
    return e;
}

// The exact bytes a listing of these entries must hold, back to back in the order given: three ids
// make 3 * 384 = 1152 bytes.
std::string listing(std::initializer_list<int> ids) {
    std::string s;
    for (int i : ids) s += bytes_of_record(entry(i));
    return s;
}

}  // namespace

TEST(RecordList, GrowsByItsStepAndSortsByAreaNumber) {
    record_list<file_area> list;
    EXPECT_EQ(list.capacity(), 0u);
    // Area 3 comes twice to give the sort a tie to settle. Four records fit in the first step of
    // ten.
    for (int n : {7, 3, 11, 3}) ASSERT_NE(list.append(area(n)), nullptr);
    EXPECT_EQ(list.capacity(), 10u);
    // Renames the later of the two areas numbered 3. It must still follow "Area 3" after the sort,
    // so equal numbers have to keep their order.
    list[3]->set(file_area::name, "second three");
    sort_by_area_number(list);
    const char* want[] = {"Area 3", "second three", "Area 7", "Area 11"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(std::string_view(list[i]->text(file_area::name)), want[i]);
    EXPECT_LT(compare_area_numbers(list[0], list[2]), 0);
    EXPECT_EQ(compare_area_numbers(list[2], list[2]), 0);

    record_list<file_area> users(100);
    // The 101st record no longer fits the first step of 100, so the capacity has to reach 200.
    for (int i = 0; i < 101; ++i) users.append(area(1));
    EXPECT_EQ(users.capacity(), 200u);
    users.remove_at(0);
    EXPECT_EQ(users.count(), 100u);
}

TEST(RecordFile, LoadTakesATrailingFragmentZeroFilled) {
    temp_dir dir;
    // The literal is in two pieces because the F of Frag would otherwise be taken as another hex
    // digit of the zero byte. The length is passed since that zero byte would end the string
    // early.
    std::string frag(
        "\x05\x00"
        "Frag",
        6);
    write_file(dir.file("filearea.bbs"), bytes_of_record(area(7)) + bytes_of_record(area(3)) + frag);
    int fd = ::open(dir.file("filearea.bbs").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    record_list<file_area> list;
    EXPECT_EQ(load_record_file(fd, list), LOAD_OK);
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(bytes_of_record(*list[0]), bytes_of_record(area(7)));
    EXPECT_EQ(bytes_of_record(*list[1]), bytes_of_record(area(3)));
    file_area want;
    // The expected third record is a new file_area with the six fragment bytes laid over its
    // start. The first two, 05 00, are the area number with the low byte first, hence the 5 that
    // sorts between 3 and 7.
    std::copy(frag.begin(), frag.end(), reinterpret_cast<char*>(want.data()));
    EXPECT_EQ(bytes_of_record(*list[2]), bytes_of_record(want));
    sort_by_area_number(list);
    EXPECT_EQ(list[0]->get(file_area::area_number), 3);
    EXPECT_EQ(list[1]->get(file_area::area_number), 5);
    EXPECT_EQ(list[2]->get(file_area::area_number), 7);
    ::close(fd);

    fd = ::open(dir.file("empty.bbs").c_str(), O_RDWR | O_CREAT, 0644);
    record_list<file_area> none;
    EXPECT_EQ(load_record_file(fd, none), LOAD_OK);
    EXPECT_EQ(none.count(), 0u);
    ::close(fd);
}

TEST(RecordFile, SaveLeavesOutDeletedRecordsAndNeverLosesTheOldFile) {
    temp_dir dir;
    const std::string path = dir.file("filearea.bbs");
    const std::string old = bytes_of_record(area(1)) + bytes_of_record(area(2));
    record_list<file_area> list;
    list.append(area(3));
    list.append(area(5, true));
    list.append(area(7));
    const std::string saved = bytes_of_record(area(3)) + bytes_of_record(area(7));

    fault_io faults;
    io_guard guard(&faults);
    bool succeeded = false;
    // Pass n makes the nth I/O call fail, so the steps of the save are hit in turn until a pass
    // reports success. The limit of 50 ends the loop if that never happens, and the check after it
    // then fails.
    for (int n = 1; n < 50 && !succeeded; ++n) {
        write_file(path, old);
        faults.fail_nth(io_call::any, n, ENOSPC);
        file_error error;
        succeeded = save_record_file(path, list, file_area_is_deleted, error);
        std::string now = read_file(path);
        if (succeeded) {
            EXPECT_EQ(now, saved);
        } else {
            EXPECT_TRUE(error) << n;
            // Both whole versions are accepted after a failure, since the fault may strike when
            // the new content is already in place. A mixture or a shortened file is not.
            EXPECT_TRUE(now == old || now == saved) << "fault " << n;
        }
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"filearea.bbs"}) << "fault " << n;
    }
    EXPECT_TRUE(succeeded);
}

TEST(RecordFile, CountReadAndUpdateInPlace) {
    temp_dir dir;
    const std::string path = dir.file("filelist.bbs");
    write_file(path, listing({0, 1}) + std::string(1000 - 768, 'x'));  // 1000 bytes: two entries
    int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(record_count(fd, file_entry::record_size), 2);
    file_entry e;
    EXPECT_EQ(read_record(fd, 1, e), 1);
    EXPECT_EQ(bytes_of_record(e), bytes_of_record(entry(1)));
    EXPECT_EQ(read_record(fd, 2, e), 0);  // only a fragment there

    ASSERT_EQ(update_record(fd, 0, entry(9)), 0);
    // Index 2 starts at byte 768, where the fragment begins. The 384 new bytes cover its 232, and
    // the file ends at 1152.
    ASSERT_EQ(update_record(fd, 2, entry(2)), 0);  // index = count: appends over the fragment
    EXPECT_EQ(read_file(path), listing({9, 1, 2}));

    fault_io faults;
    io_guard guard(&faults);
    for (io_call c : {io_call::pwrite, io_call::fdatasync}) {
        faults.fail_nth(c, 1, EIO);
        // Reset on each pass, so the EIO left by the pwrite failure cannot pass for the one
        // expected from fdatasync.
        errno = 0;
        EXPECT_EQ(update_record(fd, 1, entry(4)), -1);
        EXPECT_EQ(errno, EIO);
    }
    ::close(fd);
}

// delete_record has three outcomes here: 0 when the record is gone, -2 when the delete is recorded
// but unfinished, and otherwise a failure that must leave the old bytes. A successful or finished
// delete also drops the trailing "frag", which is why the wanted listing lacks it.
TEST(RecordFile, DeleteConsolidatesOrLeavesTheFileAsItWas) {
    temp_dir dir;
    const std::string path = dir.file("filelist.bbs");
    const std::string old = listing({0, 1, 2, 3, 4}) + "frag";
    const std::string want = listing({0, 1, 3, 4});

    fault_io faults;
    io_guard guard(&faults);
    bool succeeded = false;
    for (int n = 1; n < 50 && !succeeded; ++n) {
        write_file(path, old);
        int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        const int before = fd;
        faults.fail_nth(io_call::any, n, EIO);
        file_error error;
        const int rc = delete_record(fd, path, 2, file_entry::record_size, error);
        succeeded = rc == 0;
        // Disarmed before the checks, so that neither finish_interrupted_writes nor the reads
        // below run into a fault still waiting.
        faults.clear();
        file_entry e;
        if (rc == -2) {
            // Recorded, then a step failed: the next program's look finishes it.
            stderr_lock_wait wait;
            EXPECT_FALSE(finish_interrupted_writes(dir.path(), wait)) << "fault " << n;
            EXPECT_EQ(read_file(path), want) << "fault " << n;
        } else if (succeeded) {
            EXPECT_EQ(read_file(path), want);
            // The descriptor now stands for the new file.
            EXPECT_EQ(record_count(fd, file_entry::record_size), 4);
            // With entry 2 gone, index 2 now holds entry 3.
            EXPECT_EQ(read_record(fd, 2, e), 1);
            EXPECT_EQ(bytes_of_record(e), bytes_of_record(entry(3)));
        } else {
            EXPECT_TRUE(error) << n;
            EXPECT_EQ(read_file(path), old) << "fault " << n;
            // After a plain failure the caller's descriptor must keep its number and still read
            // the old file, entry 2 included.
            EXPECT_EQ(fd, before);
            EXPECT_EQ(read_record(fd, 2, e), 1);
            EXPECT_EQ(bytes_of_record(e), bytes_of_record(entry(2)));
        }
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"filelist.bbs"}) << "fault " << n;
        ::close(fd);
    }
    EXPECT_TRUE(succeeded);
}

TEST(RecordFile, DeleteOfTheLastAndOnlyEntriesAndOutOfRange) {
    temp_dir dir;
    const std::string path = dir.file("filelist.bbs");
    write_file(path, listing({0, 1}));
    int fd = ::open(path.c_str(), O_RDWR);
    file_error error;
    // Two entries have indexes 0 and 1, so index 2 is refused and the file stays untouched.
    EXPECT_EQ(delete_record(fd, path, 2, file_entry::record_size, error), -1);
    EXPECT_EQ(read_file(path), listing({0, 1}));
    EXPECT_EQ(delete_record(fd, path, 1, file_entry::record_size, error), 0);
    EXPECT_EQ(read_file(path), listing({0}));
    EXPECT_EQ(delete_record(fd, path, 0, file_entry::record_size, error), 0);
    EXPECT_EQ(read_file(path), "");
    ::close(fd);
}

// A listing with a second hard link is rewritten in place: both names lose the
// record, and the descriptor goes on reading the file.
TEST(RecordFile, DeleteInAHardLinkedListingKeepsTheLink) {
    temp_dir dir;
    const std::string path = dir.file("filelist.bbs"), other = dir.file("FILELIST.BAK");
    write_file(path, listing({0, 1, 2}));
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    int fd = ::open(path.c_str(), O_RDWR);
    file_error error;
    ASSERT_EQ(delete_record(fd, path, 1, file_entry::record_size, error), 0) << error.message();
    EXPECT_EQ(read_file(path), listing({0, 2}));
    EXPECT_EQ(read_file(other), listing({0, 2}));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The same inode shows that the file was not replaced. A new file renamed over the path would
    // leave the other name with the old three entries.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(record_count(fd, file_entry::record_size), 2);
    ::close(fd);
}

// A record of intent that did not reach the disk must not lead to a rewrite.
TEST(RecordFile, DeleteStopsWhenItsRecordOfIntentCannotBeFlushed) {
    temp_dir dir;
    const std::string path = dir.file("filelist.bbs");
    write_file(path, listing({0, 1, 2}));
    int fd = ::open(path.c_str(), O_RDWR);
    fault_io faults;
    io_guard guard(&faults);
    // The first fsync of a delete is the one on kvintent.dat, as the step and path in the error
    // confirm. The listing has not been touched at that point, so the result is -1 and not -2.
    faults.fail_nth(io_call::fsync, 1, EIO);
    file_error error;
    EXPECT_EQ(delete_record(fd, path, 0, file_entry::record_size, error), -1);
    EXPECT_STREQ(error.step, "flush the record of intent") << error.message();
    EXPECT_EQ(error.path, dir.file("kvintent.dat"));
    EXPECT_EQ(read_file(path), listing({0, 1, 2}));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"filelist.bbs"});
    ::close(fd);
}

namespace {

// The user index loaded in parts is the one loaded whole: every user in file
// order, the trailing piece of a record as a record with its missing bytes
// zero; a read that fails in any part fails the load with its errno.
TEST(RecordFile, AListLoadedInPartsIsTheListLoadedWhole) {
    temp_dir dir;
    std::string bytes;
    for (int i = 0; i < 37; ++i) append_record(bytes, make_user("User " + std::to_string(i), "Town"));
    // Five bytes after 37 whole records make a 38th, whose user name is "Piece" and whose city is
    // empty.
    bytes += "Piece";
    write_file(dir.file("userlist.bbs"), bytes);
    io_fd fd(::open(dir.file("userlist.bbs").c_str(), O_RDONLY));
    ASSERT_TRUE(fd);
    auto fill = [](user_index_entry& e, const std::uint8_t* rec) { user_index_entry_from(e, rec); };
    auto names = [](const record_list<user_index_entry>& list) {
        std::vector<std::string> out;
        for (const user_index_entry* e : list) out.push_back(std::string(e->user_name.c_str()) + "/" + e->city.c_str());
        return out;
    };
    record_list<user_index_entry> whole(100);
    ASSERT_EQ(load_records_in_parts(fd.get(), user_rec::record_size, whole, 1, fill), LOAD_OK);
    ASSERT_EQ(whole.count(), 38u);
    EXPECT_EQ(names(whole).back(), "Piece/");
    // The 38 records split evenly into 2 parts but not into 3, 8 or 37, and 100 asks for more
    // parts than there are records.
    for (const std::size_t parts : {2, 3, 8, 37, 100}) {
        SCOPED_TRACE("parts " + std::to_string(parts));
        record_list<user_index_entry> list(100);
        EXPECT_EQ(load_records_in_parts(fd.get(), user_rec::record_size, list, parts, fill), LOAD_OK);
        EXPECT_EQ(names(list), names(whole));
    }
    // Three parts are loaded with the first, second or third pread failing, so the error must come
    // through wherever it strikes.
    for (const int nth : {1, 2, 3}) {
        SCOPED_TRACE("failing read " + std::to_string(nth));
        fault_io faults;
        faults.fail_nth(io_call::pread, nth, EIO);
        io_guard guard(&faults);
        record_list<user_index_entry> list(100);
        EXPECT_EQ(load_records_in_parts(fd.get(), user_rec::record_size, list, 3, fill), LOAD_READ_ERROR);
        EXPECT_EQ(errno, EIO);
    }
}

}  // namespace
