// kvdemo <dir>: writes a small BBS into <dir> through the record layouts the
// BBS uses: the configuration, message and file areas, users, events, menu
// files, a listing for every file area (one with its files.bbs and the files
// it lists, the others empty), and an advertisement file. The paths stored in the records are BBS paths on drive C:,
// which stands for the demo directory (KORVANE_DRIVE_C).
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/ad_entry.h"
#include "bbsdata/file_entry.h"
#include "bbsdata/packed_date.h"
#include "bbsdata/records.h"
#include "platform/file_error.h"
#include "platform/file_replace.h"
#include "platform/packed_date.h"

namespace {

// Set once in main, before the first writer runs, and only read after that. The writers append
// relative names straight to it, so the trailing slash has to be there: without it "menus" would
// end up as part of the directory's own name.
std::string root;  // the data directory, ending in '/'
// Set by fail and never cleared. The writers return nothing, so this flag is how main learns that
// one of them went wrong.
bool failed = false;

// Reports and carries on: the caller keeps running unless it returns by itself, so one run can
// print several errors before main turns the flag into exit status 1.
void fail(const std::string& what) {
    std::fprintf(stderr, "Error: %s\n", what.c_str());
    failed = true;
}

// Makes only the last component of the path, so callers create parents first, as with "files"
// before "files/games/". A path that already exists counts as success, and that includes a plain
// file of that name; the trouble then shows only when something is written below it.
void make_dir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        fail("Unable to create " + path + ": " + std::strerror(errno));
}

// Takes the complete contents of the file, which is why the writers build everything in one string
// first. A failure is noted and the caller goes on to its next file.
void write_bytes(const std::string& path, const std::string& bytes) {
    replace_result r = replace_file(path, bytes);
    if (!r.ok()) fail(r.error.message());
}

// Appends the raw bytes of one record with no separator or count, so the order of the calls is the
// order in the file. It works for any layout type that has data() and record_size.
template <typename T>
void add(std::string& out, const T& rec) {
    out.append(reinterpret_cast<const char*>(rec.data()), T::record_size);
}

// The records hold paths as the BBS writes them: the demo directory is drive C:
// (KORVANE_DRIVE_C), so "files/games/" is stored as C:\FILES\GAMES.
std::string dir_field(const std::string& sub, std::size_t size) {
    // Traced for "files/os2util/": each slash turns into a backslash and each letter into a
    // capital, giving C:\FILES\OS2UTIL\, and the last backslash is then dropped. The directories
    // on disk keep their lower-case names, so the stored path and the real one differ in case.
    std::string p = "C:\\";
    for (char ch : sub) p += ch == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The length test keeps the backslash of a bare C:\, which is three characters long and would
    // otherwise shrink to C: alone.
    if (p.size() > 3 && p.back() == '\\') p.pop_back();
    // The size counts the terminating zero, so a field of 61 takes at most 60 characters. A longer
    // path is reported but still returned whole.
    if (p.size() > size - 1) fail("the path is too long for the records: " + p);
    return p;
}

// Has to run before write_menus, because the menus directory that the menu files go into is
// created here.
void write_config() {
    bbs_config c;
    // The defaults come first and the demo's own values go over them; called later, it could undo
    // the settings below.
    config_set_defaults(c);
    c.set(bbs_config::sysop_name, "Marta Lindqvist");
    c.set(bbs_config::bbs_name, "The Lighthouse BBS");
    c.set(bbs_config::origin, "The Lighthouse BBS * Harbour Town * 300-38400 baud");
    c.set(bbs_config::qwk_name, "LIGHTHSE");
    c.set(bbs_config::zone, 2);
    c.set(bbs_config::net, 203);
    c.set(bbs_config::node, 118);
    c.set(bbs_config::aka_zone_at(0), 21);
    c.set(bbs_config::aka_net_at(0), 4);
    c.set(bbs_config::aka_node_at(0), 101);
    c.set(bbs_config::menu_path, dir_field("menus/", 61));
    c.set(bbs_config::screen_path, dir_field("screens/", 61));
    c.set(bbs_config::nodelist_path, dir_field("nodelist/", 61));
    c.set(bbs_config::attach_path, dir_field("attach/", 61));
    c.set(bbs_config::inbound_path, dir_field("inbound/", 61));
    c.set(bbs_config::outbound_path, dir_field("outbound/", 61));
    c.set(bbs_config::packet_path, dir_field("packets/", 61));
    c.set(bbs_config::badmsg_path, dir_field("badmsgs/", 61));
    // The BBS's own placeholders: %A the archive and %F the file to put in it; %S the archive to unpack
    // and %D where to.
    c.set(bbs_config::arc_command(ARC_SLOT_ZIP), "zip -j -q %A %F");
    c.set(bbs_config::arc_command(ARC_SLOT_ARJ), "arj a -e %A %F");
    c.set(bbs_config::unarc_command(ARC_SLOT_ZIP), "unzip -o -q %S -d %D");
    c.set(bbs_config::unarc_command(ARC_SLOT_ARJ), "arj e -y %S %D");
    c.set(bbs_config::modem_init, "ATZ|AT&C1&D2S0=0V1X4|");
    c.set(bbs_config::com_port, 2);
    c.set(bbs_config::max_baud, 38400);
    // These names repeat the paths stored in the record above. A path changed in one place has to
    // be changed in the other, or the configuration will point to a directory that was not made.
    for (const char* sub : {"menus", "screens", "nodelist", "attach", "inbound", "outbound", "packets", "badmsgs"})
        make_dir(root + sub);
    std::string out;
    add(out, c);
    write_bytes(root + "config.bbs", out);
}

void write_msg_areas() {
    const char* names[] = {"Sysop Notices",   "General Chat",       "Help Desk",       "Programming",
                           "OS/2 Users",      "Hardware Swap Shop", "Games Corner",    "Ham Radio",
                           "FidoNet Netmail", "OS2 Echo",           "Programmer Echo", "Private Mail"};
    std::string out;
    // The file holds the second half first: the editor shows them sorted by number.
    for (int k = 0; k < 12; ++k) {
        // Rotates the order by six: k = 0 gives i = 6, which is area 7, k = 5 gives area 12, and k
        // = 6 wraps round to area 1. Names and special cases go by i, so each area keeps its own
        // settings wherever its record lands.
        int i = (k + 6) % 12;
        msg_area a;
        msg_area_init_new(a, 10, 0x0001);
        a.set(msg_area::area_number, static_cast<std::uint16_t>(i + 1));
        a.set(msg_area::name, names[i]);
        // The index is one less than the area number, so this is area 9, and the echo areas below
        // are 10 and 11.
        if (i == 8) a.set(msg_area::board_kind, static_cast<std::uint8_t>(BOARD_NETMAIL | BOARD_PRIVATE));
        if (i == 9 || i == 10) {
            a.set(msg_area::board_kind, static_cast<std::uint8_t>(BOARD_ECHOMAIL | BOARD_PUBLIC));
            a.set(msg_area::origin_line, "The Lighthouse BBS * Harbour Town");
        }
        // Of the users planted by write_users, only the first has a priv this high.
        if (i == 0) a.set(msg_area::write_priv, 200);
        add(out, a);
    }
    write_bytes(root + "msgarea.bbs", out);
}

// One planted file of area 2; the size is the number of bytes written to disk for it.
struct listed_file {
    const char* name;
    const char* description;
    std::size_t size;
};

void write_file_areas() {
    const char* names[] = {"New Uploads", "OS/2 Utilities", "DOS Utilities", "Communications",
                           "Programming", "Games",          "Graphics",      "Text Files",
                           "Nodelists",   "BBS Software",   "Sysop Tools",   "Private Files"};
    const char* dirs[] = {"uploads",  "os2util", "dosutil",  "comm",    "program",  "games",
                          "graphics", "text",    "nodelist", "bbssoft", "systools", "private"};
    make_dir(root + "files");
    std::string out;
    std::vector<std::string> listing_dirs;
    for (int i = 0; i < 12; ++i) {
        file_area a;
        a.set(file_area::area_number, static_cast<std::uint16_t>(i + 1));
        a.set(file_area::name, names[i]);
        // Serves both as the directory below root and as the source of the stored path, so the two
        // cannot drift apart. The slash at the end lets file names be appended directly.
        std::string sub = std::string("files/") + dirs[i] + "/";
        a.set(file_area::path, dir_field(sub, 61));
        make_dir(root + sub);
        // Area 12 gets 255, area 11 gets 200 and the other ten get 10.
        a.set(file_area::access_priv, static_cast<std::uint8_t>(i == 11 ? 255 : i == 10 ? 200 : 10));
        a.set(file_area::access_flags, 0x0001);
        // The text files keep their listing apart from the files.
        if (i == 7) {
            make_dir(root + "lists");
            make_dir(root + "lists/text/");
            a.set(file_area::list_path, dir_field("lists/text/", 61));
            // From here on sub names the listing directory only. The directory for the files of
            // area 8 was already made above, and its path is already in the record.
            sub = "lists/text/";
        }
        // Collects where each listing belongs: the area's own directory, or lists/text/ for area
        // 8.
        listing_dirs.push_back(root + sub);
        add(out, a);
    }
    write_bytes(root + "filearea.bbs", out);
    // Every area has its listing, as the editor makes one: empty where it lists nothing yet.
    for (const std::string& d : listing_dirs) write_bytes(d + "filelist.bbs", "");

    // Area 2 has a compiled listing, its files.bbs and the files themselves.
    const listed_file files[] = {
        {"PMZIP20.ZIP", "Zip and unzip for OS/2, 32-bit version with long names", 81234},
        {"4OS2V15.ZIP", "Command processor replacement for OS/2 1.x", 203411},
        {"DIRSIZE.ZIP", "Shows the size of every directory tree", 10240},
        {"PMCLOCK.ZIP", "A small analog clock for Presentation Manager", 23870},
        {"KILLEM.ZIP", "Ends a hung process by its name or number", 6012},
    };
    std::string dir = root + "files/os2util/";
    // Both listings grow in the same loop, so the compiled one and the text one hold the same
    // files in the same order.
    std::string listing, text;
    for (const listed_file& f : files) {
        // Filler of one repeated byte: the file has the listed size but is not a real archive.
        write_bytes(dir + f.name, std::string(f.size, '\x1a'));
        file_entry e;
        e.set(file_entry::file_name, f.name);
        // Must agree with the directory above: os2util is the second name in dirs and so belongs
        // to area 2.
        e.set(file_entry::area_number, 2);
        e.set(file_entry::description, f.description);
        e.set(file_entry::uploader, "Marta Lindqvist");
        e.set(file_entry::upload_date, pack_date(1992, 10, 3));
        // A made-up count from 0 to 36 that comes out the same on every run: 81234 gives 19 and
        // 10240 gives 28.
        e.set(file_entry::download_count, static_cast<std::uint16_t>(f.size % 37));
        add(listing, e);
        text += std::string(f.name) + " " + f.description + "\r\n";
    }
    // Replaces the empty listing that the loop over listing_dirs wrote for this area, so it has to
    // come after that loop.
    write_bytes(dir + "filelist.bbs", listing);
    write_bytes(dir + "files.bbs", text);
    // Area 1 has only a files.bbs, waiting to be compiled with kvlist2.
    write_bytes(root + "files/uploads/NEWTOOL.ZIP", std::string(4096, '\x1a'));
    write_bytes(root + "files/uploads/files.bbs", "NEWTOOL.ZIP A brand new tool, uploaded last night\r\n");
}

void write_users() {
    struct person {
        const char* name;
        const char* city;
        const char* state;
        std::uint8_t priv;
    };
    const person people[] = {
        {"Marta Lindqvist", "Harbour Town", "ME", 255},
        {"Jon Abernathy", "Portland", "ME", 100},
        {"Priya Raman", "Bangor", "ME", 50},
        {"Felix Okafor", "Augusta", "ME", 50},
        {"Dana Whitcomb", "Lewiston", "ME", 30},
        {"Sam Kowalski", "Nashua", "NH", 30},
        {"Lee Tran", "Burlington", "VT", 10},
        {"Ruth Ellison", "Concord", "NH", 10},
        {"Omar Haddad", "Providence", "RI", 10},
        {"Grace Ito", "Boston", "MA", 10},
        {"Victor Mendes", "Hartford", "CT", 10},
        {"Old Account", "Nowhere", "ME", 10},
    };
    std::string out;
    // The position in the list, from 0 to 11, drives the varied phone numbers, dates and counts
    // below.
    int i = 0;
    for (const person& p : people) {
        user_rec u;
        user_init_new(u, p.priv, 0x0001, 60);
        u.set(user_rec::user_name, p.name);
        u.set(user_rec::city, p.city);
        u.set(user_rec::state, p.state);
        // Three steps: 255 gets all sixteen flags, 50 and 100 get the lowest three, and anything
        // under 50 gets only the lowest one.
        u.set(user_rec::std_flags, static_cast<std::uint16_t>(p.priv == 255 ? 0xFFFF : p.priv >= 50 ? 0x0007 : 0x0001));
        u.set(user_rec::password, "SECRET");
        // Counting from 10 gives two digits for all twelve users, so the numbers have equal
        // length.
        u.set(user_rec::home_phone, "207-555-01" + std::to_string(10 + i));
        // Runs from 1 January to 12 December 1991 for the twelve users. The month wraps after
        // twelve but the day does not, so a 32nd user would get day 32.
        u.set(user_rec::first_call, pack_date(1991, 1 + i % 12, 1 + i));
        u.set(user_rec::last_call, pack_date(1992, 10, 1 + i));
        // Only the seventh user gets a date here; the others get a plain 0.
        u.set(user_rec::expire_date, i == 6 ? pack_date(1993, 6, 30) : 0);
        u.set(user_rec::uploads, static_cast<std::uint16_t>(i * 3));
        u.set(user_rec::downloads, static_cast<std::uint16_t>(i * 7));
        u.set(user_rec::msgs_sent, static_cast<std::uint32_t>(i * 11));
        // Found by name, so renaming the entry in the table loses the mark. The bit is added to
        // the status already in the record, which keeps the other bits that user_init_new may have
        // set.
        if (std::strcmp(p.name, "Old Account") == 0)
            u.set(user_rec::user_status, static_cast<std::uint8_t>(u.get(user_rec::user_status) | USTAT_DELETED));
        add(out, u);
        ++i;
    }
    write_bytes(root + "userlist.bbs", out);
}

void write_events() {
    // The days are a bit mask: 0x7F sets seven bits, one for each day of the week, while 0x40 and
    // 0x01 set a single one.
    struct plan {
        const char* title;
        unsigned hour, minute;
        std::uint8_t days, errorlevel, forced, enabled;
    };
    const plan plans[] = {
        {"Nightly maintenance", 3, 30, 0x7F, 10, 1, 1},
        {"Mail run", 4, 15, 0x7F, 20, 1, 1},
        {"Weekly nodelist", 5, 0, 0x40, 30, 0, 1},
        {"Backup (off)", 2, 0, 0x01, 40, 0, 0},
    };
    std::string out;
    for (const plan& p : plans) {
        event_rec e;
        event_init_new(e);
        e.set(event_rec::title, p.title);
        e.set(event_rec::time, make_packed_time(p.hour, p.minute));
        e.set(event_rec::days, p.days);
        e.set(event_rec::errorlevel, p.errorlevel);
        e.set(event_rec::forced, p.forced);
        e.set(event_rec::enabled, p.enabled);
        add(out, e);
    }
    write_bytes(root + "events.bbs", out);
}

// The field order matters, since the tables in write_menus fill it by position. A hot_key of 0
// stands for a line without a key, such as a title.
struct line_spec {
    std::uint8_t type;
    char hot_key;
    const char* text;
    const char* data;
    std::uint8_t priv;
};

// Creates the menu file, opens it again, builds header and lines in memory and writes them
// together. A failed create or open ends this menu only; the other menus are still tried.
void write_menu(const char* name, const char* prompt, const std::vector<line_spec>& lines) {
    std::string path = root + "menus/" + name + ".MNU";
    file_error error;
    if (!menu_create(path, error)) return fail(error.message());
    menu_file f;
    if (!menu_file_open(f, path, error)) return fail(error.message());
    menu_header h;
    menu_header_init(h);
    h.set(menu_header::prompt, prompt);
    menu_line_list list(MENU_LINES_GROW);
    std::uint16_t n = 0;
    for (const line_spec& s : lines) {
        menu_line l;
        // Lines are numbered from 1 in table order, since n is raised before it is used.
        menu_line_init(l, ++n);
        l.set(menu_line::type, s.type);
        l.set(menu_line::hot_key, static_cast<std::uint8_t>(s.hot_key));
        l.set(menu_line::text, s.text);
        l.set(menu_line::data, s.data);
        l.set(menu_line::priv, s.priv);
        // A line without a hot key keeps the highlight colour that menu_line_init gave it.
        if (s.hot_key) l.set(menu_line::hilite_color, 0x0E);
        list.append(l);
    }
    file_error written;
    // No return here, unlike the failures above: the file is open by now and still has to be
    // closed.
    if (!menu_write(f, h, list, written)) fail(written.message());
    menu_file_close(f);
}

void write_menus() {
    // The data of the 0x01 lines names the menus written below, so MESSAGE and FILES must match
    // the names passed to write_menu. In the same way SALES matches the base name of the file from
    // write_ads. The letter in brackets is plain text and has to be kept equal to the hot key by
    // hand.
    write_menu("MAIN", "Main menu: your choice? ",
               {{0x00, 0, "The Lighthouse BBS -- Main Menu", "", 0},
                {0x01, 'M', "[M] Message areas", "MESSAGE", 10},
                {0x01, 'F', "[F] File areas", "FILES", 10},
                {0x50, 'A', "[A] Place an advertisement", "SALES /D=14 /R=2", 10},
                {0x51, 'R', "[R] Read the advertisements", "SALES", 10},
                {0xF4, 'Y', "[Y] Yell for the sysop", "", 10},
                {0xF3, 'S', "[S] Your statistics", "", 10},
                {0xF0, 'D', "[D] Door games", "door.cmd", 30},
                {0xFF, 'G', "[G] Goodbye", "", 0}});
    write_menu("MESSAGE", "Messages: your choice? ",
               {{0x00, 0, "Message Areas", "", 0},
                {0x11, 'R', "[R] Read messages", "2", 10},
                {0x10, 'E', "[E] Enter a message", "2", 10},
                {0x12, 'S', "[S] Scan messages", "2", 10},
                {0x71, 'C', "[C] Read combined boards", "", 10},
                {0x03, 'Q', "[Q] Back to the main menu", "", 0}});
    write_menu("FILES", "Files: your choice? ",
               {{0x00, 0, "File Areas", "", 0},
                {0x20, 'L', "[L] List files", "2", 10},
                {0x22, 'D', "[D] Download a file", "2", 10},
                {0x21, 'U', "[U] Upload a file", "1", 10},
                {0x27, 'K', "[K] Keyword search", "2", 10},
                {0x03, 'Q', "[Q] Back to the main menu", "", 0}});
}

// Three linked advertisements; one has expired and one is deleted, for kvadpk to pack.
void write_ads() {
    struct ad {
        const char* body;
        packed_date expires;
        bool deleted;
    };
    const ad ads[] = {
        {"FOR SALE: 2400 baud modem, boxed, manual included. Ask for Jon.\r\n", pack_date(2035, 12, 31), false},
        {"WANTED: OS/2 1.3 install disks.\r\n", pack_date(1992, 1, 1), false},
        {"Printer ribbons, cheap.\r\n", pack_date(2035, 12, 31), true},
        {"Swap meet at the town hall on Saturday!\r\n", pack_date(2035, 6, 1), false},
    };
    std::string out;
    // The first entry has nothing before it, so its backward link starts as the no-link value.
    std::int32_t prev = AD_NO_LINK;
    const std::size_t count = sizeof ads / sizeof ads[0];
    for (std::size_t i = 0; i < count; ++i) {
        ad_entry e;
        // Writes the text straight into the bytes of the field; snprintf cuts it to the field's
        // size and always ends it with a zero.
        std::snprintf(reinterpret_cast<char*>(e.bytes(ad_entry::ad_data)), ad_entry::ad_data.size, "%s",
                      i == 0 ? "Jon Abernathy" : "Priya Raman");
        e.set(ad_entry::expire_date, static_cast<std::int16_t>(ads[i].expires));
        if (ads[i].deleted) e.set_bit(ad_entry::ad_flags, AD_DELETED_BIT, true);
        // The offset at which this entry will start, so it has to be taken before the record is
        // appended.
        std::int32_t here = static_cast<std::int32_t>(out.size());
        std::int32_t body = static_cast<std::int32_t>(std::strlen(ads[i].body));
        e.set(ad_entry::prev_offset, prev);
        // The next entry starts after this record and its body. The first begins at 0 with a body
        // of 65 bytes, so its link is 0 + 132 + 65 = 197; the second has 33 bytes and links to
        // 362. The links hold only while 132 equals the number of bytes that add appends for an
        // ad_entry. A deleted advertisement stays in the chain like the others.
        e.set(ad_entry::next_offset, i + 1 < count ? here + 132 + body : AD_NO_LINK);
        e.set(ad_entry::body_length, body);
        add(out, e);
        out += ads[i].body;
        prev = here;
    }
    write_bytes(root + "sales.ad", out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: kvdemo <directory>\n  Writes a small demonstration BBS into the directory.\n");
        return 1;
    }
    // Has to come before realpath, which resolves only paths that exist. If the directory cannot
    // be made, the error is printed here and realpath then decides whether the run stops.
    make_dir(argv[1]);
    char real[PATH_MAX];
    if (!realpath(argv[1], real)) {
        std::fprintf(stderr, "Error: Unable to use %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    // The absolute path makes the printed KORVANE_DRIVE_C value usable from any working directory.
    root = std::string(real) + "/";
    write_config();
    write_msg_areas();
    write_file_areas();
    write_users();
    write_events();
    write_menus();
    write_ads();
    // Checked only after all the writers have run, so files that could be written are left in
    // place even when the exit status is 1.
    if (failed) return 1;
    std::printf(
        "Demonstration BBS written to %s\n"
        "Its paths are on drive C:; set KORVANE_DRIVE_C=%s to use them.\n",
        root.c_str(), root.c_str());
    return 0;
}
