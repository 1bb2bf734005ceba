// Layout of the compiled help file (kvconf.hlp), shared by the reader in the
// toolkit and the help compiler. All integers are little-endian.
#pragma once

#include <cstddef>

namespace help_file {

constexpr char magic[] = "HELPGEN";      // NUL-terminated in bytes 0-7, case ignored
constexpr std::size_t header_size = 14;  // magic, topic count (16-bit), 4 bytes not read
constexpr std::size_t count_offset = 8;

// Topic record.
constexpr std::size_t topic_size = 110;
constexpr std::size_t topic_name = 0;  // 41 bytes, NUL-terminated
constexpr std::size_t topic_name_size = 41;
constexpr std::size_t topic_title = 41;  // 61 bytes, NUL-terminated
constexpr std::size_t topic_title_size = 61;
constexpr std::size_t topic_body = 102;   // 32-bit file offset of the link records
constexpr std::size_t topic_lines = 106;  // 16-bit
constexpr std::size_t topic_links = 108;  // 16-bit

// Link record, stored at the start of the topic's body.
constexpr std::size_t link_size = 47;
constexpr std::size_t link_target = 0;  // 41 bytes, NUL-terminated topic name
constexpr std::size_t link_target_size = 41;
constexpr std::size_t link_column = 41;  // 16-bit, 0 = first text column
constexpr std::size_t link_line = 43;    // 16-bit, low byte used
constexpr std::size_t link_length = 45;  // 16-bit

// Text lines follow the links: a 16-bit length, then the bytes.
constexpr std::size_t max_lines = 21;  // the text area's height
constexpr std::size_t shown_columns = 74;
constexpr std::size_t max_title_shown = 60;
constexpr std::size_t max_name = topic_name_size - 1;
constexpr std::size_t max_line_bytes = 99;  // stored line lengths stay below 100

}  // namespace help_file
