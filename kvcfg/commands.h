// The commands of kvcfg, each returning the program's exit status.
#pragma once

#include <string>
#include <vector>

#include "kvcfg/data_files.h"

int run_export(data_dir& dir, const std::vector<std::string>& files, const std::string& out_dir);
int run_import(data_dir& dir, const std::vector<std::string>& documents, bool as_is);
int run_check(data_dir& dir);
int run_get(data_dir& dir, const std::string& key);
int run_set(data_dir& dir, const std::string& key, const std::string& value);

// The journal: log [FILE...], diff ENTRY | diff FILE --since WHEN, undo ENTRY.
struct journal_options {
    std::vector<std::string> files;  // FILE arguments, or the one ENTRY
    std::string since, program;
    bool json = false, partial = false;
};
int run_log(data_dir& dir, const journal_options& o);
int run_diff(data_dir& dir, const journal_options& o);
int run_undo(data_dir& dir, const journal_options& o);

// The JSON Schema of a document kind (its "kind" name), or "" for an unknown kind.
std::string document_schema(const std::string& kind);
// The pattern of a menu's or advertisement file's name: "^...{1,8}\\.[Mm][Nn][Uu]$".
std::string file_name_pattern(std::string_view extension);
// The file name its schema is installed under: "msgarea.bbs.schema.json".
std::string schema_file_name(const doc_type& type);
