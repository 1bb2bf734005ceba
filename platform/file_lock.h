// Advisory write locks that the BBS and its doors can honour: POSIX `fcntl`
// locks on byte ranges (a record's offset and size) or on the whole file.
// Open-file-description locks (F_OFD_SETLK) are used where the host has them,
// classic process locks (F_SETLK) otherwise; with the classic kind, closing
// any descriptor of the file in this process drops the lock.
//
// A lock held by another program is waited for briefly, polling, with a
// message through a `lock_wait`; never for ever and never silently.
#pragma once

#include <sys/types.h>

#include <string>

// How a program waits for a lock another program holds.
class lock_wait {
public:
    virtual ~lock_wait() = default;
    // The lock is held elsewhere: show "Waiting for NAME held by another program".
    virtual void begin(const std::string& name) = 0;
    // Called between attempts; false gives up (the user pressed Esc).
    virtual bool keep_waiting() { return true; }
    // The wait is over, either way.
    virtual void end() {}
};

// The command-line programs' wait: the message on standard error.
class stderr_lock_wait : public lock_wait {
public:
    void begin(const std::string& name) override;
};

// The same, ended by Ctrl-C or the Break key (interrupts_caught, with
// ignore_interrupt_signals in force): nothing is written yet while a lock is
// waited for, so there is nothing to protect from them.
class interruptible_lock_wait : public stderr_lock_wait {
public:
    void begin(const std::string& name) override;
    bool keep_waiting() override;
    bool interrupted() const { return interrupted_; }

private:
    unsigned seen_ = 0;
    bool interrupted_ = false;
};

// The text shown while waiting.
std::string lock_wait_message(const std::string& name);

// How long a lock is waited for: KORVANE_LOCK_WAIT seconds (0 to 600) when
// set, else 5 seconds. Tests may set it in milliseconds.
unsigned lock_wait_limit_ms();
void set_lock_wait_limit_ms(unsigned ms);  // 0 puts the default back

// A write lock on [offset, offset + length) of an open descriptor (length 0:
// from offset to the end of the file, however long it grows). Released when
// the guard goes; move-only.
class file_lock {
public:
    file_lock() = default;
    ~file_lock() { release(); }
    file_lock(file_lock&& o) noexcept;
    file_lock& operator=(file_lock&& o) noexcept;
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;

    bool held() const { return fd_ >= 0; }
    explicit operator bool() const { return held(); }
    // errno of the failure: EWOULDBLOCK when another program kept the lock
    // past the wait (or the user gave up), else the system's reason.
    int error() const { return error_; }
    bool gave_up() const { return gave_up_; }

    void release();
    // The descriptor was closed (and the lock with it): nothing to release.
    void forget() { fd_ = -1; }

    friend file_lock lock_range_of_kind(int fd, short type, off_t offset, off_t length, const std::string& name,
                                        lock_wait& wait);

private:
    int fd_ = -1;
    bool ofd_ = false;
    off_t offset_ = 0, length_ = 0;
    int error_ = 0;
    bool gave_up_ = false;
};

file_lock lock_range(int fd, off_t offset, off_t length, const std::string& name, lock_wait& wait);
// The same with the lock type given: F_WRLCK, or F_RDLCK (keeps writers out, lets readers in).
file_lock lock_range_of_kind(int fd, short type, off_t offset, off_t length, const std::string& name, lock_wait& wait);
inline file_lock lock_whole_file(int fd, const std::string& name, lock_wait& wait) {
    return lock_range(fd, 0, 0, name, wait);
}
// One record of `size` bytes at index `index`.
inline file_lock lock_record(int fd, std::size_t index, std::size_t size, const std::string& name, lock_wait& wait) {
    return lock_range(fd, static_cast<off_t>(index * size), static_cast<off_t>(size), name, wait);
}

// Is any part of the range write-locked by another program right now? (For
// tests and diagnostics: a lock the caller itself holds does not count.)
bool range_locked_elsewhere(int fd, off_t offset, off_t length);
