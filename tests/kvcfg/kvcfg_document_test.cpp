// Documents in process: round trips, refusals with their JSON paths and lines, the schemas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

#include "bbsdata/records.h"
#include "fault_io.h"
#include "kvcfg/commands.h"
#include "kvcfg/document.h"
#include "kvcfg_fixture.h"
#include "platform/bbs_path.h"
#include "platform/file_io.h"
#include "record_builders.h"

namespace {

// Exports the bytes as a document, imports that document again and returns the bytes the import
// made, which the caller compares with its own. The checks in here do not stop the test, so after
// a refused import the caller's comparison still runs on whatever is in out. The label check shows
// that the document alone names its target. When the caller passes no problem list, a local one
// feeds the failure text.
std::string round_trip(const doc_target& t, const std::string& bytes, std::vector<doc_problem>* problems = nullptr) {
    std::string doc = export_document(t, bytes);
    doc_target back;
    std::string out;
    std::vector<doc_problem> local;
    auto& p = problems ? *problems : local;
    // The import is told that the file now holds exactly these bytes, whichever target it asks
    // about. Values no screen takes, doubled area numbers and odd record counts come through only
    // because of this answer; with a null answer the same document can be refused.
    current_bytes current = [&](const doc_target&) { return &bytes; };
    EXPECT_TRUE(import_document(doc, current, back, out, p)) << doc << (p.empty() ? "" : p[0].path + ": " + p[0].what);
    EXPECT_EQ(back.label(), t.label());
    return out;
}

// Name and area stay empty and 0 unless given, which is enough for the kinds that stand for one
// fixed file, such as msgarea or config.
doc_target target_of(doc_kind k, std::string name = "", unsigned area = 0) {
    doc_target t;
    t.kind = k;
    t.name = std::move(name);
    t.area = area;
    return t;
}

TEST(KvcfgRoundTrip, EveryFileOfTheDemoBoardComesBackByteForByte) {
    demo_board board;
    // Both variables are set before data_dir_init runs, and the directory cache is flushed in
    // between, so that no lookup made for another board earlier in this process answers for this
    // one.
    setenv("KORVANE", (board.data + "/").c_str(), 1);
    setenv("KORVANE_DRIVE_C", board.data.c_str(), 1);
    dir_cache_flush();
    data_dir dir;
    std::string error;
    ASSERT_TRUE(data_dir_init(dir, error));
    std::vector<doc_target> targets = all_targets(dir);
    std::set<doc_kind> kinds;
    for (const doc_target& t : targets) {
        std::string stored, bytes;
        ASSERT_TRUE(target_path(dir, t, stored, error)) << error;
        ASSERT_EQ(read_stored(stored, bytes, error), read_status::ok) << stored;
        EXPECT_EQ(round_trip(t, bytes), bytes) << t.label();
        // round_trip gives back bytes only, so the document is made once more to look at its text.
        // The searches below match anywhere in it: "_tail" catches a key such as name_tail on
        // whichever field, but demo data that contains one of these words would fail the test as
        // well.
        std::string doc = export_document(t, bytes);
        // A board the programs wrote carries no unnamed bytes.
        EXPECT_EQ(doc.find("_tail"), std::string::npos) << t.label();
        EXPECT_EQ(doc.find("reserved"), std::string::npos) << t.label();
        EXPECT_EQ(doc.find("unused_bits"), std::string::npos) << t.label();
        kinds.insert(t.kind);
    }
    // The set counts kinds, not files, so several files of one kind add one. A demo board that
    // writes a further kind needs a new number here.
    EXPECT_EQ(kinds.size(), 8u);  // all but kvconf.cfg, which the demo does not write
    // The environment belongs to the whole process, and a later test would otherwise still be
    // pointed at this board.
    unsetenv("KORVANE");
    unsetenv("KORVANE_DRIVE_C");
}

// Damaged records: every byte random (unnamed bytes, bytes behind terminators,
// values no screen takes), all bytes 0xFF, and a trailing fragment.
TEST(KvcfgRoundTrip, DamagedAndFullyReservedFilesComeBackByteForByte) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. One generator
    // serves all types in turn, so adding a type to doc_types changes the bytes of the types
    // behind it.
    std::mt19937 rng(15);
    for (const doc_type& type : doc_types) {
        // -1 asks for random bytes; 0xFF is used as the fill itself.
        for (int fill : {-1, 0xFF}) {
            std::string bytes;
            std::size_t records = 3;
            if (type.header) bytes.append(type.header->size, '\0');
            bytes.append(records * type.record->size, '\0');
            for (char& ch : bytes) ch = static_cast<char>(fill < 0 ? rng() & 0xFF : fill);
            if (type.kind == doc_kind::ad) {
                // Bodies must fit the file for entries to be entries: lengths 0, 5 and 0.
                std::string chain;
                // Rebuilds the file as records each followed by its body. The random or 0xFF
                // length in each record is overwritten, and only the middle one gets a body, so
                // the chain is three records plus 5 bytes long. Slicing starts at offset 0, which
                // holds only while this kind has no header in front of its records.
                for (std::size_t n = 0; n < records; ++n) {
                    std::string h = bytes.substr(n * ad_entry::record_size, ad_entry::record_size);
                    std::uint32_t len = n == 1 ? 5 : 0;
                    store_u32(reinterpret_cast<std::uint8_t*>(h.data()) + ad_entry::body_length.off, len);
                    chain += h + std::string(len, static_cast<char>(fill < 0 ? 0x5A : fill));
                }
                bytes = chain;
            }
            // The explicit length 3 keeps the zero in the middle; built from the literal alone,
            // the string would end after \x01. The three bytes are the trailing fragment that has
            // to survive behind the last whole record.
            bytes += std::string("\x01\x00\xFF", 3);
            // Name and area are both filled in for each kind, so one call serves kinds that are
            // told apart by either of them.
            doc_target t = target_of(type.kind, type.kind == doc_kind::ad ? "X.AD" : "X.MNU", 7);
            EXPECT_EQ(round_trip(t, bytes), bytes) << type.name << " fill " << fill;
        }
    }
}

TEST(KvcfgRoundTrip, FilesTooShortForAHeaderOrARecordKeepTheirBytes) {
    // An empty file, a 3-byte fragment and 100 equal bytes. The empty config also leans on the
    // import knowing the current file: a config document without a record is refused unless the
    // file holds none either.
    for (std::string bytes : {std::string(), std::string("\x42\xA4\x07", 3), std::string(100, '\x33')}) {
        EXPECT_EQ(round_trip(target_of(doc_kind::menu, "A.MNU"), bytes), bytes);
        EXPECT_EQ(round_trip(target_of(doc_kind::config), bytes), bytes);
        EXPECT_EQ(round_trip(target_of(doc_kind::ad, "A.AD"), bytes), bytes);
    }
}

TEST(KvcfgExport, ValuesAreTypedByTheirScreens) {
    msg_area a;
    a.set(msg_area::area_number, 12);
    // 0x82 is é in the PC character set; the document is UTF-8, so the check below looks for the
    // two-byte form.
    a.set(msg_area::name, "Caf\x82");
    // This one byte comes out as three keys: type "Echomail", messages "Public Only" and aliases
    // true.
    a.set(msg_area::board_kind, 0x32);
    a.set(msg_area::read_priv, 20);
    // Flags are letters from A for bit 0 to P for bit 15. 0x8005 has bits 0, 2 and 15 set, which
    // gives "ACP".
    a.set(msg_area::read_flags, 0x8005);
    // The braces build a string from pointer and length. The length is needed because a record
    // holds zero bytes, and 119 is the size of this record; the user record below takes 256.
    std::string doc = export_document(target_of(doc_kind::msgarea), {reinterpret_cast<const char*>(a.data()), 119});
    EXPECT_NE(doc.find("\"name\": \"Café\""), std::string::npos) << doc;
    EXPECT_NE(doc.find("\"type\": \"Echomail\""), std::string::npos);
    EXPECT_NE(doc.find("\"messages\": \"Public Only\""), std::string::npos);
    EXPECT_NE(doc.find("\"aliases\": true"), std::string::npos);
    EXPECT_NE(doc.find("\"read_flags\": \"ACP\""), std::string::npos);
    user_rec u;
    u.set(user_rec::expire_date, pack_date(2026, 12, 22));
    // Month 13 makes no calendar date, so the export falls back to the packed number, which an
    // import can turn back into the same bytes. last_call, which is not set here, comes out as
    // null instead.
    u.set(user_rec::first_call, static_cast<std::uint16_t>(pack_date(1990, 13, 1)));
    doc = export_document(target_of(doc_kind::userlist), {reinterpret_cast<const char*>(u.data()), 256});
    EXPECT_NE(doc.find("\"expire_date\": \"2026-12-22\""), std::string::npos);
    EXPECT_NE(doc.find("\"last_call\": null"), std::string::npos);
    EXPECT_NE(doc.find("\"first_call\": " + std::to_string(pack_date(1990, 13, 1))), std::string::npos);
}

// A document of one message area and the line of each of its keys.
struct bad_case {
    const char* what;
    // Only the first occurrence is replaced, and the text has to be in the exported document, or
    // the case stops the test.
    const char* from;  // text replaced in the good document
    const char* to;
    // "$" stands for a document that is not valid JSON at all; the line is then checked by another
    // rule than for a key.
    const char* path;    // expected JSON path of the first problem
    // Matched as a part of the message, so the wording around it may change. The value "missing"
    // also switches off the line check for its case.
    const char* reason;  // part of the problem text
};

TEST(KvcfgImport, RefusesBadDocumentsNamingPathAndLine) {
    msg_area a;
    msg_area_init_new(a, 10, 1);
    a.set(msg_area::area_number, 12);
    a.set(msg_area::name, "General");
    std::string bytes(reinterpret_cast<const char*>(a.data()), 119);
    std::string good = export_document(target_of(doc_kind::msgarea), bytes);
    // Each case makes one edit to the good document. U+263A does exist in the PC character set, as
    // a control code, so it is refused as character 4, right behind "Gen", while U+20AC has no PC
    // character at all. The long name has 42 characters against a limit of 40. For read_priv, 0
    // fits the byte but misses the screen's range 1-255, and 300 does not fit the byte.
    const bad_case cases[] = {
        {"not JSON", "\"records\": [", "\"records\": [,", "$", "syntax error"},
        {"line feed in a text", "\"General\"", "\"Gen\neral\"", "$", "must be escaped"},
        {"not a record", "\"records\": [", "\"records\": [[],", "$.records[0]", "expected an object"},
        {"unknown kind", "\"msgarea.bbs\"", "\"msgareas\"", "$.kind", "not a document kind"},
        {"level below the screen's range", "\"read_priv\": 10", "\"read_priv\": 0", "$.records[0].read_priv",
         "out of range: 1-255"},
        {"level beyond the byte", "\"read_priv\": 10", "\"read_priv\": 300", "$.records[0].read_priv", "does not fit"},
        {"wrong type", "\"read_priv\": 10", "\"read_priv\": \"10\"", "$.records[0].read_priv", "expected a number"},
        {"fraction", "\"read_priv\": 10", "\"read_priv\": 10.5", "$.records[0].read_priv",
         "not a number with a fraction"},
        {"integer beyond 64 bits", "\"read_priv\": 10", "\"read_priv\": 99999999999999999999999",
         "$.records[0].read_priv", "too large"},
        {"text too long", "\"General\"", "\"Generalgeneralgeneralgeneralgeneralgeneral\"", "$.records[0].name",
         "longer than 40"},
        {"no PC character", "\"General\"", "\"Gen\xE2\x82\xACral\"", "$.records[0].name", "U+20AC"},
        {"control character", "\"General\"", "\"Gen\\u263aral\"", "$.records[0].name", "character 4 is not taken"},
        {"flag letter", "\"read_flags\": \"A\"", "\"read_flags\": \"AZ\"", "$.records[0].read_flags", "letters A to P"},
        {"choice name", "\"Local\"", "\"Lokal\"", "$.records[0].board_kind.type", "not a choice"},
        {"unknown field", "\"sysop_priv\"", "\"sysop_level\"", "$.records[0].sysop_priv", "missing"},
        {"extra field", "\"deleted\": false", "\"deleted\": false, \"colour\": 3", "$.records[0].colour",
         "not a field of msg_area"},
        {"tail not after the terminator", "\"name\": \"General\",", "\"name\": \"General\", \"name_tail\": \"4141\",",
         "$.records[0].name_tail", "terminator"},
        {"bad hex", "\"name\": \"General\",", "\"name\": \"General\", \"name_tail\": \"0g\",", "$.records[0].name_tail",
         "hexadecimal"},
        {"missing records", "\"records\"", "\"recs\"", "$.recs", "not a member"},
        {"unused bits that are named ones", "\"aliases\": false", "\"aliases\": false, \"unused_bits\": 32",
         "$.records[0].board_kind.unused_bits", "not unused"},
        {"switch byte beyond 0/1", "\"deleted\": false", "\"deleted\": 2", "$.records[0].deleted", "out of range"},
    };
    for (const bad_case& c : cases) {
        // A fresh copy for each case, so edits do not add up.
        std::string doc = good;
        std::size_t at = doc.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        doc.replace(at, std::strlen(c.from), c.to);
        doc_target t;
        std::string out;
        std::vector<doc_problem> problems;
        // A null answer means there is no current file, so no bad value can pass on the ground
        // that the file holds it already.
        current_bytes none = [](const doc_target&) -> const std::string* { return nullptr; };
        EXPECT_FALSE(import_document(doc, none, t, out, problems)) << c.what;
        ASSERT_FALSE(problems.empty()) << c.what;
        // Only the first problem counts, since one edit can cause several: renaming sysop_priv
        // leaves a field missing and also brings in an unknown one. The missing field is expected
        // first.
        EXPECT_EQ(problems[0].path, c.path) << c.what;
        EXPECT_NE(problems[0].what.find(c.reason), std::string::npos) << c.what << ": " << problems[0].what;
        // The line is the line of the key that is wrong; for text that is not JSON, the line it breaks on.
        if (std::string(c.path) == "$") {
            // The line is one more than the number of line feeds before the edit. In the line feed
            // case the edit starts on the line that the stray line feed ends, so the problem
            // belongs to that line.
            EXPECT_EQ(problems[0].line, 1 + static_cast<int>(std::count(doc.begin(), doc.begin() + at, '\n')))
                << c.what;
            // Column 0 would mean that the position was counted from the line after the line feed
            // instead of the line that breaks.
            EXPECT_EQ(problems[0].what.find("column 0"), std::string::npos) << problems[0].what;
        }
        // The last part of the path, so "$.records[0].board_kind.type" gives "type".
        // "$.records[0]" gives "records[0]", which is no key in the document, and its line is
        // therefore not compared.
        std::string key = std::string(c.path).substr(std::string(c.path).rfind('.') + 1);
        if (std::string(c.path) != "$" && doc.find("\"" + key + "\"") != std::string::npos) {
            // Takes the first place where the key stands, which is the right one only because the
            // document holds a single record.
            int line = 1 + static_cast<int>(std::count(doc.begin(), doc.begin() + doc.find("\"" + key + "\""), '\n'));
            if (std::string(c.reason) != "missing") {
                EXPECT_EQ(problems[0].line, line) << c.what;
            }
        }
    }
}

TEST(KvcfgImport, PathsAndFileNamesTakeWhatTheirScreensTake) {
    file_area a;
    a.set(file_area::area_number, 3);
    a.set(file_area::access_priv, 10);
    a.set(file_area::path, "C:\\FILES");
    std::string bytes(reinterpret_cast<const char*>(a.data()), 169);
    std::string good = export_document(target_of(doc_kind::filearea), bytes);
    current_bytes none = [](const doc_target&) -> const std::string* { return nullptr; };
    // Lower case, a space and an extension, all refused with the same message. The doubled
    // backslashes are JSON escapes, so the first one reads c:\files.
    for (const char* path : {"c:\\\\files", "C:\\\\MY FILES", "C:\\\\FILES.OLD"}) {
        std::string doc = good;
        // 11 is the length of the quoted JSON text: two quotes, "C:", two backslashes and "FILES".
        doc.replace(doc.find("\"C:\\\\FILES\""), 11, std::string("\"") + path + "\"");
        doc_target t;
        std::string out;
        std::vector<doc_problem> problems;
        EXPECT_FALSE(import_document(doc, none, t, out, problems)) << doc;
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems[0].path, "$.records[0].path");
        EXPECT_NE(problems[0].what.find("a path is upper case"), std::string::npos) << problems[0].what;
    }
}

TEST(KvcfgImport, AValueNoScreenTakesIsKeptOnlyWhereTheFileHoldsItAlready) {
    msg_area a;
    msg_area_init_new(a, 10, 1);
    a.set(msg_area::area_number, 12);
    // 0 is below the screen's range of 1-255, so this record passes only when the current file
    // vouches for it.
    a.set(msg_area::read_priv, 0);
    std::string bytes(reinterpret_cast<const char*>(a.data()), 119);
    std::string doc = export_document(target_of(doc_kind::msgarea), bytes);
    doc_target t;
    std::string out;
    std::vector<doc_problem> problems;
    current_bytes same = [&](const doc_target&) { return &bytes; };
    current_bytes none = [](const doc_target&) -> const std::string* { return nullptr; };
    EXPECT_TRUE(import_document(doc, same, t, out, problems));
    EXPECT_EQ(out, bytes);
    EXPECT_FALSE(import_document(doc, none, t, out, problems));
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0].path, "$.records[0].read_priv");
    // An area is itself by its number: a new area put before it does not make its old value new.
    problems.clear();
    std::string two = doc;
    // Cuts out the whole record by its indentation. Records open and close at four spaces, and the
    // 6 added to the end covers the line feed, the four spaces and the brace. Objects nested
    // deeper do not match; a change to the exporter's indentation breaks this search.
    std::size_t first = two.find("    {");
    std::size_t end = two.find("\n    }", first) + 6;
    std::string added = two.substr(first, end - first);
    // The copy becomes area 13, and its read_priv becomes 5 because the file has no area 13 that
    // could excuse a 0. The counts 17 and 14 are the lengths of the replaced texts.
    added.replace(added.find("\"area_number\": 12"), 17, "\"area_number\": 13");
    added.replace(added.find("\"read_priv\": 0"), 14, "\"read_priv\": 5");
    two.insert(first, added + ",\n");
    EXPECT_TRUE(import_document(two, same, t, out, problems)) << two << (problems.empty() ? "" : problems[0].path);
    // Area 12 is now the second record, so its bytes start at 119. Matched by position, it would
    // have had no counterpart in the one-record file, and its 0 would have been refused.
    EXPECT_EQ(out.substr(119), bytes);
}

// The screens give an area number to one area: a document that gives it to a
// second one is refused at the second, unless the file had both already or one is deleted.
TEST(KvcfgImport, AnAreaNumberGoesToOneArea) {
    auto area = [](std::uint16_t number, bool deleted) {
        msg_area a;
        msg_area_init_new(a, 10, 1);
        a.set(msg_area::area_number, number);
        a.set(msg_area::name, "General");
        a.set(msg_area::deleted, deleted ? 1 : 0);
        return std::string(reinterpret_cast<const char*>(a.data()), msg_area::record_size);
    };
    const std::string twice = area(3, false) + area(4, false) + area(3, false);
    const std::string doc = export_document(target_of(doc_kind::msgarea), twice);
    // Holds the number 3 once. That does not excuse a second 3 in the document, so this file leads
    // to the same refusal as no file.
    const std::string distinct = area(3, false) + area(4, false) + area(5, false);
    const std::string one_deleted = area(3, false) + area(4, false) + area(3, true);
    current_bytes none = [](const doc_target&) -> const std::string* { return nullptr; };
    current_bytes held = [&](const doc_target&) { return &twice; };
    current_bytes other = [&](const doc_target&) { return &distinct; };
    for (const current_bytes* file : {&none, &other}) {
        doc_target t;
        std::string out;
        std::vector<doc_problem> problems;
        EXPECT_FALSE(import_document(doc, *file, t, out, problems));
        // Exactly one problem, placed at the later record; the message points back to the first
        // holder of the number.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].path, "$.records[2].area_number");
        EXPECT_EQ(problems[0].what, "3 is the number of $.records[0] too");
        // The search starts at area 4, which skips the first record's 3 and finds the one in the
        // third record.
        const std::size_t key = doc.find("\"area_number\": 3", doc.find("\"area_number\": 4"));
        EXPECT_EQ(problems[0].line, 1 + static_cast<int>(std::count(doc.begin(), doc.begin() + key, '\n')));
    }
    EXPECT_EQ(round_trip(target_of(doc_kind::msgarea), twice), twice) << "a damaged file comes back as it was";
    EXPECT_EQ(round_trip(target_of(doc_kind::msgarea), one_deleted), one_deleted);
    doc_target t;
    std::string out;
    std::vector<doc_problem> problems;
    EXPECT_TRUE(import_document(doc, held, t, out, problems));
}

// config.bbs and kvconf.cfg hold one record: a document with none or two is
// refused, unless the file holds as many already (an empty file round-trips).
TEST(KvcfgImport, AOneRecordFileTakesOneRecord) {
    const std::string config = bytes_of_record(make_config()), colors = bytes_of_record(color_cfg_defaults());
    const std::string empty;
    struct one_case {
        doc_kind kind;
        std::string doc_of;          // the file the document is exported from
        // Null means there is no file, while an empty string is a file that holds no record. The
        // two are judged differently.
        const std::string* current;  // the file as it is now
        bool taken;
    };
    // The record count of the document is compared with that of the current file. Two configs
    // against a file with one are refused, and so is an empty document against a file with one;
    // none against an empty file is taken. One record is taken even without a file.
    const one_case cases[] = {
        {doc_kind::config, empty, nullptr, false},           {doc_kind::config, config + config, &config, false},
        {doc_kind::config, config + config, nullptr, false}, {doc_kind::kvconf, empty, &colors, false},
        {doc_kind::kvconf, colors + colors, &colors, false}, {doc_kind::config, empty, &empty, true},
        {doc_kind::config, config, nullptr, true},
    };
    for (const one_case& c : cases) {
        const std::string doc = export_document(target_of(c.kind), c.doc_of);
        current_bytes now = [&](const doc_target&) { return c.current; };
        doc_target t;
        std::string out;
        std::vector<doc_problem> problems;
        EXPECT_EQ(import_document(doc, now, t, out, problems), c.taken) << doc;
        if (c.taken) continue;
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems[0].path, "$.records");
        EXPECT_NE(problems[0].what.find("holds exactly one record"), std::string::npos) << problems[0].what;
    }
}

// All documents of one import or none: whichever call fails, the files written
// before it are put back.
TEST(KvcfgWrite, AFailureAtAnyCallLeavesEveryFileAsItWas) {
    temp_dir d;
    std::vector<pending_write> writes(3);
    // The third file has no old contents: it does not exist before the write and has to be gone
    // again after a failure.
    const char* names[] = {"msgarea.bbs", "events.bbs", "new.bbs"};
    const char* old[] = {"old areas", "old events", nullptr};
    for (int n = 0; n < 3; ++n) {
        writes[n].stored = d.file(names[n]);
        writes[n].bytes = std::string("new contents of ") + names[n];
        writes[n].existed = old[n] != nullptr;
        if (old[n]) writes[n].before = old[n];
    }
    bool done = false;
    // Fails the first I/O call, then the second, and so on, until nth lies beyond the last call
    // and the write succeeds. The limit of 500 only keeps a write that goes on failing from
    // looping forever; the check on done after the loop tells the two apart.
    for (int nth = 1; nth < 500 && !done; ++nth) {
        // Each round starts from the old files again. The stamp is taken after the file is
        // written, so it describes the file that write_files is going to find.
        for (pending_write& w : writes) {
            std::remove(w.stored.c_str());
            if (!w.existed) continue;
            write_file(w.stored, w.before);
            w.read = file_stamp_at(w.stored);
        }
        fault_io f;
        f.fail_nth(io_call::any, nth, ENOSPC);
        set_host_io(&f);
        write_failure failure = write_files(writes);
        // The real I/O is put back before the checks read the files, and before f, whose address
        // was handed over, goes out of scope.
        set_host_io(nullptr);
        done = !failure;
        // After a success the files hold the new contents, so the checks for the old ones must not
        // run.
        if (done) break;
        EXPECT_FALSE(failure.message().empty());
        EXPECT_EQ(read_file(d.file("msgarea.bbs")), "old areas") << "call " << nth;
        EXPECT_EQ(read_file(d.file("events.bbs")), "old events") << "call " << nth;
        EXPECT_FALSE(file_exists(d.file("new.bbs"))) << "call " << nth;
    }
    ASSERT_TRUE(done);
    // Checks the last round, the one without a failure: all three files, the new one included,
    // hold what was asked for.
    for (const pending_write& w : writes) EXPECT_EQ(read_file(w.stored), w.bytes);
}

// What another program did between kvcfg's read and its write stops the
// whole call before the first file is written.
TEST(KvcfgWrite, AFileOtherThanItWasReadStopsEveryWrite) {
    const struct {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing and are handed the path of
        // events.bbs. For "made" there is nothing to do with that path, and new.ad is written
        // separately before the call.
        void (*meanwhile)(const std::string& events);
        // The whole expected message, or null when the write has to go through.
        const char* says;
    } cases[] = {
        {"changed", [](const std::string& e) { write_file(e, "other events"); },
         "events.bbs was changed by another program since it was read"},
        {"removed", [](const std::string& e) { std::remove(e.c_str()); },
         "events.bbs was removed by another program since it was read"},
        {"made", [](const std::string&) {}, "new.ad was made by another program since kvcfg looked for it"},
        {"the same bytes written again", [](const std::string& e) { write_file(e, read_file(e)); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_dir d;
        std::vector<pending_write> writes(3);
        const char* names[] = {"msgarea.bbs", "events.bbs", "new.ad"};
        for (int n = 0; n < 3; ++n) {
            // The refusal names a file by its target, which is where "events.bbs" and "new.ad" in
            // the messages come from; the stored paths lie in a temporary directory.
            writes[n].target = doc_target{n == 0   ? doc_kind::msgarea
                                          : n == 1 ? doc_kind::events
                                                   : doc_kind::ad,
                                          n == 2 ? "new.ad" : "", 0};
            writes[n].stored = d.file(names[n]);
            writes[n].bytes = std::string("new ") + names[n];
            writes[n].existed = n < 2;
            // new.ad was not there when kvcfg looked, so it has neither earlier contents nor a
            // stamp.
            if (n == 2) continue;
            writes[n].before = std::string("old ") + names[n];
            write_file(writes[n].stored, writes[n].before);
            writes[n].read = file_stamp_at(writes[n].stored);
        }
        if (std::string(c.what) == "made") write_file(d.file("new.ad"), "made meanwhile");
        c.meanwhile(d.file("events.bbs"));
        // Taken after the other program's step, with an empty string standing for a removed file.
        // The last check compares against this: a refused write leaves the other program's version
        // in place and does not bring back the old one.
        const std::string events = file_exists(d.file("events.bbs")) ? read_file(d.file("events.bbs")) : "";
        write_failure f = write_files(writes);
        // Writing the same bytes again does not count as a change, even though the file was
        // written after its stamp was taken.
        if (!c.says) {
            EXPECT_FALSE(f) << f.message();
            EXPECT_EQ(read_file(d.file("events.bbs")), "new events.bbs");
            continue;
        }
        EXPECT_EQ(f.message(), c.says);
        // msgarea.bbs comes first in the list and was not touched by anyone, so finding it
        // unchanged shows that all files are compared before the first one is written.
        EXPECT_EQ(read_file(d.file("msgarea.bbs")), "old msgarea.bbs");
        EXPECT_EQ(file_exists(d.file("events.bbs")) ? read_file(d.file("events.bbs")) : "", events);
    }
}

TEST(KvcfgSchema, InstalledSchemasAreTheOnesTheTablesMake) {
    for (const doc_type& type : doc_types) {
        std::string file = std::string(KV_SOURCE_DIR) + "/kvcfg/schema/" + schema_file_name(type);
        // Compared inside EXPECT_TRUE so that a mismatch prints the command that makes the schema
        // file again, not two whole schemas.
        EXPECT_TRUE(read_file(file) == document_schema(type.name))
            << file << " is not what the tables make: kvcfg schema " << type.name << " > " << file;
    }
}

}  // namespace
