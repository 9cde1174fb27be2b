/*
 * Repeats write(2) and read(2) until the whole transfer is done, so callers see one result in
 * place of partial counts.
 */
#include "updater/common/FdIo.hpp"

#include <unistd.h>
#include <cerrno>

namespace updater {

int WriteFully(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Nothing written for a non-empty buffer would never end.
    if (n == 0) return errno = EIO;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int ReadToEnd(int fd, std::string& into) {
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    // Blocks appended before a later read fails stay in `into`, so an error can leave it partly
    // extended.
    into.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace updater
