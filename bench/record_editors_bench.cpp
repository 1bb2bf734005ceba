// The record editors on large files against the least work the job needs:
//  - a listing of N entries: search for a pattern only the last entry holds
//    (baseline: reading the file once, cat), and delete the first entry, in
//    place through a record of intent (baseline: the bytes it moves written
//    twice, aside and over the file, each flushed, as a durable in-place
//    rewrite must; also dd once, with and without a flush), also of a
//    hard-linked listing (baseline: dd over the file itself, flushed);
//  - a user list of M users: search for a pattern only the last user holds
//    (baseline: reading userlist.bbs once).
//
//   record_editors_bench [entries [users]]   (defaults 200000 and 100000)
//
// The screens run on the in-memory console with scripted keys; each figure is
// the best of three runs with the file in the page cache. The wait box must be
// on the screen while the work runs (checked: a console flush sees it).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bbsdata/records.h"
#include "kvconf/editor_session.h"
#include "kvconf/record_editors.h"
#include "kvconf/screens.h"
#include "platform/memory_console.h"
#include "tui/colors.h"

namespace fs = std::filesystem;

namespace {

// Records whether the wait box was on the screen at any flush.
struct watching_console : memory_console {
    bool saw_wait_box = false;
    void flush() override {
        if (screen_text().find("Please wait.") != std::string::npos) saw_wait_box = true;
    }
};

double seconds_of(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double best_of_3(const std::function<void()>& prepare, const std::function<void()>& f) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        prepare();
        best = std::min(best, seconds_of(f));
    }
    return best;
}

void shell(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
}

void write_listing(const std::string& path, long n) {
    std::string all;
    all.reserve(static_cast<std::size_t>(n) * file_entry::record_size);
    file_entry e;
    for (long i = 0; i < n; ++i) {
        e.clear();
        char name[32];
        std::snprintf(name, sizeof name, "F%ld.ZIP", i);
        e.set(file_entry::file_name, name);
        e.set(file_entry::area_number, 1);
        e.set(file_entry::description, i == n - 1 ? "The one and only needle in this listing"
                                                  : "A file like every other file in this large area");
        e.set(file_entry::uploader, "Sysop");
        all.append(reinterpret_cast<const char*>(e.data()), file_entry::record_size);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(all.data(), 1, all.size(), f);
    std::fclose(f);
}

void report(const char* what, double t, double base) {
    std::printf("%-44s %8.3f s   baseline %8.3f s   ratio %5.2f %s\n", what, t, base, t / base,
                t <= 3 * base ? "(within 3x)" : "(OVER 3x)");
}

}  // namespace

int main(int argc, char** argv) {
    const long entries = argc > 1 ? std::atol(argv[1]) : 200000;
    const long users = argc > 2 ? std::atol(argv[2]) : 100000;
    const fs::path root = fs::temp_directory_path() / ("record_editors_bench." + std::to_string(getpid()));
    fs::create_directories(root / "e" / "FILES");
    setenv("KORVANE_DRIVE_E", (root / "e").c_str(), 1);
    editor_session session;
    // The data directory: a delete's record of intent goes there.
    std::snprintf(session.bbs_path, sizeof session.bbs_path, "%s/", root.c_str());

    watching_console mc;
    set_console(&mc);
    color_cfg_to_globals(color_cfg_defaults());
    config_set_defaults(session.config);

    // ---- the listing
    const std::string listing = (root / "e" / "FILES" / "filelist.bbs").string();
    const std::string pristine = (root / "pristine.bbs").string();
    write_listing(pristine, entries);
    file_area area;
    area.set(file_area::area_number, 1);
    area.set(file_area::name, "Everything");
    area.set(file_area::path, "E:\\FILES");
    session.file_area_list.append(area);
    auto restore = [&] { shell("cp " + pristine + " " + listing + " && cat " + listing + " > /dev/null"); };
    std::printf("listing of %ld entries (%ld bytes), user list of %ld users\n", entries,
                entries * static_cast<long>(file_entry::record_size), users);

    const double cat_listing = best_of_3(restore, [&] { shell("cat " + listing + " > /dev/null"); });
    mc.saw_wait_box = false;
    const double search = best_of_3(restore, [&] {
        session.entry_pattern[0] = 0;
        mc.push_key(0x13F);  // F5
        mc.push_text("NEEDLE");
        mc.push_key(13);
        mc.push_key(27);
        listing_editor(session, area);
    });
    report("listing: search matching the last entry", search, cat_listing);
    const double open_only = best_of_3(restore, [&] {
        mc.push_key(27);
        listing_editor(session, area);
    });
    std::printf("  (opening and leaving the listing alone: %.3f s)\n", open_only);
    std::printf("  wait box shown: %s\n", mc.saw_wait_box ? "yes" : "NO");

    const std::string copy = (root / "copy.bbs").string();
    const double dd = best_of_3(restore, [&] { shell("dd if=" + listing + " of=" + copy + " bs=1M 2>/dev/null"); });
    const double dd_sync =
        best_of_3(restore, [&] { shell("dd if=" + listing + " of=" + copy + " bs=1M conv=fsync 2>/dev/null"); });
    mc.saw_wait_box = false;
    const double del = best_of_3(restore, [&] {
        mc.push_key(0x153);  // Del
        mc.push_key('y');
        mc.push_key(27);
        listing_editor(session, area);
    });
    if (fs::file_size(listing) != static_cast<std::uintmax_t>(entries - 1) * file_entry::record_size)
        std::printf("  the delete did not shrink the listing!\n");
    // The floor of a durable in-place rewrite: the bytes it moves written twice
    // (once aside, once over the file itself), each flushed.
    const double dd_twice = best_of_3(restore, [&] {
        shell("dd if=" + listing + " of=" + copy + " bs=1M conv=fsync 2>/dev/null && dd if=" + copy + " of=" + listing +
              " bs=1M conv=notrunc,fsync 2>/dev/null");
    });
    report("listing: delete the first entry", del, dd_twice);
    report("  (against dd once, flushed)", del, dd_sync);
    report("  (against dd without flushing to disk)", del, dd);
    std::printf("  wait box shown: %s\n", mc.saw_wait_box ? "yes" : "NO");

    // A second hard link: the listing is rewritten in place (the old contents kept in memory).
    const std::string link = (root / "e" / "FILES" / "filelist.lnk").string();
    auto restore_linked = [&] {
        restore();
        fs::remove(link);
        fs::create_hard_link(listing, link);
    };
    const double dd_over = best_of_3(
        restore_linked, [&] { shell("dd if=" + link + " of=" + listing + " bs=1M conv=notrunc,fsync 2>/dev/null"); });
    const double del_in_place = best_of_3(restore_linked, [&] {
        mc.push_key(0x153);
        mc.push_key('y');
        mc.push_key(27);
        listing_editor(session, area);
    });
    if (fs::file_size(link) != static_cast<std::uintmax_t>(entries - 1) * file_entry::record_size)
        std::printf("  the delete did not shrink the linked listing!\n");
    report("listing: delete the first entry, rewritten in place", del_in_place, dd_over);
    fs::remove(link);

    // ---- the user list: the index is in memory, as start-up leaves it
    const std::string userlist = (root / "userlist.bbs").string();
    {
        std::string all;
        user_rec u;
        for (long i = 0; i < users; ++i) {
            u.clear();
            char name[40];
            std::snprintf(name, sizeof name, "Caller Number %ld", i);
            u.set(user_rec::user_name, name);
            u.set(user_rec::city, i == users - 1 ? "Needleton" : "Anytown");
            all.append(reinterpret_cast<const char*>(u.data()), 256);
            user_index_entry e;
            user_index_entry_from(e, u);
            session.user_index.append(e);
        }
        FILE* f = std::fopen(userlist.c_str(), "wb");
        std::fwrite(all.data(), 1, all.size(), f);
        std::fclose(f);
    }
    session.userlist_file.fd.reset(::open(userlist.c_str(), O_RDWR));
    const double cat_users = best_of_3([] {}, [&] { shell("cat " + userlist + " > /dev/null"); });
    mc.saw_wait_box = false;
    const double user_find = best_of_3([] {},
                                       [&] {
                                           mc.push_key(0x13F);
                                           mc.push_text("NEEDLE");
                                           mc.push_key(13);
                                           mc.push_key(27);
                                           user_list_screen(session);
                                       });
    report("users: search matching the last user", user_find, cat_users);
    std::printf("  wait box shown: %s\n", mc.saw_wait_box ? "yes" : "NO");

    session.userlist_file.close();
    set_console(nullptr);
    fs::remove_all(root);
    return 0;
}
