/*
 * Opens a file and locks it in one step, handing back either the owner of the locked descriptor or
 * an errno value.
 */
#include "updater/common/FileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <cerrno>

namespace updater {

int TryLockExclusive(int fd) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

FileLock FileLock::TryOpen(const std::string& path, int flags, mode_t mode) {
  FileLock result;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    result.error_ = errno;
    return result;
  }
  // Owned before the lock is tried, so the early return below closes the descriptor.
  UniqueFd owned(fd);
  if (int err = TryLockExclusive(fd)) {
    result.error_ = err;
    return result;
  }
  result.fd_ = std::move(owned);
  return result;
}

}  // namespace updater
