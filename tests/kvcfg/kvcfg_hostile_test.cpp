// kvcfg under hostile documents and damaged files: names that would lead
// elsewhere, nesting and memory bounds, duplicates, NUL, written forms, what
// check shows of control bytes, files that must come back from their export,
// and the mutation harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>
#include <regex>
#include <stdexcept>

#include "bbsdata/records.h"
#include "kvcfg/commands.h"
#include "kvcfg/document.h"
#include "kvcfg/kvcfg.h"
#include "kvcfg/shown_text.h"
#include "kvcfg_fixture.h"
#include "kvcfg_mutation.h"
#include "record_builders.h"

namespace {

struct imported {
    bool ok = false;
    doc_target target;
    std::string bytes;
    std::vector<doc_problem> problems;
    std::string first() const { return problems.empty() ? "" : problems[0].path + ": " + problems[0].what; }
};

imported import_text(const std::string& text, const std::string* file = nullptr) {
    imported r;
    current_bytes current = [&](const doc_target&) { return file; };
    r.ok = import_document(text, current, r.target, r.bytes, r.problems);
    return r;
}

doc_target target_of(doc_kind k, std::string name = "", unsigned area = 0) {
    return doc_target{k, std::move(name), area};
}

std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

std::string menu_file() {
    menu_header h;
    menu_header_init(h);
    menu_line l;
    menu_line_init(l, 1);
    l.set(menu_line::text, "Read mail");
    std::string bytes = bytes_of_record(h);
    append_record(bytes, l);
    return bytes;
}

// A menu or advertisement document's name is a file of its kind in its own
// directory, by the BBS's 8.3 rule, or the document is refused.
TEST(KvcfgHostile, ANameIsAFileNameOfItsKindAndNothingElse) {
    const std::string menu = export_document(target_of(doc_kind::menu, "MAIN.MNU"), menu_file());
    const std::string ad = export_document(target_of(doc_kind::ad, "SALE.AD"), "");
    const struct {
        const std::string* doc;
        const char* from;
        const char* name;  // as JSON text
        bool taken;
    } cases[] = {
        {&menu, "\"MAIN.MNU\"", "\"main.mnu\"", true},         {&menu, "\"MAIN.MNU\"", "\"12345678.MNU\"", true},
        {&menu, "\"MAIN.MNU\"", "\"userlist.bbs\"", false},    {&menu, "\"MAIN.MNU\"", "\"USERLIST.BBS.MNU\"", false},
        {&menu, "\"MAIN.MNU\"", "\"123456789.MNU\"", false},   {&menu, "\"MAIN.MNU\"", "\".MNU\"", false},
        {&menu, "\"MAIN.MNU\"", "\"../MAIN.MNU\"", false},     {&menu, "\"MAIN.MNU\"", "\"A\\\\B.MNU\"", false},
        {&menu, "\"MAIN.MNU\"", "\"C:MAIN.MNU\"", false},      {&menu, "\"MAIN.MNU\"", "\"A\\r\\nB.MNU\"", false},
        {&menu, "\"MAIN.MNU\"", "\"\\u001b[2J.MNU\"", false},  {&menu, "\"MAIN.MNU\"", "\"MY MENU.MNU\"", false},
        {&menu, "\"MAIN.MNU\"", "\"MAIN.MNU \"", false},       {&menu, "\"MAIN.MNU\"", "\"M\\u00c9NU.MNU\"", false},
        {&menu, "\"MAIN.MNU\"", "\"MAIN.AD\"", false},         {&ad, "\"SALE.AD\"", "\"sale.ad\"", true},
        {&ad, "\"SALE.AD\"", "\"config.bbs\"", false},         {&ad, "\"SALE.AD\"", "\"LONG SALE.AD\"", false},
        {&ad, "\"SALE.AD\"", "\"SALE.AD\\u0000.MNU\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        imported r = import_text(replaced(*c.doc, c.from, c.name));
        EXPECT_EQ(r.ok, c.taken) << r.first();
        // The schema's pattern says the same.
        const std::regex pattern(file_name_pattern(c.doc == &ad ? "AD" : "MNU"));
        EXPECT_EQ(std::regex_match(nlohmann::json::parse(c.name).get<std::string>(), pattern), c.taken);
        if (c.taken) continue;
        ASSERT_FALSE(r.problems.empty());
        EXPECT_EQ(r.problems[0].path, "$.name");
        EXPECT_NE(r.problems[0].what.find("1-8 characters"), std::string::npos) << r.problems[0].what;
    }
    // The command line takes the same names.
    doc_target t;
    std::string error;
    EXPECT_TRUE(parse_target("MAIN.MNU", t, error));
    for (const char* arg : {"USERLIST.BBS.MNU", "123456789.AD", "../X.MNU", "A B.MNU"})
        EXPECT_FALSE(parse_target(arg, t, error)) << arg;
}

// Past the bound the reading stops at once, naming the place: a deep document
// costs neither time nor stack, however deep it goes (the sanitizer build too).
TEST(KvcfgHostile, NestingIsRefusedPastASmallBoundAtItsPlace) {
    const std::size_t deep = 500000;
    const struct {
        std::string text;
        const char* path;
    } cases[] = {
        {"{\"kind\": \"events.bbs\", \"records\": " + std::string(deep, '[') + std::string(deep, ']') + "}",
         "$.records[0][0][0][0][0][0][0]"},
        {"{\"kind\": \"events.bbs\",\n\"records\": [{\"days\": " +
             [] {
                 std::string s;
                 for (std::size_t n = 0; n < deep; ++n) s += "{\"a\":";
                 return s + "1" + std::string(deep, '}');
             }() +
             "]}",
         "$.records[0].days.a.a.a.a.a"},
        {std::string(deep, '['), "$[0][0][0][0][0][0][0][0]"},
    };
    for (const auto& c : cases) {
        imported r = import_text(c.text);
        EXPECT_FALSE(r.ok);
        ASSERT_EQ(r.problems.size(), 1u);
        EXPECT_EQ(r.problems[0].path, c.path);
        EXPECT_EQ(r.problems[0].what, "nested deeper than 8 levels");
        EXPECT_EQ(r.problems[0].line, c.text.find('\n') == std::string::npos ? 1 : 2);
    }
}

// What a document may make kvcfg hold is bounded by what it holds itself:
// a body by its own bytes, an object by its members, the values kept while
// the kind is unknown by a fixed amount, the problems by a count.
TEST(KvcfgHostile, NoDocumentMakesKvcfgHoldMuchMoreThanItself) {
    ad_entry e;
    e.set(ad_entry::next_offset, -1);
    e.set(ad_entry::prev_offset, -1);
    e.set(ad_entry::body_length, 4);
    const std::string one = bytes_of_record(e) + "body";
    const std::string good = export_document(target_of(doc_kind::ad, "SALE.AD"), one);
    ASSERT_TRUE(import_text(good).ok);

    // 300 entries that ask for 16 MiB each and bring no body.
    std::string entry = good.substr(good.find("    {"), good.find("\n    }") + 6 - good.find("    {"));
    entry = replaced(replaced(entry, "\"body_length\": 4", "\"body_length\": 16777216"),
                     ",\n      \"body\": \"626f6479\"", "");
    std::string many;
    for (int n = 0; n < 300; ++n) many += (n ? ",\n" : "") + entry;
    imported r = import_text(good.substr(0, good.find("    {")) + many + "\n  ]\n}\n");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(r.problems.size(), 101u) << "a hundred problems, then the reading stops";
    EXPECT_EQ(r.problems[0].path, "$.entries[0].body");
    EXPECT_EQ(r.problems[0].what, "missing");
    EXPECT_EQ(r.problems.back().what, "more than 100 problems: the rest is not read");

    // A body is exactly the bytes its length says: neither fewer (no zeros made up) nor more.
    for (const char* body : {"\"626f64\"", "\"626f647900\"", "\"\""}) {
        r = import_text(replaced(good, "\"626f6479\"", body));
        EXPECT_FALSE(r.ok) << body;
        ASSERT_FALSE(r.problems.empty());
        EXPECT_EQ(r.problems[0].path, "$.entries[0].body");
        EXPECT_NE(r.problems[0].what.find("not the 4 of body_length"), std::string::npos) << r.problems[0].what;
    }

    // An object of more members than any record has.
    std::string members;
    for (int n = 0; n < 2000; ++n) members += ", \"m" + std::to_string(n) + "\": 0";
    r = import_text("{\"kind\": \"events.bbs\", \"records\": [{\"enabled\": true" + members + "}]}");
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].path, "$.records[0]");
    EXPECT_EQ(r.problems[0].what, "an object of more than 1024 members");

    // Records kept because the kind comes last: held up to a bound.
    std::string zeros;
    for (int n = 0; n < 1000000; ++n) zeros += "0,";
    r = import_text("{\"records\": [[" + zeros + "0]], \"kind\": \"events.bbs\"}");
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].path.rfind("$.records[0][", 0), 0u) << r.problems[0].path;
    EXPECT_NE(r.problems[0].what.find("MiB of values held at once"), std::string::npos);
    // ...which a document of a real size never meets, in whatever order it gives its members.
    const std::string events = records_of(std::vector<event_rec>{make_event("Nightly"), make_event("Weekly")});
    std::string last = export_document(target_of(doc_kind::events), events);
    last = replaced(last, "\"kind\": \"events.bbs\",\n", "");
    last.insert(last.rfind('}'), ",\n  \"kind\": \"events.bbs\"\n");
    r = import_text(last);
    EXPECT_TRUE(r.ok) << r.first();
    EXPECT_EQ(r.bytes, events);
}

// Each member once, wherever it is: the document, a record, a group.
TEST(KvcfgHostile, AMemberGivenTwiceIsRefusedWhereverItIs) {
    const std::string events = bytes_of_record(make_event("Nightly"));
    const std::string good = export_document(target_of(doc_kind::events), events);
    const struct {
        const char* from;
        const char* to;
        const char* path;
    } cases[] = {
        {"\"kind\": \"events.bbs\",", "\"kind\": \"events.bbs\", \"kind\": \"config.bbs\",", "$.kind"},
        {"\n}", ",\n\"records\": []\n}", "$.records"},
        {"\"errorlevel\"", "\"title\": \"Other\", \"errorlevel\"", "$.records[0].title"},
        {"\"sun\"", "\"mon\": false, \"sun\"", "$.records[0].days.mon"},
    };
    for (const auto& c : cases) {
        imported r = import_text(replaced(good, c.from, c.to));
        EXPECT_FALSE(r.ok) << c.path;
        ASSERT_FALSE(r.problems.empty()) << c.path;
        EXPECT_EQ(r.problems[0].path, c.path);
        EXPECT_EQ(r.problems[0].what, "given twice");
    }
}

// What export writes must be there: an entry's body, a menu's header before its lines.
TEST(KvcfgHostile, AMissingMemberIsRefusedWhereverItIs) {
    ad_entry e;
    e.set(ad_entry::body_length, 2);
    const std::string ad = export_document(target_of(doc_kind::ad, "SALE.AD"), bytes_of_record(e) + "ok");
    const std::string menu = export_document(target_of(doc_kind::menu, "MAIN.MNU"), menu_file());
    const std::size_t header_at = menu.find("  \"header\""), lines_at = menu.find("  \"lines\"");
    const std::string header = menu.substr(header_at, lines_at - header_at);
    const std::string lines = menu.substr(lines_at, menu.rfind('}') - lines_at);
    const struct {
        std::string text;
        const char* path;
    } cases[] = {
        {replaced(ad, ",\n      \"body\": \"6f6b\"", ""), "$.entries[0].body"},
        {replaced(menu, header, ""), "$.header"},
        {replaced(replaced(menu, header, ""), lines, "  \"lines\": []\n"), "$.header"},
        {replaced(menu, ",\n" + lines, "\n"), "$.lines"},
    };
    for (const auto& c : cases) {
        imported r = import_text(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        ASSERT_FALSE(r.problems.empty()) << c.text;
        EXPECT_EQ(r.problems[0].path, c.path) << c.text;
        EXPECT_NE(r.problems[0].what.find("missing"), std::string::npos) << r.problems[0].what;
    }
}

TEST(KvcfgHostile, ANulByteIsRefusedWhereverItIs) {
    const std::string good = export_document(target_of(doc_kind::events), bytes_of_record(make_event("Nightly")));
    for (std::size_t at : {std::size_t{0}, good.find("\"title\""), good.size()}) {
        std::string text = good;
        text.insert(at, std::string("\0{}", 3));
        imported r = import_text(text);
        EXPECT_FALSE(r.ok) << at;
        ASSERT_EQ(r.problems.size(), 1u);
        EXPECT_EQ(r.problems[0].path, "$");
        EXPECT_NE(r.problems[0].what.find("NUL"), std::string::npos);
        EXPECT_EQ(r.problems[0].line, 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')));
    }
}

// Times and dates in the forms export writes, digit for digit.
TEST(KvcfgHostile, TimesAndDatesTakeOnlyTheirWrittenForms) {
    event_rec ev = make_event("Nightly");
    ev.set(event_rec::time, make_packed_time(3, 30));
    const std::string event = export_document(target_of(doc_kind::events), bytes_of_record(ev));
    for (const char* time : {"\"+1:+1\"", "\" 1: 1\"", "\"1:01\"", "\"01:1 \"", "\"0x:01\"", "\"01-01\""}) {
        imported r = import_text(replaced(event, "\"03:30\"", time));
        EXPECT_FALSE(r.ok) << time;
        ASSERT_FALSE(r.problems.empty());
        EXPECT_EQ(r.problems[0].path, "$.records[0].time");
    }
    EXPECT_TRUE(import_text(replaced(event, "\"03:30\"", "\"23:59\"")).ok);
    user_rec u;
    user_init_new(u, 10, 0, 0);
    u.set(user_rec::user_name, "Sysop");
    u.set(user_rec::expire_date, pack_date(2026, 12, 22));
    const std::string user = export_document(target_of(doc_kind::userlist), bytes_of_record(u));
    for (const char* date :
         {"\"+026-12-22\"", "\"2026-+2-22\"", "\"2026-12- 2\"", "\"2026/12/22\"", "\"2026-1-022\""}) {
        imported r = import_text(replaced(user, "\"2026-12-22\"", date));
        EXPECT_FALSE(r.ok) << date;
        ASSERT_FALSE(r.problems.empty());
        EXPECT_EQ(r.problems[0].path, "$.records[0].expire_date") << date;
    }
    EXPECT_TRUE(import_text(replaced(user, "\"2026-12-22\"", "\"2027-01-31\"")).ok);
}

// Files the BBS or a crash left cut short come back from their export as they are.
TEST(KvcfgHostile, ACutFileComesBackFromItsExport) {
    std::string chain;
    for (std::int32_t n = 0; n < 3; ++n) {
        ad_entry e;  // export and import go by file order, not by the links
        const std::int32_t body = 10 + 20 * n;
        e.set(ad_entry::prev_offset, -1);
        e.set(ad_entry::next_offset, -1);
        e.set(ad_entry::body_length, body);
        chain += bytes_of_record(e) + std::string(static_cast<std::size_t>(body), static_cast<char>('a' + n));
    }
    const std::string menu = menu_file() + menu_file().substr(menu_header::record_size);
    const struct {
        doc_target target;
        const std::string* bytes;
    } files[] = {{target_of(doc_kind::ad, "SALE.AD"), &chain}, {target_of(doc_kind::menu, "MAIN.MNU"), &menu}};
    for (const auto& f : files)
        for (std::size_t cut = 0; cut <= f.bytes->size(); ++cut) {
            const std::string bytes = f.bytes->substr(0, cut);
            imported r = import_text(export_document(f.target, bytes));
            ASSERT_TRUE(r.ok) << f.target.label() << " cut at " << cut << ": " << r.first();
            ASSERT_EQ(r.bytes, bytes) << f.target.label() << " cut at " << cut;
        }
    // A trailing piece that would read as one more entry or line is not a fragment.
    const std::string cut = chain.substr(0, chain.size() - 5);
    const std::string doc = export_document(target_of(doc_kind::ad, "SALE.AD"), cut);
    std::string whole = to_whole_hex(reinterpret_cast<const std::uint8_t*>(chain.data()) + ad_entry::record_size + 10,
                                     ad_entry::record_size + 30);
    imported r = import_text(
        replaced(doc,
                 doc.substr(doc.find("\"trailing\": \"") + 13,
                            doc.find('"', doc.find("\"trailing\": \"") + 13) - doc.find("\"trailing\": \"") - 13),
                 whole));
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.problems.empty());
    EXPECT_EQ(r.problems[0].path, "$.trailing");
}

TEST(KvcfgHostile, ShownTextEscapesWhatATerminalWouldObey) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"C:\\FILES", "C:\\FILES"},
        {"Caf\xc3\xa9", "Caf\xc3\xa9"},
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"line\nfeed\r", "line\\x0afeed\\x0d"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b", "csi\\xc2\\x9b"},
        {"cp437 \x82t\xe9", "cp437 \\x82t\\xe9"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {std::string("nul\0", 4), "nul\\x00"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(c.in), c.out) << c.out;
}

TEST(KvcfgHostile, WhatACommandThrowsEndsInAMessageAndStatusTwo) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_guarded([]() -> int { throw std::bad_alloc(); }), 2);
    EXPECT_EQ(run_guarded([]() -> int { throw std::runtime_error("broken \x1b[2J"); }), 2);
    EXPECT_EQ(run_guarded([]() -> int { throw 7; }), 2);
    EXPECT_EQ(run_guarded([] { return 1; }), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kvcfg: out of memory\nkvcfg: broken \\x1b[2J\nkvcfg: stopped by an unexpected error\n");
}

TEST(KvcfgMutations, NoDamagedDocumentBreaksImportsPromise) {
    demo_board board;
    const std::vector<mutation_document> docs = mutation_documents(board.data);
    ASSERT_GE(docs.size(), 10u);
    const mutation_totals t = run_mutations(docs, 1, 400);
    EXPECT_EQ(t.cases, 400u);
    EXPECT_GT(t.refused, 0u);
    EXPECT_GT(t.accepted, 0u) << "some changes leave a document that still makes a file";
    for (const std::string& f : t.faults) ADD_FAILURE() << f;
}

// The board as a process sees it.
run_result kvcfg(const demo_board& b, const std::vector<std::string>& args) {
    return run_program(KV_KVCFG_EXE, args, b.env());
}

void patch(const std::string& path, std::size_t off, const std::string& bytes) {
    std::string s = read_file(path);
    s.replace(off, bytes.size(), bytes);
    write_file(path, s);
}

// Whatever bytes a damaged path holds, check reports one problem a line and
// never writes a control byte to the terminal.
TEST(KvcfgHostile, CheckShowsControlBytesEscapedOneProblemALine) {
    demo_board b;
    patch(b.path("filearea.bbs"), file_area::path.off, std::string("C:\\X\x1b[2J\nY\r\x07\x9b", 14) + '\0');
    run_result r = kvcfg(b, {"check"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("C:\\X\\x1b[2J\\x0aY\\x0d\\x07\\x9b"), std::string::npos) << r.out;
    for (char ch : r.out) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << int(ch);
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = r.out.substr(start, end - start);
        EXPECT_GE(std::count(line.begin(), line.end(), ':'), 3) << line;
    }
}

// The menu directory may be the data directory: a name still leads to a menu file only.
TEST(KvcfgHostile, AMenuNamedAfterADataFileIsRefusedAndNothingChanges) {
    demo_board b;
    run_result ex = kvcfg(b, {"export", "MAIN.MNU", "-o", "-"});
    ASSERT_EQ(ex.status, 0) << ex.err;
    patch(b.path("config.bbs"), bbs_config::menu_path.off, std::string("C:\\") + '\0');
    const std::string users = read_file(b.path("userlist.bbs"));
    write_file(b.tmp.file("evil.json"), replaced(ex.out, "\"MAIN.MNU\"", "\"userlist.bbs\""));
    run_result r = kvcfg(b, {"import", b.tmp.file("evil.json")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("$.name: not a menu file name"), std::string::npos) << r.err;
    // A key names a menu by the same rule.
    for (const char* key : {"menu[userlist.bbs].prompt", "menu[USERLIST.BBS.MNU].prompt", "menu[../bbs/X].prompt"}) {
        run_result set = kvcfg(b, {"set", key, "Hello"});
        EXPECT_EQ(set.status, 1) << key;
        EXPECT_NE(set.err.find("a menu is chosen by its name"), std::string::npos) << key << ": " << set.err;
    }
    EXPECT_EQ(read_file(b.path("userlist.bbs")), users);
}

// Every file export writes imports back into the same board: a listing of an
// area numbered above 9999, an advertisement file cut inside a body; a menu
// file the BBS could not name is said, not exported.
TEST(KvcfgHostile, EveryExportedFileImportsBackIntoTheSameBoard) {
    demo_board b;
    const std::string areas = read_file(b.path("filearea.bbs"));
    for (std::size_t pos = 0; pos + file_area::record_size <= areas.size(); pos += file_area::record_size)
        if (load_u16(reinterpret_cast<const std::uint8_t*>(areas.data()) + pos) == 2)
            patch(b.path("filearea.bbs"), pos, std::string("\x02\xb6", 2));  // 46594
    const std::string ad = read_file(b.path("sales.ad"));
    write_file(b.path("sales.ad"), ad.substr(0, ad_entry::record_size + 20));
    const std::string before = read_file(b.path("filearea.bbs"));
    run_result ex = kvcfg(b, {"export", "-o", b.tmp.file("")});
    ASSERT_EQ(ex.status, 0) << ex.err;
    EXPECT_TRUE(file_exists(b.tmp.file("filelist-46594.json")));
    std::vector<std::string> docs = {"import"};
    for (const char* f : {"config.bbs", "msgarea.bbs", "filearea.bbs", "events.bbs", "userlist.bbs", "MAIN.MNU",
                          "FILES.MNU", "MESSAGE.MNU", "sales.ad"})
        docs.push_back(b.tmp.file(std::string(f) + ".json"));
    docs.push_back(b.tmp.file("filelist-46594.json"));
    run_result im = kvcfg(b, docs);
    EXPECT_EQ(im.status, 0) << im.err;
    EXPECT_EQ(read_file(b.path("sales.ad")), ad.substr(0, ad_entry::record_size + 20));
    EXPECT_EQ(read_file(b.path("filearea.bbs")), before);
    EXPECT_EQ(kvcfg(b, {"export", "filelist:46594", "-o", "-"}).status, 0);

    write_file(b.path("LONGNAME1.MNU"), read_file(b.path("MAIN.MNU")));
    patch(b.path("config.bbs"), bbs_config::menu_path.off, std::string("C:\\") + '\0');
    ex = kvcfg(b, {"export", "-o", b.tmp.file("")});
    EXPECT_EQ(ex.status, 2);
    EXPECT_NE(ex.err.find("LONGNAME1.MNU: not a name of the BBS"), std::string::npos) << ex.err;
    EXPECT_FALSE(file_exists(b.tmp.file("LONGNAME1.MNU.json")));
}

}  // namespace
