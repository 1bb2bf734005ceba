// Where kvcfg finds each data file, and the one place it writes them.
#pragma once

#include <string>
#include <vector>

#include "kvcfg/document.h"

// The data directory as the other programs find it (KORVANE, else the current directory).
struct data_dir {
    std::string bbs_path;  // empty or ending in a separator

    // Whole contents of a data-directory file read once and kept (nullptr when missing).
    const std::string* config();
    const std::string* file_areas();

    bool config_read = false, areas_read = false;
    std::string config_bytes, areas_bytes;
    bool has_config = false, has_areas = false;
};

bool data_dir_init(data_dir& dir, std::string& error);

enum class read_status { ok, missing, failed };
// Reads a whole file by its stored path.
read_status read_stored(const std::string& stored, std::string& out, std::string& error);

// The stored path of a document's file: data files in the data directory, menus
// in the configuration's menu directory, a listing in its area's listing directory.
bool target_path(data_dir& dir, const doc_target& target, std::string& stored, std::string& error);

// A command-line name for a file: config.bbs ... kvconf.cfg, NAME.MNU, NAME.AD, filelist:N.
bool parse_target(const std::string& arg, doc_target& target, std::string& error);

// Every file of the data directory that has a document: the data files that
// exist, each menu of the menu directory, each area's listing, each .ad file.
std::vector<doc_target> all_targets(data_dir& dir);

struct pending_write {
    doc_target target;
    std::string stored;
    std::string bytes;
};
// Writes every file through the file layer's replacement routine. When one
// fails, the files already written are put back as they were.
bool write_files(const std::vector<pending_write>& writes, std::string& error);
