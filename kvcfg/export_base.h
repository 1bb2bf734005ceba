// What an exported document was made from, and where import finds those bytes
// again. A document says the size and SHA-256 of the file it was exported
// from; export keeps the file's bytes under that hash in the data directory
// (`.kvcfg-exports/`, hidden, the newest few only), so that an import lays
// only the document's changes onto the file as it is now.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct export_origin {
    bool given = false;
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};

std::string sha256_hex(std::string_view bytes);
export_origin origin_of(std::string_view bytes);
bool origin_holds(const export_origin& origin, std::string_view bytes);

// The store's directory in a data directory (host path).
std::string export_store_dir(const std::string& data_dir_host);

// Keeps the bytes exported from the data file at `data_file_host`: the store
// and its files take the data directory's and that file's group and mode, so
// the copy is readable by those who may read the file and nobody else. The
// store is bounded: beyond `export_store_files` copies or `export_store_bytes`
// bytes the oldest are removed. "" when kept, else why not.
constexpr std::size_t export_store_files = 64;
constexpr std::uint64_t export_store_bytes = 256ull << 20;
std::string keep_export_base(const std::string& data_dir_host, const std::string& data_file_host,
                             std::string_view bytes);

// The bytes a document was exported from, when the store still has them (and they are whole).
bool find_export_base(const std::string& data_dir_host, const export_origin& origin, std::string& bytes);
