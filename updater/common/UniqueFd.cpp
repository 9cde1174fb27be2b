/*
 * Keeps a descriptor with one owner: a move empties its source, and close() forgets the number
 * first, so a failed close is not repeated.
 */
#include "common/UniqueFd.h"

#include <cerrno>
#include <unistd.h>

namespace updater {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

}  // namespace updater
