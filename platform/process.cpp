/*
 * Starts a program with fork and exec, waits for it, and keeps the caller alive through keyboard
 * interrupts. The child sends a failed exec's errno back through a pipe, so a program that never
 * started is told apart from one that exited with 127. The interrupt handlers share one counter,
 * which other code can poll.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
volatile sig_atomic_t interrupts = 0;
void do_nothing(int) {}
void count_interrupt(int) { interrupts = interrupts + 1; }
}  // namespace

unsigned interrupts_caught() { return static_cast<unsigned>(interrupts); }

// SA_RESTART lets many blocked calls resume after a signal, so a wait that should end on Ctrl-C
// has to compare interrupts_caught() with an earlier value.
void ignore_interrupt_signals() {
    struct sigaction sa {};
    sa.sa_handler = do_nothing;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGXFSZ, &sa, nullptr);
    sa.sa_handler = count_interrupt;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGQUIT, &sa, nullptr);
}

int run_and_wait(const char* program) {
    if (!program || !*program) {
        errno = ENOENT;
        return -1;
    }
    // A close-on-exec pipe tells the parent whether the exec itself failed.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        close(report[0]);
        close(report[1]);
        errno = e;
        return -1;
    }
    if (pid == 0) {
        // The child gets the dispositions a program normally starts with.
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGTSTP, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        // A blocked-signal mask survives exec, unlike a handler, so it is emptied here.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        close(report[0]);
        // The shell escape is a session on the terminal: a standard stream the
        // editor was started with redirected (kvconf2 2>log) would swallow the
        // shell's prompt and every error message typed there.
        int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
        if (tty >= 0) {
            for (int fd = 0; fd <= 2; ++fd)
                if (fd != tty && !isatty(fd)) dup2(tty, fd);
            if (tty > 2) close(tty);
        }
        char* const argv[] = {const_cast<char*>(program), nullptr};
        execvp(program, argv);
        int e = errno;
        ssize_t w = write(report[1], &e, sizeof e);
        (void)w;
        // _exit leaves the stdio buffers copied from the parent unflushed; exit could print their
        // text twice.
        _exit(127);
    }
    // Must come before the read: while the parent holds a write end, the pipe never reaches end of
    // file. After a successful exec the read gives 0 bytes.
    close(report[1]);
    int child_errno = 0;
    ssize_t n;
    do n = read(report[0], &child_errno, sizeof child_errno);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    int status = 0;
    pid_t r;
    // Also reaps the child whose exec failed, so no zombie stays.
    do r = waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        errno = child_errno;
        return -1;
    }
    if (r < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 0;
}

const char* command_processor() {
    const char* p = std::getenv("COMSPEC");
    if (p && *p) return p;
    p = std::getenv("SHELL");
    if (p && *p) return p;
    return "CMD.EXE";
}

void tty_write(const char* text) {
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    std::size_t len = std::strlen(text);
    // A write may take only part of the text; the rest is sent on the next pass.
    while (len > 0) {
        ssize_t w = write(fd, text, len);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        text += w;
        len -= static_cast<std::size_t>(w);
    }
    close(fd);
}
