// Starting another program and waiting for it (the editor's shell escape).
#pragma once

// Runs `program` (looked up on PATH when it holds no '/') with only its own
// name as argument, in the foreground, and waits for it to end. Returns its
// exit status (128 + signal number when a signal ended it), or -1 when it
// could not be started at all (errno set).
int run_and_wait(const char* program);

// The command processor for a shell escape: COMSPEC, else SHELL, else "CMD.EXE".
const char* command_processor();

// Writes text straight to the controlling terminal, if there is one (a line the
// user should see while a child program owns the terminal).
void tty_write(const char* text);
