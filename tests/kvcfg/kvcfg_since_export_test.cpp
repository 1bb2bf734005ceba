// kvcfg import beside a running board: what the BBS wrote between the export
// and the import stays; the document's changes are laid on record by record,
// a record found by what it is; what cannot be merged is refused, nothing written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs_standin.h"
#include "bbsdata/records.h"
#include "kvcfg_fixture.h"

namespace {

run_result kvcfg(const demo_board& b, const std::vector<std::string>& args) {
    return run_program(KV_KVCFG_EXE, args, b.env());
}

std::string num(std::size_t n) { return std::to_string(n); }

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

template <typename R>
std::vector<R> records_in(const std::string& bytes) {
    std::vector<R> out(bytes.size() / R::record_size);
    for (std::size_t i = 0; i < out.size(); ++i)
        std::memcpy(out[i].data(), bytes.data() + i * R::record_size, R::record_size);
    return out;
}

// The demo board's first listing: PMZIP20.ZIP, 4OS2V15.ZIP, DIRSIZE.ZIP, PMCLOCK.ZIP, KILLEM.ZIP.
struct exported_board {
    demo_board b;
    temp_dir out;
    std::string users = b.path("userlist.bbs"), listing = b.path("files/os2util/filelist.bbs");
    exported_board() { EXPECT_EQ(kvcfg(b, {"export", "userlist.bbs", "filelist:2", "-o", out.path()}).status, 0); }
    std::string users_doc() const { return out.file("userlist.bbs.json"); }
    std::string listing_doc() const { return out.file("filelist-2.json"); }
    void edit(const std::string& doc, const std::string& from, const std::string& to) const {
        std::string text = read_file(doc);
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        write_file(doc, text);
    }
    // A busy board meanwhile: user counters under record locks and without, a new
    // user, a download counted and an upload.
    void bbs_writes() const {
        EXPECT_EQ(bbs_standin({"set", users, "256", "3", num(user_rec::downloads.off), "2", "120"}), 0);
        EXPECT_EQ(bbs_standin({"set", users, "256", "5", num(user_rec::msgs_read.off), "4", "67", "nolock"}), 0);
        EXPECT_EQ(bbs_standin({"append", users, "256", "New Caller"}), 0);
        EXPECT_EQ(bbs_standin({"set", listing, "384", "3", num(file_entry::download_count.off), "2", "95"}), 0);
        EXPECT_EQ(bbs_standin({"append", listing, "384", "UPLOAD1.ZIP"}), 0);
    }
    void expect_bbs_writes_kept() const {
        const std::vector<user_rec> u = records_in<user_rec>(read_file(users));
        ASSERT_EQ(u.size(), 13u);
        EXPECT_EQ(u[3].get(user_rec::downloads), 120);
        EXPECT_EQ(u[5].get(user_rec::msgs_read), 67u);
        EXPECT_EQ(std::string(u[12].text(user_rec::user_name)), "New Caller");
        const std::vector<file_entry> e = records_in<file_entry>(read_file(listing));
        ASSERT_GE(e.size(), 2u);
        EXPECT_EQ(std::string(e.back().text(file_entry::file_name)), "UPLOAD1.ZIP");
    }
};

TEST(KvcfgSinceExport, AnImportKeepsWhatTheBbsWroteSinceTheExport) {
    exported_board x;
    x.bbs_writes();
    // The unchanged documents: nothing of the BBS's is undone.
    run_result r = kvcfg(x.b, {"import", x.users_doc(), x.listing_doc()});
    EXPECT_EQ(r.status, 0) << r.err;
    x.expect_bbs_writes_kept();
    EXPECT_EQ(records_in<file_entry>(read_file(x.listing))[3].get(file_entry::download_count), 95);
    // The sysop's own changes are laid on beside them.
    x.edit(x.users_doc(), "\"city\": \"", "\"city\": \"Shelbyville");
    x.edit(x.listing_doc(), "\"description\": \"", "\"description\": \"New: ");
    // Written in place, record by record: the files the BBS holds open stay the files it reads.
    const ino_t users_ino = inode_of(x.users), listing_ino = inode_of(x.listing);
    r = kvcfg(x.b, {"import", x.users_doc(), x.listing_doc()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(inode_of(x.users), users_ino);
    EXPECT_EQ(inode_of(x.listing), listing_ino);
    x.expect_bbs_writes_kept();
    const std::vector<user_rec> u = records_in<user_rec>(read_file(x.users));
    EXPECT_EQ(std::string(u[0].text(user_rec::city)).rfind("Shelbyville", 0), 0u);
    const std::vector<file_entry> e = records_in<file_entry>(read_file(x.listing));
    EXPECT_EQ(std::string(e[0].text(file_entry::description)).rfind("New: ", 0), 0u);
    EXPECT_EQ(e[3].get(file_entry::download_count), 95);
}

// A document that left out DIRSIZE.ZIP and changed PMCLOCK.ZIP: the change goes
// to PMCLOCK.ZIP wherever it is now; an entry both sides changed in different
// ways is refused by name, and nothing is written.
TEST(KvcfgSinceExport, ListingEntriesAreFoundByTheirNames) {
    exported_board x;
    std::string doc = read_file(x.listing_doc());
    const std::size_t dirsize = doc.find("\"file_name\": \"DIRSIZE.ZIP\"");
    ASSERT_NE(dirsize, std::string::npos);
    const std::size_t from = doc.rfind('{', dirsize), to = doc.find('}', dirsize) + 1;
    doc.erase(from, doc.find('{', to) - from);  // the entry and the separator after it
    write_file(x.listing_doc(), doc);
    x.edit(x.listing_doc(), "\"view_priv\": 0,", "\"view_priv\": 40,");  // PMZIP20.ZIP's, the first
    // Meanwhile another program dropped 4OS2V15.ZIP (the entries after it moved up) and counted a download.
    std::vector<file_entry> now = records_in<file_entry>(read_file(x.listing));
    now.erase(now.begin() + 1);
    now[2].set(file_entry::download_count, 33);  // PMCLOCK.ZIP
    std::string bytes;
    for (const file_entry& e : now) bytes.append(reinterpret_cast<const char*>(e.data()), 384);
    write_file(x.listing, bytes);

    run_result r = kvcfg(x.b, {"import", x.listing_doc()});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<file_entry> e = records_in<file_entry>(read_file(x.listing));
    std::vector<std::string> names;
    for (const file_entry& f : e) names.push_back(std::string(f.text(file_entry::file_name)));
    EXPECT_EQ(names, (std::vector<std::string>{"PMZIP20.ZIP", "PMCLOCK.ZIP", "KILLEM.ZIP"}));
    EXPECT_EQ(e[0].get(file_entry::view_priv), 40);
    EXPECT_EQ(e[1].get(file_entry::download_count), 33);
    EXPECT_EQ(std::string(e[1].text(file_entry::description)), std::string(now[2].text(file_entry::description)));

    // Again from a fresh export: DIRSIZE.ZIP left out of the document, but downloaded meanwhile.
    exported_board y;
    std::string doc2 = read_file(y.listing_doc());
    const std::size_t at = doc2.find("\"file_name\": \"DIRSIZE.ZIP\"");
    const std::size_t f2 = doc2.rfind('{', at), t2 = doc2.find('}', at) + 1;
    doc2.erase(f2, doc2.find('{', t2) - f2);
    write_file(y.listing_doc(), doc2);
    EXPECT_EQ(bbs_standin({"set", y.listing, "384", "2", num(file_entry::download_count.off), "2", "7"}), 0);
    const std::string before = read_file(y.listing);
    r = kvcfg(y.b, {"import", y.listing_doc()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("filelist:2: DIRSIZE.ZIP: left out of the document, but changed in the file since the export"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(y.listing), before);
}

// What cannot be merged is refused with the file, record and field, or with how to go on.
TEST(KvcfgSinceExport, WhatCannotBeMergedIsRefusedSayingHowToGoOn) {
    struct refusal_case {
        const char* what;
        void (*prepare)(const exported_board&);
        const char* said;
    };
    const refusal_case cases[] = {
        {"the same field both ways",
         [](const exported_board& x) {
             x.edit(x.users_doc(), "\"city\": \"", "\"city\": \"Mine ");
             EXPECT_EQ(bbs_standin(
                           {"text", x.users, "256", "0", num(user_rec::city.off), num(user_rec::city.size), "Theirs"}),
                       0);
         },
         ": city: changed both in the document and in the file since the export"},
        {"a document that does not say what it was exported from",
         [](const exported_board& x) {
             x.edit(x.users_doc(), "\"exported_from\"", "\"exported_from_gone\"");
             std::string d = read_file(x.users_doc());
             const std::size_t a = d.find("\"exported_from_gone\""), e = d.find('}', a);
             d.erase(a, d.find('"', e) - a);
             write_file(x.users_doc(), d);
             x.bbs_writes();
         },
         "userlist.bbs holds other records than the document, which does not say what it was exported from"},
        {"the exported bytes no longer kept",
         [](const exported_board& x) {
             std::filesystem::remove_all(x.b.path(".kvcfg-exports"));
             x.bbs_writes();
         },
         "userlist.bbs was changed since the document was exported, and the exported bytes are no longer kept"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        exported_board x;
        c.prepare(x);
        const std::string before = read_file(x.users);
        run_result r = kvcfg(x.b, {"import", x.users_doc()});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(x.users), before);
    }
}

}  // namespace
