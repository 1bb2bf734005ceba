// kvconf.cfg: the configuration editor's own colours and the snow-checking
// switch, one 16-byte record of eight little-endian words. The first seven
// words are the seven colour globals, in the globals' order.
#pragma once

#include <cstdint>
#include <string>

#include "bbsdata/bytes.h"

struct color_cfg : record_bytes<16> {
    static constexpr u16_field color_box1_normal{0};
    static constexpr u16_field color_box1_hilite{2};
    static constexpr u16_field color_error_box{4};
    static constexpr u16_field color_box2_normal{6};
    static constexpr u16_field color_box2_hilite{8};
    static constexpr u16_field color_help_normal{10};
    static constexpr u16_field color_help_hilite{12};
    static constexpr u16_field snow_check{14};

    // The seven colour words in file order (index 0-6).
    static constexpr u16_field colors[7] = {color_box1_normal, color_box1_hilite, color_error_box,  color_box2_normal,
                                            color_box2_hilite, color_help_normal, color_help_hilite};
};
static_assert(layout_is_contiguous({color_cfg::color_box1_normal, color_cfg::color_box1_hilite,
                                    color_cfg::color_error_box, color_cfg::color_box2_normal,
                                    color_cfg::color_box2_hilite, color_cfg::color_help_normal,
                                    color_cfg::color_help_hilite, color_cfg::snow_check},
                                   16));
static_assert(sizeof(color_cfg) == 16 && color_cfg::record_size == 16);

// The colours the editor starts with, and the monochrome set (snow_check 0).
color_cfg color_cfg_defaults();
color_cfg color_cfg_monochrome();

enum class color_file_status {
    opened,   // an existing file was read into `rec`
    created,  // the file was missing and has been written from `current`
    failed,   // neither opened nor created (errno kept)
};

// Opens the colour file for update, or creates it holding `current`. `fd`
// receives the open descriptor, `rec` the record read or written. A file
// shorter than 16 bytes keeps the word of `current` for every word it lacks.
// Only a missing file is created; `host_path`, when given, receives where the
// file was found or created.
color_file_status color_file_open(const char* file_name, const color_cfg& current, int& fd, color_cfg& rec,
                                  std::string* host_path = nullptr);

// Rewrites the record at offset 0 and flushes it; false (errno set) on failure.
bool color_file_write(int fd, const color_cfg& rec);
