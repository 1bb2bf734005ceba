// A seeded mutation harness for kvcfg documents: good documents are damaged a
// few bytes or tokens at a time and imported. Whatever the text, import either
// refuses it with problems that name a place in it, or (plain or --as-is,
// against the file or none) makes a file of at
// most twice the text's size (a listing entry of 384 bytes takes some 200
// characters at the least) that comes back from its own export unchanged.
// The suite runs a few hundred cases; kvcfg_mutations runs as many as asked.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "kvcfg/data_files.h"
#include "kvcfg/document.h"
#include "platform/bbs_path.h"

struct mutation_document {
    doc_target target;
    std::string bytes;  // the file
    std::string text;   // its export
};

struct mutation_totals {
    std::size_t cases = 0, accepted = 0, refused = 0;
    std::vector<std::string> faults;  // each with the seed and the text that shows it
};

// The exports of every file of the board in `data` (drive C: of its paths),
// and of one file of random bytes per document kind (unnamed bytes, tails,
// values no screen takes, a trailing fragment).
inline std::vector<mutation_document> mutation_documents(const std::string& data) {
    setenv("KORVANE", (data + "/").c_str(), 1);
    setenv("KORVANE_DRIVE_C", data.c_str(), 1);
    dir_cache_flush();
    std::vector<mutation_document> docs;
    data_dir dir;
    std::string error;
    if (data_dir_init(dir, error))
        for (const doc_target& t : all_targets(dir)) {
            std::string stored, bytes;
            if (target_path(dir, t, stored, error) && read_stored(stored, bytes, error) == read_status::ok)
                docs.push_back({t, bytes, export_document(t, bytes)});
        }
    unsetenv("KORVANE");
    unsetenv("KORVANE_DRIVE_C");
    std::mt19937 rng(7);
    for (const doc_type& type : doc_types) {
        if (type.kind == doc_kind::ad) continue;  // a random header rarely makes an entry
        std::string bytes((type.header ? type.header->size : 0) + 2 * type.record->size + 3, '\0');
        for (char& ch : bytes) ch = static_cast<char>(rng() & 0xFF);
        doc_target t{type.kind, type.kind == doc_kind::menu ? "RANDOM.MNU" : "", 7};
        docs.push_back({t, bytes, export_document(t, bytes)});
    }
    return docs;
}

namespace mutation_detail {

inline const std::vector<std::string>& tokens() {
    static const std::vector<std::string> t = {"{",
                                               "}",
                                               "[",
                                               "]",
                                               ",",
                                               ":",
                                               "\"",
                                               "null",
                                               "true",
                                               "0",
                                               "-1",
                                               "65536",
                                               "2147483647",
                                               "99999999999999999999",
                                               "1e400",
                                               "0.5",
                                               "\"\"",
                                               "\"\\u0000\"",
                                               "\"\\u001b[2J\"",
                                               "\"+1:+1\"",
                                               "\" 1: 1\"",
                                               "\"1992-02-30\"",
                                               "\"+992-02-03\"",
                                               "\"ZZ\"",
                                               std::string(1, '\0'),
                                               "\xff",
                                               "\xc3",
                                               "\"kind\": \"menu\",",
                                               "\"records\": [],",
                                               "\"body\": \"00\",",
                                               "\"body_length\": 16777216,",
                                               "\"name\": \"USERLIST.BBS\",",
                                               "\"name\": \"A\\r\\n.MNU\",",
                                               "\"area\": 70000,",
                                               "\"trailing\": \"00\",",
                                               "[[[[[[[[[[[[",
                                               "{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":1}}}}}}}"};
    return t;
}

// One change: a byte, a cut, a copied span, a token put in, a value replaced
// by a token, or a digit changed (which mostly leaves a document to accept).
inline void mutate_once(std::string& s, std::mt19937_64& rng) {
    auto pick = [&](std::size_t n) { return n ? static_cast<std::size_t>(rng() % n) : 0; };
    const std::string& token = tokens()[pick(tokens().size())];
    const std::size_t at = pick(s.size() + 1);
    switch (pick(7)) {
    case 0:
        if (at < s.size()) s[at] = static_cast<char>(rng() & 0xFF);
        break;
    case 1: s.erase(at, 1 + pick(20)); break;
    case 2: {
        std::string span = s.substr(at, 1 + pick(200));
        s.insert(pick(s.size() + 1), span);
        break;
    }
    case 3: s.insert(at, token); break;
    case 4:
    case 5: {
        std::size_t digit = s.find_first_of("0123456789", at);
        if (digit != std::string::npos) s[digit] = static_cast<char>('0' + pick(10));
        break;
    }
    default: {
        std::size_t colon = s.find(": ", at);
        if (colon == std::string::npos) break;
        std::size_t end = s.find_first_of(",\n", colon + 2);
        s.replace(colon + 2, (end == std::string::npos ? s.size() : end) - colon - 2, token);
    }
    }
}

// "" when the import of `text` keeps the harness's promise, else what it broke.
inline std::string check_one(const mutation_document& d, const std::string& text, bool with_file, bool as_is,
                             bool& ok) {
    current_bytes current = [&](const doc_target&) -> const std::string* { return with_file ? &d.bytes : nullptr; };
    doc_target target;
    std::string out;
    std::vector<doc_problem> problems;
    ok = import_document(text, current, target, out, problems, as_is);
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    const auto refusals = std::count_if(problems.begin(), problems.end(),
                                        [&](const doc_problem& p) { return !(as_is && p.screens_only); });
    if (ok != (refusals == 0)) return "accepted with problems, or refused without one";
    if (refusals > 101) return "more problems than the limit: " + std::to_string(refusals);
    for (const doc_problem& p : problems)
        if (p.line < 1 || p.line > lines || p.path.empty() || p.path[0] != '$' || p.what.empty())
            return "a problem that names no place: line " + std::to_string(p.line) + " " + p.path + ": " + p.what;
    if (!ok) return {};
    if (out.size() > 2 * text.size())
        return "a file of " + std::to_string(out.size()) + " bytes from a text of " + std::to_string(text.size());
    const std::string again = export_document(target, out);
    doc_target back;
    std::string out2;
    std::vector<doc_problem> p2;
    current_bytes made = [&](const doc_target&) -> const std::string* { return &out; };
    if (!import_document(again, made, back, out2, p2, as_is) || out2 != out || back.label() != target.label())
        return "the file does not come back from its own export";
    return {};
}

}  // namespace mutation_detail

inline mutation_totals run_mutations(const std::vector<mutation_document>& docs, std::uint64_t seed,
                                     std::size_t cases) {
    mutation_totals totals;
    if (docs.empty()) return totals;
    for (std::size_t n = 0; n < cases; ++n) {
        std::mt19937_64 rng(seed * 1000003 + n);
        const mutation_document& d = docs[rng() % docs.size()];
        std::string text = d.text;
        for (std::size_t k = 1 + rng() % 3; k > 0; --k) mutation_detail::mutate_once(text, rng);
        const bool with_file = rng() % 2, as_is = rng() % 4 == 0;
        bool accepted = false;
        std::string fault = mutation_detail::check_one(d, text, with_file, as_is, accepted);
        ++totals.cases;
        ++(accepted ? totals.accepted : totals.refused);
        if (!fault.empty())
            totals.faults.push_back("case " + std::to_string(n) + " of seed " + std::to_string(seed) + " (" +
                                    d.target.label() + "): " + fault);
    }
    return totals;
}
