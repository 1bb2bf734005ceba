// The schemas and import give one verdict: a table of hand-made documents, each
// imported into a directory that holds no file yet and judged by an independent
// validator (python3-jsonschema, which tools/install-deps installs).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "kvcfg/commands.h"
#include "kvcfg/document.h"
#include "kvcfg_fixture.h"

namespace {

using json = nlohmann::ordered_json;

// One row of the verdict table: one change to one base document, and the single answer that both
// the import and the schema have to give for it.
struct verdict_case {
    const char* kind;     // the document it starts from: the demo's, one record kept
    const char* pointer;  // what is changed in it (a JSON pointer)
    const char* value;    // the new value as JSON, or "-" to leave the member out
    bool taken;           // what both say
};

// The demo's documents, each cut to its first record, by kind.
std::map<std::string, json> base_documents() {
    demo_board b;
    temp_dir out;
    // The length 16 is given because the literal holds NUL bytes: built from the bare literal, the
    // string would end after its first byte, 0x17.
    write_file(b.path("kvconf.cfg"),
               std::string("\x17\x00\x1e\x00\x4f\x00\x47\x00\x4e\x00\x03\x00\x0e\x00\x00\x00", 16));
    // The names here are what export takes, those in the second loop are the files it makes:
    // filelist:2 comes out as filelist-2.json, so the two lists differ in that one name.
    for (const char* f : {"config.bbs", "msgarea.bbs", "filearea.bbs", "events.bbs", "userlist.bbs", "kvconf.cfg",
                          "MAIN.MNU", "filelist:2", "sales.ad"}) {
        run_result r = run_program(KV_KVCFG_EXE, {"export", f, "-o", out.path()}, b.env());
        EXPECT_EQ(r.status, 0) << f << r.err;
    }
    std::map<std::string, json> docs;
    for (const char* n : {"config.bbs", "msgarea.bbs", "filearea.bbs", "events.bbs", "userlist.bbs", "kvconf.cfg",
                          "MAIN.MNU", "filelist-2", "sales.ad"}) {
        json d = json::parse(read_file(out.file(std::string(n) + ".json")));
        // Data files and listings keep their array under records, menus under lines,
        // advertisements under entries. Each needs at least one element, since element 0 is what
        // stays, and the table's pointers all say index 0.
        for (const char* array : {"records", "lines", "entries"})
            if (d.contains(array)) d[array] = json::array({d[array][0]});
        // The entries after the first are gone, so the value next_offset had among them must not
        // stay in the one that is kept.
        if (d.contains("entries")) d["entries"][0]["next_offset"] = -1;
        // The key is the document's own kind, not its file name: MAIN.MNU is filed under menu,
        // filelist-2 under filelist.bbs and sales.ad under advertisements. The first column of the
        // table uses these keys.
        docs[d["kind"]] = d;
    }
    return docs;
}

// Values are JSON text inside C++ literals, so a backslash is escaped twice: C:\\\\MENUS in the
// source is C:\\MENUS in the document and C:\MENUS as a path. Many rows stand in pairs on both
// sides of a limit: Com8 and Com9, 23:59 and 24:00, 255 and 256, 2107-12-31 and 2108-01-01. A new
// limit is best added the same way.
const verdict_case cases[] = {
    {"config.bbs", "/records/0/bbs_name", "\"Caf\\u00e9 \\u2591\"", true},
    {"config.bbs", "/records/0/bbs_name", "\"12 \\u20ac\"", false},
    {"config.bbs", "/records/0/bbs_name", "\"\\ud83d\\ude00\"", false},
    {"config.bbs", "/records/0/bbs_name", "\"bell \\u0007\"", false},
    {"config.bbs", "/records/0/bbs_name", "\"a\\tb\"", false},
    {"config.bbs", "/records/0/bbs_name", "\"smile \\u263a\"", false},  // PC 0x01: no screen takes it
    {"config.bbs", "/records/0/connect_strings/300_1", "\"123456789012345678901\"", false},
    {"config.bbs", "/records/0/menu_path", "\"C:\\\\MENUS\\\\OLD\"", true},
    {"config.bbs", "/records/0/menu_path", "\"C:\\\\menus\"", false},
    {"config.bbs", "/records/0/menu_path", "\"C:\\\\MY MENUS\"", false},
    {"config.bbs", "/records/0/menu_path", "\"C:\\\\MENUS.OLD\"", false},
    {"config.bbs", "/records/0/qwk_name", "\"LIGHT:\"", false},
    {"config.bbs", "/records/0/com_port", "\"Com8\"", true},
    {"config.bbs", "/records/0/com_port", "\"Com9\"", false},
    {"config.bbs", "/records/0/com_port", "2", false},  // a number only stands for a value without a name
    {"config.bbs", "/records/0/max_baud", "2400.0", true},
    {"config.bbs", "/records/0/max_baud", "1.2e3", true},
    {"config.bbs", "/records/0/max_baud", "2500", false},
    {"config.bbs", "/records/0/password_tries", "2.5", false},
    {"config.bbs", "/records/0/password_tries", "10", false},
    {"config.bbs", "/records/0/yell_start", "\"23:59\"", true},
    {"config.bbs", "/records/0/yell_start", "\"24:00\"", false},
    {"config.bbs", "/records/0/yell_start", "\"7:05\"", false},
    {"config.bbs", "/records/0/yell_start", "0", false},
    {"config.bbs", "/records/0/option_flags/locked_baud", "1", false},
    {"config.bbs", "/records/0/option_flags/unused_bits", "16", true},
    {"config.bbs", "/records/0/option_flags/unused_bits", "1", false},
    {"config.bbs", "/records/0/ask_home_phone", "2", false},
    {"config.bbs", "/records/0/new_user_flags", "\"ABP\"", true},
    {"config.bbs", "/records/0/new_user_flags", "\"AQ\"", false},
    {"config.bbs", "/records/0/reserved_507", "\"ff\"", true},
    {"config.bbs", "/records/0/reserved_507", "\"ffff\"", false},
    {"config.bbs", "/records/0/nosuch", "1", false},
    {"config.bbs", "/records/0/bbs_name", "-", false},
    {"config.bbs", "/records/0/option_flags", "-", false},
    {"config.bbs", "/$schema", "\"config.bbs.schema.json\"", true},
    {"config.bbs", "/$schema", "5", false},
    {"config.bbs", "/records", "-", false},
    {"msgarea.bbs", "/records/0/board_kind/type", "\"Netmail\"", true},
    {"msgarea.bbs", "/records/0/board_kind/type", "7", false},
    {"msgarea.bbs", "/records/0/read_priv", "0", false},
    {"msgarea.bbs", "/records/0/read_priv", "256", false},
    {"msgarea.bbs", "/records/0/area_number", "10000", false},
    {"msgarea.bbs", "/records/0/address_index", "6", false},
    {"msgarea.bbs", "/records/0/deleted", "true", true},
    {"filearea.bbs", "/records/0/path", "\"D:\\\\FILES\\\\NEW\"", true},
    {"filearea.bbs", "/records/0/path", "\"D:\\\\files\"", false},
    {"events.bbs", "/records/0/errorlevel", "5", false},
    {"events.bbs", "/records/0/days/sun", "\"yes\"", false},
    {"userlist.bbs", "/records/0/expire_date", "\"1992-02-29\"", true},
    {"userlist.bbs", "/records/0/expire_date", "\"2104-02-29\"", true},
    {"userlist.bbs", "/records/0/expire_date", "\"2107-12-31\"", true},
    {"userlist.bbs", "/records/0/expire_date", "null", true},
    {"userlist.bbs", "/records/0/expire_date", "\"1992-02-30\"", false},
    {"userlist.bbs", "/records/0/expire_date", "\"1993-02-29\"", false},
    {"userlist.bbs", "/records/0/expire_date", "\"1992-04-31\"", false},
    {"userlist.bbs", "/records/0/expire_date", "\"1979-12-31\"", false},
    {"userlist.bbs", "/records/0/expire_date", "\"2108-01-01\"", false},
    {"userlist.bbs", "/records/0/expire_date", "\"1992-2-3\"", false},
    {"userlist.bbs", "/records/0/expire_date", "5537", false},
    {"userlist.bbs", "/records/0/expire_date", "6500", false},
    {"userlist.bbs", "/records/0/user_status/deleted", "1", false},
    {"userlist.bbs", "/records/0/net_credits", "10000", false},
    {"kvconf.cfg", "/records/0/color_box1_normal", "255", true},
    {"kvconf.cfg", "/records/0/color_box1_normal", "256", false},
    {"menu", "/header", "-", false},
    {"menu", "/lines", "-", false},
    {"menu", "/name", "\"..\"", false},
    {"menu", "/name", "\"A/B.MNU\"", false},
    {"menu", "/lines/0/hot_key", "\"\\u263a\"", true},
    {"menu", "/lines/0/hot_key", "\"\"", false},
    {"menu", "/lines/0/hot_key", "\"ab\"", false},
    {"menu", "/lines/0/hot_key", "\"\\u20ac\"", false},
    {"menu", "/lines/0/type", "\"MENU> Nothing\"", false},
    {"filelist.bbs", "/area", "20.0", true},
    {"filelist.bbs", "/area", "0", false},
    {"filelist.bbs", "/records/0/file_name", "\"a.zip\"", false},
    {"filelist.bbs", "/trailing", "\"0102\"", true},
    {"advertisements", "/name", "\"SALES.TXT\"", false},
    {"advertisements", "/entries/0/body", "\"zz\"", false},
};

// Import into an empty directory: no file holds any value yet.
bool imported(const std::string& text) {
    // Runs the import code in this process instead of starting kvcfg. The target, bytes and
    // problems are needed for the call but dropped afterwards, as only the verdict is compared.
    current_bytes none = [](const doc_target&) -> const std::string* { return nullptr; };
    doc_target t;
    std::string bytes;
    std::vector<doc_problem> problems;
    return import_document(text, none, t, bytes, problems);
}

// Three passes in table order: build each document and import it, let one Python run judge them
// all, then compare both answers with the table. Row, document number and output line must stay in
// step.
TEST(KvcfgSchema, SchemaAndImportGiveTheSameVerdict) {
    // Never skipped: the test command installs the validator.
    ASSERT_EQ(run_program("/usr/bin/env", {"python3", "-c", "import jsonschema"}).status, 0)
        << "python3 has no jsonschema module: tools/install-deps installs python3-jsonschema";
    const std::map<std::string, json> base = base_documents();
    temp_dir dir;
    // The script finds a schema by the document's kind, so a type's name must be the same string
    // as the kind its documents carry.
    for (const doc_type& type : doc_types)
        write_file(dir.file(std::string(type.name) + ".schema"), document_schema(type.name));
    std::vector<bool> by_import;
    std::size_t n = 0;
    for (const verdict_case& c : cases) {
        // A copy, so one row's change does not reach the next. A kind that has no base document
        // throws here.
        json doc = base.at(c.kind);
        const json::json_pointer at(c.pointer);
        // Leaving out goes through the parent: for /records/0/option_flags, option_flags is erased
        // from /records/0. Setting creates a member that is missing, which is how the nosuch row
        // gets its unknown field.
        if (std::string(c.value) == "-")
            doc.at(at.parent_pointer()).erase(at.back());
        else
            doc[at] = json::parse(c.value);
        // The value's own text, so that 2400.0 stays 2400.0.
        std::string text = doc.dump(2);
        if (std::string(c.value) != "-") {
            const std::string placeholder = "\"@@value@@\"";
            doc[at] = "@@value@@";
            text = doc.dump(2);
            // The quotes belong to the placeholder and go with it, so a number or null does not
            // end up as a string.
            text.replace(text.find(placeholder), placeholder.size(), c.value);
        }
        write_file(dir.file("doc" + std::to_string(n++) + ".json"), text);
        by_import.push_back(imported(text));
    }
    // Prints one line for each document, in number order. A schema that is itself invalid raises
    // in check_schema, which ends the script with a nonzero status and fails the test before any
    // verdict is compared.
    const std::string script =
        "import json, sys, jsonschema\n"
        "for n in range(int(sys.argv[2])):\n"
        "    d = json.load(open('%s/doc%d.json' % (sys.argv[1], n)))\n"
        "    s = json.load(open('%s/%s.schema' % (sys.argv[1], d['kind'])))\n"
        "    jsonschema.Draft202012Validator.check_schema(s)\n"
        "    print('taken' if jsonschema.Draft202012Validator(s).is_valid(d) else 'refused')\n";
    run_result r = run_program("/usr/bin/env", {"python3", "-c", script, dir.path(), std::to_string(n)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream by_schema(r.out);
    // From here n is the row index into by_import; until now it was the number of documents
    // written.
    n = 0;
    for (const verdict_case& c : cases) {
        std::string says;
        // If the output is short, says stays empty, which matches neither word, so the row fails.
        std::getline(by_schema, says);
        // Both answers are held against the table, not just against each other, so agreeing on a
        // wrong verdict fails too. EXPECT lets the remaining rows still be reported.
        EXPECT_EQ(by_import[n], c.taken) << "import: " << c.kind << " " << c.pointer << " = " << c.value;
        EXPECT_EQ(says, c.taken ? "taken" : "refused") << "schema: " << c.kind << " " << c.pointer << " = " << c.value;
        ++n;
    }
}

}  // namespace
