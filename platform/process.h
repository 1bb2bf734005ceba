// Starting another program and waiting for it (the editor's shell escape).
#pragma once

// Runs `program` (looked up on PATH when it holds no '/') with only its own
// name as argument, in the foreground, and waits for it to end. Returns its
// exit status (128 + signal number when a signal ended it), or -1 when it
// could not be started at all (errno set).
int run_and_wait(const char* program);

// For the whole run: Ctrl-C and the Break key (SIGINT, SIGQUIT) do nothing, and
// a write past the file size limit fails with EFBIG, to be reported and undone,
// instead of the signal ending the program half-way through a file (SIGXFSZ).
// Handlers, not "ignore", so that a program started later gets the defaults.
void ignore_interrupt_signals();
// How many of those Ctrl-C and Break signals came since then: a wait that
// writes nothing yet (a lock wait) may still end on one.
unsigned interrupts_caught();

// The command processor for a shell escape: COMSPEC, else SHELL, else "CMD.EXE".
const char* command_processor();

// Writes text straight to the controlling terminal, if there is one (a line the
// user should see while a child program owns the terminal).
void tty_write(const char* text);
