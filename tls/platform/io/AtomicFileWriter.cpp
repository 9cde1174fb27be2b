/*
 * Buffers the producer's output in memory, then writes it to a hidden sibling of the target under
 * a random name. Resolving the path first puts that sibling next to the real file, so the rename
 * stays within one directory. Sync, mode and close all come before the rename, and an error in any
 * of them removes the temporary file. The byte-span overload wraps its data in a producer and
 * takes the same path.
 */
#include "tls/platform/io/AtomicFileWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "tls/platform/core/Codec.hpp"
#include "tls/platform/core/Exceptions.hpp"

namespace tls::platform::io {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
  throw IOException(what + " " + path.string() + ": " + std::strerror(error));
}

// A write may take only part of the data: if 4 of 10 bytes go out, done is 4 and the next call
// sends the other 6.
void writeAllFd(int fd, const std::string& bytes, const fs::path& tmp) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", tmp, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void AtomicFileWriter::write(const fs::path& requested, const std::function<void(std::ostream&)>& produce) {
  std::error_code ec;
  fs::path target = requested;
  if (fs::exists(requested, ec)) target = fs::canonical(requested, ec);  // links are followed
  if (ec) throw IOException("cannot resolve " + requested.string() + ": " + ec.message());
  fs::path dir = target.parent_path();
  if (!dir.empty()) {
    fs::create_directories(dir, ec);
    if (ec) throw IOException("cannot create directories " + dir.string() + ": " + ec.message());
  }
  struct stat old {};
  bool replacing = ::stat(target.c_str(), &old) == 0;
  if (replacing && S_ISDIR(old.st_mode)) throw IOException(target.string() + " is a directory");

  // Produce first, so that a failing producer never touches the file system beyond the directories.
  std::ostringstream buffer;
  produce(buffer);
  if (!buffer) throw IOException("cannot buffer the contents of " + target.string());
  std::string bytes = buffer.str();

  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = (dir.empty() ? fs::path(".") : dir) / ("." + target.filename().string() + "." + core::randomUuid().substr(0, 8) + ".tmp");
    // O_EXCL makes a taken name fail with EEXIST instead of opening that file; only this error
    // leads to another random name.
    fd = ::open(tmp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) fail("cannot create", tmp, errno);
  }
  if (fd < 0) fail("cannot create", tmp, EEXIST);
  try {
    writeAllFd(fd, bytes, tmp);
    if (::fsync(fd) != 0) fail("cannot sync", tmp, errno);
    // open created the file with 0666 less the umask, so the old permission bits must be set
    // explicitly.
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) fail("cannot set the mode of", tmp, errno);
    if (::close(fd) != 0) {
      // Marked as gone before the throw, or the handler below would close the descriptor a second
      // time.
      fd = -1;
      fail("cannot close", tmp, errno);
    }
    fd = -1;
    if (::rename(tmp.c_str(), target.c_str()) != 0) fail("cannot replace", target, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  // Syncing the directory makes the rename itself durable; the new file is already in place, so
  // errors here are ignored.
  int dfd = ::open((dir.empty() ? fs::path(".") : dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void AtomicFileWriter::write(const fs::path& target, std::span<const std::uint8_t> bytes) {
  write(target, [&](std::ostream& out) { out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())); });
}

}  // namespace tls::platform::io
