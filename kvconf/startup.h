// The editor's start-up and shutdown: the console phase (banner, the data
// directory, opening or creating every file, loading it), the main menu, the
// save question, and the exit routine that runs on every way out.
#pragma once

#include <string>

// What the console phase talks to. The program uses standard error and the
// terminal; tests install their own.
struct startup_io {
    // Console-phase output (standard error, unbuffered).
    void (*write)(const char* text) = nullptr;
    // One key read without echo for a "May I create it?" question; -1 when no key can be read.
    int (*answer_key)() = nullptr;
    // Is there a terminal to run on? false with the reason; asked before any file is touched.
    bool (*terminal_check)(std::string& reason) = nullptr;
    // Installs the full-screen console (con()); false with the reason.
    bool (*screen_begin)(std::string& reason) = nullptr;
    // Gives the terminal back after the exit routine drew its last screen.
    void (*screen_end)() = nullptr;
    // The process-wide parts: ignoring Ctrl-C/Ctrl-Break and registering the
    // exit routine with the run time's exit list.
    bool process_wide = false;
};

struct editor_session;

// Runs the editor from start to end over a session of its own and returns the
// exit status: 0 after a normal end, 1 after a fatal start-up error (or a save
// that failed and was given up).
int editor_run(int argc, char** argv, const startup_io& io);
// The same over `session`, fresh from its construction, which the caller may
// look at while the run goes on and after it.
int editor_run(editor_session& session, int argc, char** argv, const startup_io& io);

// The exit routine: closes the running session's files and leaves the banner
// on a cleared screen. Runs once per start-up, whichever way the program ends.
void editor_shutdown();

// The banner's texts.
extern const char* const kvconf_build_date;
extern const char* const kvconf_copyright_line;
extern const char* const kvconf_rights_line;
