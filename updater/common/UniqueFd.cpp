/*
 * Hands a descriptor from owner to owner and closes the one being replaced.
 */
#include "updater/common/UniqueFd.hpp"

#include <unistd.h>
#include <cerrno>

namespace updater {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::Close() {
  if (fd_ < 0) return 0;
  // fd_ is emptied before the result is known, so a failed close is not repeated by the
  // destructor.
  int rc = ::close(std::exchange(fd_, -1));
  return rc == 0 ? 0 : errno;
}

}  // namespace updater
