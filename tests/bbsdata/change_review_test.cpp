// The review's lines off the field tables: values as the screens show them,
// records added and deleted, and what another program changed that a save keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbsdata/change_review.h"
#include "bbsdata/records.h"
#include "record_builders.h"

namespace {

std::vector<std::string> texts(const std::vector<review_line>& lines) {
    std::vector<std::string> out;
    for (const review_line& l : lines) out.push_back(l.text());
    return out;
}

TEST(ChangeReview, EachChangedFieldIsOneLineWithItsValuesAsTheScreensShowThem) {
    user_rec before = make_user("Ann Caller", "Springfield");
    user_rec after = before;
    after.set(user_rec::city, "Shelbyville");
    after.set(user_rec::std_flags, 0x0005);                     // A and C
    after.set(user_rec::user_options, UOPT_ANSI);               // a switch
    after.set(user_rec::expire_date, pack_date(1999, 12, 31));  // a date
    std::vector<review_line> lines;
    review_record(lines, "userlist.bbs", user_layout, "user Ann Caller", before.data(), after.data());
    EXPECT_EQ(texts(lines), (std::vector<std::string>{
                                "userlist.bbs user Ann Caller: City: \"Springfield\" -> \"Shelbyville\"",
                                "userlist.bbs user Ann Caller: Std Flags: none -> AC",
                                "userlist.bbs user Ann Caller: Expires: none -> 123199",
                                "userlist.bbs user Ann Caller: Ansi Mode: No -> Yes",
                            }));
    // A choice by its name, a switch byte as Yes/No, bits no screen shows in their places.
    msg_area area = make_msg_area(3, "General"), changed = area;
    area.set(msg_area::board_kind, BOARD_LOCAL | BOARD_PUBLIC);
    changed.set(msg_area::board_kind, BOARD_ECHOMAIL | BOARD_PUBLIC | 0x80);
    changed.set(msg_area::deleted, 1);
    lines.clear();
    review_record(lines, "msgarea.bbs", msg_area_layout, "area 3", area.data(), changed.data());
    EXPECT_EQ(texts(lines), (std::vector<std::string>{
                                "msgarea.bbs area 3: Type of message board: Local -> Echomail",
                                "msgarea.bbs area 3: board_kind.unused_bits: 0x0 -> 0x80",
                                "msgarea.bbs area 3: Message board deleted: No -> Yes",
                            }));
    lines.clear();
    review_record(lines, "msgarea.bbs", msg_area_layout, "area 3", nullptr, before.data());
    review_record(lines, "msgarea.bbs", msg_area_layout, "area 4", before.data(), nullptr);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{"msgarea.bbs area 3: added", "msgarea.bbs area 4: deleted"}));
}

// Only what the save keeps of another program's work: a field the sysop
// changed too is not "kept" (the save asks about it).
TEST(ChangeReview, KeptLinesAreAnotherProgramsChangesTheSysopLeftAlone) {
    const file_area games = make_file_area(3, "Games"), tools = make_file_area(5, "Tools");
    file_area games_theirs = games, games_mine = games;
    games_theirs.set(file_area::name, "Their Games");
    games_theirs.set(file_area::access_priv, 50);
    games_mine.set(file_area::access_priv, 20);
    const std::string base = records_of(std::vector<file_area>{games, tools});
    const std::string now = records_of(std::vector<file_area>{games_theirs, make_file_area(9, "Added")});
    const std::string wanted = records_of(std::vector<file_area>{games_mine, tools});
    std::vector<review_line> lines;
    review_kept(lines, filearea_bbs_kind(), base, now, wanted);
    EXPECT_EQ(texts(lines), (std::vector<std::string>{
                                "kept: filearea.bbs area 3 \"Their Games\" File board name, changed by another program",
                                "kept: filearea.bbs area 9 \"Added\", added by another program",
                                "kept: filearea.bbs area 5 \"Tools\", removed by another program",
                            }));
    lines.clear();
    review_kept(lines, filearea_bbs_kind(), base, base, wanted);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
