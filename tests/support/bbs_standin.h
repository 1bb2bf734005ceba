// Running the BBS stand-in (tests/standin) from a test: to completion, or in
// the background holding a lock until it lets go.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// Runs the stand-in with these arguments to its end; its exit status.
int bbs_standin(const std::vector<std::string>& args);

// The stand-in holding a write lock on `file` (the whole file, or a range)
// for `ms` milliseconds (or until the holder goes); the constructor returns
// once the lock is held.
class held_lock {
public:
    held_lock(const std::string& file, unsigned ms, long offset = -1, long length = 0);
    // Holding a range, then putting a new `file` with one more record (`name`) in its place by rename.
    held_lock(const std::string& file, unsigned ms, long offset, long length, std::size_t record_size,
              const std::string& name);
    // Holding a range, then giving `file` the bytes of `source` before the lock goes: written
    // in place over it, or by renaming `source` over it.
    enum class then { in_place, rename_in };
    held_lock(const std::string& file, unsigned ms, long offset, long length, then how, const std::string& source);
    ~held_lock();  // ends the stand-in if it still runs
    held_lock(const held_lock&) = delete;
    held_lock& operator=(const held_lock&) = delete;
    bool holding() const { return holding_; }

private:
    void start(std::vector<std::string> args);
    pid_t pid_ = -1;
    bool holding_ = false;
};
