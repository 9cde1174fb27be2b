/*
 * Computes MD5 digests through OpenSSL's EVP interface. The helpers for strings, descriptors and
 * paths all feed one Md5 object and finish it with HexDigest; Md5OfFile checks and opens the path,
 * then leaves the reading to Md5OfFd.
 */
#include "updater/codec/Md5.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <openssl/evp.h>

#include "updater/common/UniqueFd.hpp"

namespace updater {

struct Md5::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Md5::Md5() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  // If this throws, the already built state_ member still frees the context.
  if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 not available");
}

Md5::~Md5() = default;
// A moved-from object has no state left; it may only be destroyed or assigned to.
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;

void Md5::Update(const void* data, size_t size) {
  if (size) EVP_DigestUpdate(state_->ctx, data, size);
}

std::string Md5::HexDigest() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(state_->ctx, md, &len);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) {
    // High half first: the byte 0xa7 gives "a7", and MD5's 16 bytes give 32 digits.
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 15]);
  }
  return out;
}

std::string Md5Hex(std::string_view data) {
  Md5 m;
  m.Update(data);
  return m.HexDigest();
}

std::string Md5OfFd(int fd) {
  Md5 m;
  char buf[10240];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so it is simply repeated.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "read");
    }
    if (n == 0) break;
    m.Update(buf, static_cast<size_t>(n));
  }
  return m.HexDigest();
}

std::string Md5OfFile(const std::string& path) {
  // Only regular files are read: opening a fifo would wait for a writer, a device might never end.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), path);
  // Tested before open, because the open itself could already block on a fifo.
  if (!S_ISREG(st.st_mode))
    throw std::system_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::generic_category(), path);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw std::system_error(errno, std::generic_category(), path);
  try {
    return Md5OfFd(fd.Get());
  } catch (const std::system_error& e) {
    // Md5OfFd knows only the descriptor, so the error is thrown again with the same code and the
    // path.
    throw std::system_error(e.code(), path);
  }
}

}  // namespace updater
