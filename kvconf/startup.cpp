#include "kvconf/startup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "bbsdata/change_journal.h"
#include "kvconf/editor_session.h"
#include "kvconf/exit_save.h"
#include "kvconf/help_places.h"
#include "kvconf/notice.h"
#include "kvconf/problem_list.h"
#include "kvconf/s_menu.h"
#include "kvconf/save_review.h"
#include "kvconf/shared_files.h"
#include "platform/bbs_path.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "platform/file_replace.h"
#include "platform/file_stamp.h"
#include "platform/process.h"
#include "platform/write_intent.h"
#include "tui/colors.h"
#include "tui/help.h"
#include "tui/screen.h"
#include "tui/window.h"

// The release date of version 1.00, shown in the banners.
const char* const kvconf_build_date = "Oct 25 1992";
const char* const kvconf_copyright_line = "Copyright (C) 1992 Korvane Software.";
const char* const kvconf_rights_line = "All Rights Reserved.";

namespace {

constexpr unsigned version_major = 1, version_minor = 0;

// The run going on, as the exit routine needs it: that routine also runs
// from the run time's exit list, where nothing can be handed to it.
struct running_editor {
    editor_session* session = nullptr;  // closed by the exit routine
    const startup_io* io = nullptr;
    bool armed = false;  // the exit routine is still to run
    bool screen_up = false;
    // A journal that could not be kept is said once, as the editor ends: a box
    // in the middle of a store or the exit save would hold it up.
    std::string journal_notice;
};
running_editor running;

// Files this run created before the data files were all open: a run that
// cannot go on (the sysop answered No) leaves none of them behind.
using made_files = std::vector<const editor_file*>;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (running.io && running.io->write) running.io->write(buf);
}

void say_unmapped(const resolved_path& res) {
    if (res.status == resolve_status::unmapped_drive) say("%s\n", unmapped_drive_notice(res.drive).c_str());
}

// Opens one data file for update, asking before creating a missing one.
// Returns 0, or the exit status.
int open_data_file(const editor_session& s, editor_file& f, const char* bare_name, made_files& made) {
    f.name = std::string(s.bbs_path) + bare_name;
    resolved_path res;
    f.fd.reset(open_stored(f.name, "r+b", &res));
    if (f.fd) {
        // A device or a pipe in its place would be read for ever (a link to /dev/full).
        struct stat st {};
        if (host_io().fstat(f.fd.get(), &st) == 0 && !S_ISREG(st.st_mode)) {
            say("\nFatal Error: \"%s\" is not a regular file!\n\n", f.name.c_str());
            return 1;
        }
        f.host = res.host;
        return 0;
    }
    if (errno != ENOENT) {
        // It exists but cannot be opened: creating it would wipe it.
        say("\nError: Unable to open \"%s\": %s\n\n", f.name.c_str(), std::strerror(errno));
        return 1;
    }
    say_unmapped(res);
    say("\aUnable to open \"%s\".\nMay I create it? ", f.name.c_str());
    int answer = 0;
    while (answer != 'Y' && answer != 'N') {
        int k = running.io->answer_key ? running.io->answer_key() : -1;
        answer = k < 0 ? 'N' : std::toupper(k & 0xFF);
    }
    say("%s\n", answer == 'Y' ? "Yes" : "No");
    if (answer == 'N') {
        say("\nError: Unable to continue without open file!\n\n");
        return 1;
    }
    f.fd.reset(open_stored(f.name, "w+b", &res));
    if (!f.fd) {
        say("\nError: Unable to create %s!\n\n", f.name.c_str());
        return 1;
    }
    f.host = res.host;
    made.push_back(&f);
    return 0;
}

// Removes what this run created, unless something was written to it since
// (a data file is created empty, kvconf.cfg with one colour record).
void remove_what_this_run_made(const editor_session& s, made_files& made) {
    for (const editor_file* f : made) {
        struct stat st;
        const off_t made_size = f == &s.color_file ? color_cfg::record_size : 0;
        if (f->fd && host_io().fstat(f->fd.get(), &st) == 0 && st.st_size == made_size)
            host_io().unlink(f->host.c_str());
    }
    made.clear();
}

bool user_sink(void* index, const std::uint8_t* raw) {
    // The entry is filled where it lives, from the bytes where they were read.
    user_index_entry* e = static_cast<record_list<user_index_entry>*>(index)->append(user_index_entry{});
    if (!e) return false;
    user_index_entry_from(*e, raw);
    return true;
}

// Steps 11-15: the loads. Returns 0, or the exit status.
int load_everything(editor_session& s) {
    s.config.clear();
    ssize_t n = host_io().pread_full(s.config_file.fd.get(), s.config.data(), bbs_config::record_size, 0);
    if (n < 0) {
        say("\nError: Unable to read \"%s\": %s\n", s.config_file.name.c_str(), std::strerror(errno));
        return 1;
    }
    if (n == 0) config_set_defaults(s.config);

    // The files' sizes give the lists their room at once.
    auto records_in = [](const editor_file& f, std::size_t size) -> std::size_t {
        struct stat st;
        if (host_io().fstat(f.fd.get(), &st) != 0 || st.st_size <= 0) return 0;
        return (static_cast<std::size_t>(st.st_size) + size - 1) / size;
    };
    s.event_list.reserve(records_in(s.events_file, event_rec::record_size));
    s.user_index.reserve(records_in(s.userlist_file, user_rec::record_size));
    s.msg_area_list.reserve(records_in(s.msgarea_file, msg_area::record_size));
    s.file_area_list.reserve(records_in(s.filearea_file, file_area::record_size));

    struct load_step {
        editor_file* file;
        int (*load)(editor_session& in, int fd);
    };
    // The user list last: the checks of the rest go on beside its load.
    const load_step steps[] = {
        {&s.events_file, [](editor_session& in, int fd) { return load_record_file(fd, in.event_list); }},
        {&s.msgarea_file, [](editor_session& in, int fd) { return load_record_file(fd, in.msg_area_list); }},
        {&s.filearea_file, [](editor_session& in, int fd) { return load_record_file(fd, in.file_area_list); }},
        {&s.userlist_file,
         [](editor_session& in, int fd) { return load_records(fd, user_rec::record_size, user_sink, &in.user_index); }},
    };
    for (const load_step& step : steps) {
        if (step.file == &s.userlist_file) {
            if (s.msg_area_list.count()) sort_by_area_number(s.msg_area_list);
            if (s.file_area_list.count()) sort_by_area_number(s.file_area_list);
            board_checks_begin(s, board_findings::loaded_part);
            board_checks_begin(s, board_findings::files_part);
        }
        int r = step.load(s, step.file->fd.get());
        if (r == LOAD_NO_MEMORY) {
            say("Error: Out of memory to allocate structures!\n");
            return 1;
        }
        if (r != LOAD_OK) {
            // Going on would let a later save drop the records that were not read.
            say("\nError: Unable to read \"%s\": %s\n", step.file->name.c_str(), std::strerror(errno));
            return 1;
        }
    }
    // What was read, so that the exit save can tell whether another program wrote a file since.
    for (editor_file* f : {&s.config_file, &s.events_file, &s.msgarea_file, &s.filearea_file})
        f->stamp = file_stamp_of(f->fd.get());
    s.config_file.base.assign(reinterpret_cast<const char*>(s.config.data()), bbs_config::record_size);
    return 0;
}

// Step 17-18: the save question, asked again after a failed save. false when
// the changes were not saved and the sysop did not leave them: a file another
// program changed is kept, or the save failed and the sysop gave up trying.
// The changes are still there, and the editor goes back to its main menu.
bool offer_save(editor_session& s) {
    if (!s.session_changed || !exit_save_needed(s)) return true;
    switch (save_review("Save Configuration Changes?",
                        "Do you want to save the changes made during this session? (Y/N) ", exit_save_review(s))) {
    case review_answer::drop: return true;
    case review_answer::back: return false;  // back to editing, every change kept
    case review_answer::save: break;
    }
    for (;;) {
        std::string error;
        if (exit_save(s, error)) return true;
        error_box(ERROR_BOX_ERROR, 0, error.c_str(), make_pos(23, 50), color_box1_normal);
        // A No now leaves the changes unsaved.
        if (!yesno_box("Save Configuration Changes?", "The save failed. Try to save the changes again? (Y/N) ",
                       color_box2_hilite, color_box2_normal, 0, make_pos(23, 50), color_box1_normal))
            return false;
    }
}

void shutdown_at_exit() { editor_shutdown(); }

}  // namespace

void editor_shutdown() {
    if (!running.armed) return;
    running.armed = false;
    if (running.session) running.session->close_files();
    help_close();
    if (console_installed()) {
        scr_clear(0x07);
        scr_fill_region(make_pos(0, 0), make_pos(3, 79), 0x40);
        scr_printf(make_pos(0, 0), 80, 0x4E, "KVCONF2 (v %u.%02u of %s): Korvane/2 BBS Configuration Editor.",
                   version_major, version_minor, kvconf_build_date);
        scr_put_text(make_pos(1, 0), 80, 0x4B, kvconf_copyright_line);
        scr_put_text(make_pos(2, 0), 80, 0x4A, kvconf_rights_line);
        cursor_shape(1);
        int row = 4;
        if (!running.journal_notice.empty()) scr_put_text(make_pos(row++, 0), 80, 0x07, running.journal_notice.c_str());
        running.journal_notice.clear();
        cursor_set(make_pos(row, 0));
        con().flush();
    }
    if (running.screen_up && running.io && running.io->screen_end) running.io->screen_end();
    running.screen_up = false;
}

namespace {

// Steps 1-7, before any data file is opened: 0, or the status to end with.
int prepare_run(editor_session& s, int argc, char** argv, const startup_io& io, made_files& made) {
    // 1. Banner.
    say("KVCONF2 (v %u.%02u of %s): Korvane/2 BBS Configuration Editor.\n", version_major, version_minor,
        kvconf_build_date);
    say("%s\n%s\n\n", kvconf_copyright_line, kvconf_rights_line);

    // 2. The display: without a terminal nothing else is done.
    std::string reason;
    if (io.terminal_check && !io.terminal_check(reason)) {
        say("Fatal Error: %s\n", reason.c_str());
        return 1;
    }

    // 3. The command line: /M, -m, /mono ... select the monochrome colours.
    if (argc > 1 && argv[1] && (argv[1][0] == '/' || argv[1][0] == '-') && (argv[1][1] == 'M' || argv[1][1] == 'm'))
        color_cfg_to_globals(color_cfg_monochrome());

    // 4. The data directory.
    std::string path_error;
    if (bbs_path_init(s.bbs_path, sizeof s.bbs_path, path_error) != 0) {
        say("%s", path_error.c_str());
        return 1;
    }
    {
        stderr_lock_wait wait;
        if (!settle_data_dir(s.bbs_path, wait, path_error)) {
            say("Fatal Error: %s\n", path_error.c_str());
            return 1;
        }
    }

    // Every write of the run is journalled; a journal that cannot be kept is said once, in a box.
    if (io.process_wide) {
        journal_configure_bbs("kvconf2", s.bbs_path);
        journal_set_notice([](const std::string& m) { running.journal_notice = m; });
    }

    // 5. Ctrl-C and Ctrl-Break are ignored for the whole run.
    if (io.process_wide) ignore_interrupt_signals();

    // 6. The colour file.
    say("Opening configuration file....\n");
    editor_file& color_file = s.color_file;
    color_file.name = std::string(s.bbs_path) + "kvconf.cfg";
    int color_fd = -1;
    color_file_status cs =
        color_file_open(color_file.name.c_str(), color_cfg_from_globals(0), color_fd, s.color_config, &color_file.host);
    const int color_err = errno;
    if (cs == color_file_status::failed && (color_err == EACCES || color_err == EROFS || color_err == EPERM) &&
        resolve_existing(color_file.name).status == resolve_status::not_found) {
        // A data directory this account may not write into: the colours are the defaults, for this run.
        say("Notice: \"%s\" cannot be created (%s): the default colours are used and cannot be kept.\n",
            color_file.name.c_str(), std::strerror(color_err));
        cs = color_file_status::created;
    } else if (cs == color_file_status::failed) {
        int err = color_err;
        say_unmapped(resolve_for_create(color_file.name));
        say("Fatal Error: Unable to open/create configuration file.\nFile name: \"%s\"\nReason: %s\n",
            color_file.name.c_str(), std::strerror(err));
        return 1;
    }
    color_file.fd.reset(color_fd);
    if (cs == color_file_status::opened) color_cfg_to_globals(s.color_config);
    if (cs == color_file_status::created) made.push_back(&color_file);

    // 7. The help file: the data directory, else where the program's files are.
    say("Opening help file....\n");
    if (help_open_first(help_file_places(s.bbs_path, program_file(argc > 0 ? argv[0] : nullptr))).empty())
        say("Notice:  No help file available\n");
    return 0;
}

// Steps 8-15, with the exit routine armed: 0, or the status to end with (the
// exit routine has then run).
int open_and_load(editor_session& s, const startup_io& io, made_files& made) {
    // 8. The five data files; 9. from here on every way out runs the exit routine.
    running.armed = true;
    if (io.process_wide) {
        static bool registered = false;
        if (!registered) std::atexit(shutdown_at_exit);
        registered = true;
    }
    struct {
        editor_file* file;
        const char* name;
    } const files[] = {{&s.config_file, "config.bbs"},
                       {&s.events_file, "events.bbs"},
                       {&s.userlist_file, "userlist.bbs"},
                       {&s.msgarea_file, "msgarea.bbs"},
                       {&s.filearea_file, "filearea.bbs"}};
    for (const auto& f : files) {
        if (int status = open_data_file(s, *f.file, f.name, made)) {
            remove_what_this_run_made(s, made);
            editor_shutdown();
            return status;
        }
    }
    made.clear();
    // The user list's checks read it beside the loads.
    board_checks_begin(s, board_findings::users_part);

    // 10-15. The loads.
    say("Reading configuration information....");
    if (int status = load_everything(s)) {
        editor_shutdown();
        return status;
    }
    say("\n");
    return 0;
}

}  // namespace

int editor_run(int argc, char** argv, const startup_io& io) {
    editor_session s;
    return editor_run(s, argc, argv, io);
}

int editor_run(editor_session& s, int argc, char** argv, const startup_io& io) {
    running.session = &s;
    running.io = &io;
    running.armed = false;
    running.screen_up = false;
    // However the run ends, the exit routine never reaches a session that is gone.
    struct forget_session {
        ~forget_session() { running.session = nullptr; }
    } const forget;
    made_files made;
    if (int status = prepare_run(s, argc, argv, io, made)) return status;
    if (int status = open_and_load(s, io, made)) return status;

    // 16. The full screen.
    std::string reason;
    if (io.screen_begin && !io.screen_begin(reason)) {
        say("Fatal Error: %s\n", reason.c_str());
        editor_shutdown();
        return 1;
    }
    running.screen_up = true;
    // The shadows of a monochrome adapter are drawn differently.
    if (console_installed()) adapter_detect();
    // The board checks run once the main menu is on the screen; their count joins it.
    key_wait_first([] {
        if (!running.session) return;
        check_the_board(*running.session);
        draw_problem_count(*running.session);
    });
    // Leaving without saving is the sysop's own choice: a save that failed goes
    // back to the main menu with every change kept.
    do main_menu(s);
    while (!offer_save(s));
    editor_shutdown();
    return 0;
}
