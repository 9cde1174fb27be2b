#pragma once

#include <sys/types.h>
#include <string>

#include "updater/common/UniqueFd.hpp"

namespace updater {

// Takes an exclusive, non-blocking advisory lock (flock semantics) on an open descriptor.
// Returns 0, or the errno value (EWOULDBLOCK when another open file description holds a lock).
int TryLockExclusive(int fd);

// An open file held under an exclusive flock lock for as long as the object lives. Locks belong
// to the open file description: a second TryOpen of the same file, even in the same process,
// does not get the lock.
class FileLock {
 public:
  FileLock() = default;

  // open(path, flags | O_CLOEXEC, mode), then flock(LOCK_EX | LOCK_NB). Never blocks. On failure
  // the result is empty and Error() tells the errno value of the step that failed.
  static FileLock TryOpen(const std::string& path, int flags, mode_t mode = 0644);

  explicit operator bool() const { return static_cast<bool>(fd_); }
  int Fd() const { return fd_.Get(); }
  int Error() const { return error_; }
  // Closing the descriptor drops the lock.
  void Release() { fd_.Reset(); }
  UniqueFd TakeFd() { return std::move(fd_); }

 private:
  UniqueFd fd_;
  int error_ = 0;
};

}  // namespace updater
