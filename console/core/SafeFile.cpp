#include "console/core/SafeFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>

namespace qh {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(path);
    }
    bytes.remove_prefix(size_t(n));
  }
}

// Resolves every link of path's longest existing prefix; the rest is appended.
std::string canonicalLoose(const std::string& path) {
  std::string head = path, tail;
  while (true) {
    char buf[PATH_MAX];
    if (::realpath(head.c_str(), buf)) {
      std::string r = buf;
      if (!tail.empty()) r += (r == "/" ? "" : "/") + tail;
      return r;
    }
    size_t slash = head.find_last_of('/');
    if (slash == std::string::npos || head == "/") return path;
    std::string part = head.substr(slash + 1);
    tail = tail.empty() ? part : part + "/" + tail;
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

}  // namespace

void makeDirs(const std::string& path) {
  if (path.empty() || path == "/" || path == ".") return;
  if (isDirectory(path)) return;
  makeDirs(parentOf(path));
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) fail(path);
  if (!isDirectory(path)) {
    errno = ENOTDIR;
    fail(path);
  }
}

void writeAtomic(const std::string& path, std::string_view bytes, mode_t mode, bool forceMode) {
  std::string dir = parentOf(path);
  makeDirs(dir);
  mode_t finalMode = mode;
  struct stat st {};
  if (!forceMode && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) finalMode = st.st_mode & 07777;
  std::random_device rd;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
    tmp = path + ".tmp" + std::to_string(rd() % 1000000);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) fail(tmp);
  }
  if (fd < 0) fail(tmp);
  try {
    writeAll(fd, bytes, path);
    if (::fchmod(fd, finalMode) != 0) fail(path);
    if (::fsync(fd) != 0) fail(path);
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    fail(path);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    fail(path);
  }
}

void writeInPlace(const std::string& path, std::string_view bytes, mode_t createMode) {
  makeDirs(parentOf(path));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, createMode);
  if (fd < 0) fail(path);
  try {
    writeAll(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) fail(path);
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[8192];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      errno = e;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  ::close(fd);
  errno = 0;
  return out;
}

void removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(path);
}

bool isWithin(const std::string& base, const std::string& path) {
  std::string b = canonicalLoose(base);
  // The target itself may be a link: judge its folder, the file is opened
  // with O_NOFOLLOW anyway.
  std::string p = canonicalLoose(parentOf(path));
  // A ".." left in the part that does not exist yet cannot be judged: refuse.
  if (p.find("/../") != std::string::npos || p.ends_with("/..") || p.find("/./") != std::string::npos ||
      p.ends_with("/."))
    return false;
  if (p == b) return true;
  if (b == "/") return true;
  return p.size() > b.size() && p.compare(0, b.size(), b) == 0 && p[b.size()] == '/';
}

}  // namespace qh
