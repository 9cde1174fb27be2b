// Holds an advisory flock(LOCK_EX) lock on a file from another process (a forked child
// that does nothing but hold the lock). The constructor returns once the lock is held
// (throws when it cannot be had within the time-out); release() or the destructor ends
// the child, which frees the lock. The child also dies with the test process.
//
//   fixtures::LockHolder lock(dir / "app.lx");     // the file is created when missing
//   ... flock(fd, LOCK_EX | LOCK_NB) in the test now fails with EWOULDBLOCK ...
//   lock.release();
#pragma once

#include <chrono>
#include <filesystem>
#include <sys/types.h>

namespace fixtures {

class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& file,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    void release();                 // idempotent; returns once the child is gone
    bool held() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int control_ = -1;              // write end; closing it tells the child to exit
};

}  // namespace fixtures
