// Menu files (*.MNU in the menu directory): one header with the prompt and its
// colours, then the menu lines back to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_error.h"

#include "bbsdata/bytes.h"
#include "bbsdata/record_list.h"

constexpr std::uint16_t MENU_FILE_MAGIC = 0xA442;

struct menu_header : record_bytes<60> {
    static constexpr u16_field magic{0};
    static constexpr u8_field color{2};
    static constexpr u8_field hilite_color{3};
    static constexpr text_field prompt{4, 56};
};
static_assert(
    layout_is_contiguous({menu_header::magic, menu_header::color, menu_header::hilite_color, menu_header::prompt}, 60));
static_assert(sizeof(menu_header) == 60);

struct menu_line : record_bytes<154> {
    static constexpr u16_field line_number{0};
    static constexpr u8_field type{2};
    static constexpr u8_field hot_key{3};
    static constexpr u8_field priv{4};
    static constexpr u16_field flags{5};  // at an odd offset, read byte by byte
    static constexpr u8_field autoexec{7};
    static constexpr u8_field color{8};
    static constexpr u8_field hilite_color{9};
    static constexpr u8_field expert{10};
    static constexpr text_field text{11, 71};
    static constexpr text_field data{82, 71};  // hides data(): use raw.data() for the bytes
    static constexpr u8_field deleted{153};
};
static_assert(layout_is_contiguous({menu_line::line_number, menu_line::type, menu_line::hot_key, menu_line::priv,
                                    menu_line::flags, menu_line::autoexec, menu_line::color, menu_line::hilite_color,
                                    menu_line::expert, menu_line::text, menu_line::data, menu_line::deleted},
                                   154));
static_assert(sizeof(menu_line) == 154);

// An open menu's lines, kept sorted by menu_line_compare; grows by 20.
constexpr std::size_t MENU_LINES_GROW = 20;
using menu_line_list = record_list<menu_line>;

struct menu_type_entry {
    std::uint8_t code;
    const char* description;  // its first word, ending in '>', is the category
    const char* hint;         // what the menu data must hold
};
constexpr std::size_t MENU_TYPE_COUNT = 84;
// In the order the editor lists them (not the order of the codes).
extern const menu_type_entry menu_types[MENU_TYPE_COUNT];
// Position of a type code in menu_types, or -1 for a code that is not a valid type.
int menu_type_index(std::uint8_t code);

// A new file's header: colours 0x07/0x0F and the prompt "What is your choice? ".
void menu_header_init(menu_header& h);
// A new line: colours 0x07/0x0F, the given number, everything else 0.
void menu_line_init(menu_line& l, std::uint16_t line_number);
// Ascending line number.
int menu_line_compare(const menu_line* a, const menu_line* b);

enum menu_read_status {
    MENU_READ_OK = 0,
    MENU_NOT_A_MENU = 1,  // shorter than a header, or the magic is wrong
    MENU_NO_MEMORY = 2,
    MENU_READ_ERROR = 3,
};
// Reads the header and every whole line from the start of `fd` into `lines`
// (appended, then sorted). A trailing piece shorter than one line is not a line
// and is left out.
menu_read_status menu_read(int fd, menu_header& header, menu_line_list& lines);

// An open menu file: its descriptor (read and write) and its host path.
struct menu_file {
    int fd = -1;
    std::string host_path;
};
// Opens a menu file by its stored path for reading and writing; on failure
// `error` names the file and says why ("open").
bool menu_file_open(menu_file& f, const std::string& stored_path, file_error& error);
void menu_file_close(menu_file& f);

// Numbers the live lines 1, 2, 3, ... (in memory too; their switches become
// exactly 0 or 1) and writes the header and them, leaving out deleted lines,
// through the one replacement routine (platform/file_replace.h): a failure
// leaves the old menu whole and `f` as it was (false, `error` saying why); on
// success `f.fd` is open on the file as now named.
// `before_write`, when given, is handed the new bytes just before they are
// written (the journal of writes enters them there).
bool menu_write(menu_file& f, const menu_header& header, menu_line_list& lines, file_error& error,
                const std::function<void(std::string_view)>& before_write = {});

// Creates (or replaces) a menu file holding the default header and no lines;
// on failure no file is left and `error` says which step failed and why.
bool menu_create(const std::string& stored_path, file_error& error);
