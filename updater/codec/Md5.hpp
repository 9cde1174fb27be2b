#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace updater {

// Incremental MD5; HexDigest gives 32 lower-case hexadecimal digits.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(Md5&&) noexcept;
  Md5& operator=(Md5&&) noexcept;

  void Update(const void* data, size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  // Ends the digest; the object must not be updated afterwards.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string Md5Hex(std::string_view data);

// Digest of a file's contents, read in blocks of 10240 bytes. The file is opened read-only and
// NOT locked, so that a program holding a lock on its own executable does not block the digest.
// Throws std::system_error when the file cannot be opened or read, or is no regular file (a
// fifo or a device would block or never end).
std::string Md5OfFile(const std::string& path);
// Digest of what remains of an open descriptor, from its current offset to its end.
std::string Md5OfFd(int fd);

}  // namespace updater
