/*
 * Loads, creates and saves menu files, which are one header record followed by fixed-size line
 * records, and holds the table of line types. menu_file_open puts the descriptor and the resolved
 * host path into a menu_file, and menu_read loads header and lines from such a descriptor.
 * menu_write builds the whole new file in memory, replaces the file at that path and swaps the
 * descriptor, so it needs a menu that is still open. menu_create makes a file holding just a
 * default header and closes it again, so it must be opened before use.
 */
#include "bbsdata/menu_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/bbs_path.h"
#include "platform/file_error.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/host_path.h"
#include "platform/new_files.h"

// Each row gives the code stored in a line, its label and the form of its data. Rows are in
// display order, not code order (0x04 stands before 0x03), so a code is not an index; go through
// menu_type_index. The row count must agree with MENU_TYPE_COUNT: a surplus row does not compile,
// while a shortfall leaves zeroed entries at the end.
const menu_type_entry menu_types[MENU_TYPE_COUNT] = {
    {0x00, "MENU> Show menu line", "None"},
    {0x01, "MENU> Call new menu: Add to return stack", "Menuname [Password] [/ Template Macros]"},
    {0x02, "MENU> Goto new menu: CLEAR return stack", "Menuname [Password] [/ Template Macros]"},
    {0x04, "MENU> Goto new menu: REPLACE current menu", "Menuname [Password] [/ Template Macros]"},
    {0x03, "MENU> Return to previous menu", "None"},
    {0xF0, "MENU> Run a program from within KORVANE", "Command_line"},
    {0xF2, "MENU> Show version/copyright information", "None"},
    {0xF3, "MENU> Show user's usage statistics", "None"},
    {0xF4, "MENU> Yell (limited hours) for Sysop chat", "None"},
    {0xF8, "MENU> Yell (unlimited hours) for Sysop chat", "None"},
    {0xF5, "MENU> Show current time of day", "None"},
    {0xF6, "MENU> Check for mail", "None"},
    {0xF7, "MENU> Sysop's user-upgrade option", "None"},
    {0xFF, "MENU> Logoff/hangup connection", "None"},
    {0x66, "MENU> Log data line to Sysop log", "Information_to_log"},
    {0x67, "MENU> Beep tones to alert Sysop of entry to menu", "None"},
    {0xF9, "MENU> Check for dup phone numbers", "Msg_board# [Flags (CASE IS IMPORTANT!!)]"},
    {0x10, "MSG>  Enter a message on board", "Msg_board# [/L] [/T=user_name]"},
    {0x11, "MSG>  Read messages on board", "Msg_board#"},
    {0x12, "MSG>  Scan messages on board", "Msg_board#"},
    {0x13, "MSG>  Quickscan messages on board", "Msg_board#"},
    {0x15, "MSG>  Search for Net address", "None"},
    {0x16, "MSG>  Generate FREQ to Net address", "None"},
    {0x14, "MSG>  Search userlist", "None"},
    {0x70, "COMB> Set up combined message boards", "None"},
    {0x75, "COMB> Set up options for combined boards", "None"},
    {0x71, "COMB> Read messages on combined message boards", "None"},
    {0x72, "COMB> Scan messages on combined message boards", "None"},
    {0x73, "COMB> Quickscan messages on combined message boards", "None"},
    {0x74, "COMB> Download messages from combined message boards", "None"},
    {0x76, "COMB> Upload .QWK packets to message boards", "None"},
    {0x40, "CFG>  Change user's city/state in simple address", "None"},
    {0x41, "CFG>  Change user's password", "None"},
    {0x42, "CFG>  Change user's clearscreen status", "None"},
    {0x43, "CFG>  Change user's MORE status", "None"},
    {0x44, "CFG>  Change user's screen length", "None"},
    {0x45, "CFG>  Change user's ANSI status", "None"},
    {0x46, "CFG>  Change user's default editor status", "None"},
    {0x47, "CFG>  Change user's novice/expert mode", "None"},
    {0x48, "CFG>  Change user's home phone number", "None"},
    {0x49, "CFG>  Change user's data/work phone number", "None"},
    {0x4A, "CFG>  Change user's address 1 in full address", "None"},
    {0x4B, "CFG>  Change user's address 2 in full address", "None"},
    {0x4C, "CFG>  Change user's city in full address", "None"},
    {0x4D, "CFG>  Change user's state in full address", "None"},
    {0x4E, "CFG>  Change user's zip in full address", "None"},
    {0x20, "FILE> Forward list files on file board", "File_board#"},
    {0x2C, "FILE> Reverse list files on file board", "File_board#"},
    {0x21, "FILE> Upload file to file board", "File_board#"},
    {0x22, "FILE> Download file from file board", "File_board#"},
    {0x2A, "FILE> Download ONE special file from board", "File_board#"},
    {0x23, "FILE> Raw directory list of file board", "File_board#"},
    {0x24, "FILE> Contents of archive on file board", "File_board#"},
    {0x25, "FILE> Show new files across file boards", "File_board#"},
    {0x26, "FILE> Search for filename across file boards", "File_board#"},
    {0x27, "FILE> Search for keyword across file boards", "File_board#"},
    {0x28, "FILE> Delete file on file board", "File_board#"},
    {0x29, "FILE> Read a text file on file board", "File_board#"},
    {0x2B, "FILE> Move files between file boards", "Source_file_board#"},
    {0x30, "TEXT> Show ascii/ansi file", "Filename"},
    {0x31, "TEXT> Show ascii/ansi menu with hotkeys", "Filename"},
    {0x35, "TEXT> Show non-expert ascii/ansi menu with hotkeys", "Filename"},
    {0x32, "TEXT> Show ascii/ansi file with pause at end", "Filename"},
    {0x33, "TEXT> Answer questionaire file", "Filename"},
    {0x34, "TEXT> Show the quote of the moment", "Filename"},
    {0x50, "AD>   Enter an advertisement in ad area", "Ad_filename /D=days [/R=Msg_board#]"},
    {0x51, "AD>   Read advertisements in ad area", "Ad_filename [/R=Msg_board#]"},
    {0x52, "AD>   Scan advertisements in ad area", "Ad_filename"},
    {0x60, "USER> Set user's privilege level", "Priv_level"},
    {0x65, "USER> Set the time of a user to an absolute time", "Minutes"},
    {0x61, "USER> Add minutes to a user's time", "Minutes"},
    {0x62, "USER> Subtract minutes from a user's time", "Minutes"},
    {0x63, "USER> Add flags to a user's flag setting", "Flags"},
    {0x64, "USER> Delete flags from a user's flag setting", "Flags"},
    {0x80, "DL>   Download using Xmodem", "File_board#"},
    {0x81, "DL>   Download using Xmodem-1K", "File_board#"},
    {0x82, "DL>   Download using Ymodem", "File_board#"},
    {0x83, "DL>   Download using Ymodem-G", "File_board#"},
    {0x84, "DL>   Download using Zmodem", "File_board#"},
    {0x90, "UL>   Upload using Xmodem", "File_board#"},
    {0x91, "UL>   Upload using Xmodem-1K", "File_board#"},
    {0x92, "UL>   Upload using Ymodem", "File_board#"},
    {0x93, "UL>   Upload using Ymodem-G", "File_board#"},
    {0x94, "UL>   Upload using Zmodem", "File_board#"},
};

// Searches from the top and returns the row, so 0x04 gives 3 and 0x03 gives 4. An unknown code
// gives -1, which must be checked before it is used as an index.
int menu_type_index(std::uint8_t code) {
    for (std::size_t i = 0; i < MENU_TYPE_COUNT; ++i)
        if (menu_types[i].code == code) return static_cast<int>(i);
    return -1;
}

// Clearing comes first because it would wipe the values set after it. The magic has to be set, or
// menu_read will refuse the file.
void menu_header_init(menu_header& h) {
    h.clear();
    h.set(menu_header::magic, MENU_FILE_MAGIC);
    h.set(menu_header::color, 0x07);
    h.set(menu_header::hilite_color, 0x0F);
    h.set(menu_header::prompt, "What is your choice? ");
}

// The same defaults for a single line; whatever the line held before is lost.
void menu_line_init(menu_line& l, std::uint16_t line_number) {
    l.clear();
    l.set(menu_line::line_number, line_number);
    l.set(menu_line::color, 0x07);
    l.set(menu_line::hilite_color, 0x0F);
}

int menu_line_compare(const menu_line* a, const menu_line* b) {
    return static_cast<int>(a->get(menu_line::line_number)) - static_cast<int>(b->get(menu_line::line_number));
}

// Lines are appended to the list as it was passed in, without emptying it. After a failure the
// header and the list may hold what was read up to then, so use them only on MENU_READ_OK.
menu_read_status menu_read(int fd, menu_header& header, menu_line_list& lines) {
    file_io& io = host_io();
    // Rewinding makes the result independent of where earlier reads or writes left the descriptor.
    if (io.lseek(fd, 0, SEEK_SET) < 0) return MENU_READ_ERROR;
    ssize_t n = io.read_full(fd, header.data(), menu_header::record_size);
    if (n < 0) return MENU_READ_ERROR;
    // The length is tested first, so the magic is not examined in a partly filled header. An empty
    // file therefore counts as not a menu rather than as a read error.
    if (static_cast<std::size_t>(n) < menu_header::record_size || header.get(menu_header::magic) != MENU_FILE_MAGIC)
        return MENU_NOT_A_MENU;
    for (;;) {
        menu_line l;
        n = io.read_full(fd, l.raw.data(), menu_line::record_size);
        if (n < 0) return MENU_READ_ERROR;
        // Zero bytes are the normal end of the file. A shorter piece than a full record also ends
        // the loop and is dropped without an error.
        if (static_cast<std::size_t>(n) < menu_line::record_size) break;
        if (!lines.append(l)) return MENU_NO_MEMORY;
    }
    // The order in the file need not follow the line numbers, and menu_write later renumbers in
    // list order, so the sort settles which line becomes 1.
    lines.sort(menu_line_compare);
    return MENU_READ_OK;
}

namespace {
// Opens by stored path; on failure `error` names the file as given and the
// system's reason. An unmapped drive reads as a missing file.
int open_menu_path(const std::string& stored_path, const char* mode, resolved_path& r, file_error& error) {
    int fd = open_stored(stored_path, mode, &r);
    if (fd < 0) error = file_error_now(stored_path, "open");
    return fd;
}
}  // namespace

// On failure f is left as it was. On success its descriptor is overwritten without being closed,
// so f must not hold an open one at this point.
bool menu_file_open(menu_file& f, const std::string& stored_path, file_error& error) {
    resolved_path r;
    int fd = open_menu_path(stored_path, "r+b", r, error);
    if (fd < 0) return false;
    f.fd = fd;
    f.host_path = r.host;
    return true;
}

// Setting the descriptor to -1 makes a second call harmless. The path is cleared as well, so
// menu_write has no target until the menu is opened again.
void menu_file_close(menu_file& f) {
    if (f.fd >= 0) host_io().close(f.fd);
    f.fd = -1;
    f.host_path.clear();
}

// Writes the lines in list order and does not sort them. Numbers and switches are updated in the
// caller's list while the bytes are built, and these edits remain even if the replacement then
// fails.
bool menu_write(menu_file& f, const menu_header& header, menu_line_list& lines, file_error& error,
                const std::function<void(std::string_view)>& before_write) {
    std::string bytes(reinterpret_cast<const char*>(header.data()), menu_header::record_size);
    std::uint16_t next = 1;
    for (menu_line* l : lines) {
        if (l->get(menu_line::deleted)) continue;
        l->set(menu_line::line_number, next++);
        // Any non-zero switch reads as set; the editor writes exactly 1.
        for (u8_field sw : {menu_line::expert, menu_line::autoexec})
            if (l->get(sw)) l->set(sw, 1);
        bytes.append(reinterpret_cast<const char*>(l->raw.data()), menu_line::record_size);
    }
    // The callback gets the exact bytes about to be written, and gets them even when the
    // replacement afterwards fails.
    if (before_write) before_write(bytes);
    replace_result r = replace_file(f.host_path, bytes, true);
    // Assigned on success too, so an error left from an earlier call does not linger.
    error = r.error;
    // Leaving here keeps the old descriptor and path in f, so the caller can try the save again.
    if (!r.ok()) return false;
    // After a rename the old descriptor points at the old, unlinked file.
    if (f.fd >= 0) host_io().close(f.fd);
    // Ownership of the new descriptor passes to f, and menu_file_close or the next successful
    // menu_write closes it.
    f.fd = r.fd.release();
    return true;
}

namespace {
// A new menu gets the bits of the menus beside it (else those of config.bbs).
void give_menu_bits(int fd, const std::string& host) {
    const std::string dir = directory_of(host);
    std::vector<found_file> menus;
    // Zero stands for no bits found, both in the loop below, which moves on to the next menu, and
    // in the call after it.
    mode_t bits = 0;
    // The new file already exists by now and matches the pattern itself, so it is left out of the
    // search; otherwise it could supply its own bits. The first other menu with non-zero bits
    // wins.
    if (list_matching(dir, "*.mnu", menus))
        for (const found_file& m : menus)
            if (dir + "/" + m.name != host && (bits = file_bits_or(dir + "/" + m.name, 0)) != 0) break;
    give_new_file_identity(fd, dir, bits);
}
}  // namespace

bool menu_create(const std::string& stored_path, file_error& error) {
    resolved_path r;
    int fd = open_menu_path(stored_path, "wb", r, error);
    if (fd < 0) return false;
    give_menu_bits(fd, r.host);
    menu_header h;
    menu_header_init(h);
    file_io& io = host_io();
    // Stays null while all goes well and otherwise names the first step that failed. The fsync is
    // tried only after a complete write.
    const char* step = nullptr;
    if (io.write_all(fd, h.data(), menu_header::record_size) != 0)
        step = "write";
    else if (io.fsync(fd) != 0)
        step = "fsync";
    // Recorded before the close, so the error describes the step that failed and not the closing.
    if (step) error = file_error_now(r.host, step);
    // The descriptor is closed whatever happened before, but a failing close is reported only when
    // no earlier step failed.
    if (io.close(fd) != 0 && !step) {
        step = "close";
        error = file_error_now(r.host, step);
    }
    if (!step) return true;
    // Any failure after the open removes the file, so no menu with a missing or partial header is
    // left behind. A failed open returns earlier and removes nothing.
    unlink_stored(stored_path);
    return false;
}
