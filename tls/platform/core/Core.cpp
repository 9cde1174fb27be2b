/*
 * Implements the platform's small building blocks on top of OpenSSL and pthreads: a self-wiping
 * secret buffer, a read-write lock, random UUIDs, text encodings and digests. Secrets are erased
 * on move, assignment and destruction, all through wipe. Failures of the system or the crypto
 * library become exceptions, except in the unlocking and destroying calls.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <system_error>
#include <thread>

#include "tls/platform/core/Codec.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/core/ReadWriteLock.hpp"
#include "tls/platform/core/SecretChars.hpp"
#include "tls/platform/text/Text.hpp"

namespace tls::platform::core {

SecretChars::SecretChars(SecretChars&& other) noexcept : bytes_(std::move(other.bytes_)) { other.wipe(); }

SecretChars& SecretChars::operator=(SecretChars&& other) noexcept {
  // Without this guard a self-assignment would wipe the secret it is meant to keep.
  if (this != &other) {
    // The old secret is erased first, because the move below may free or replace its buffer
    // without clearing it.
    wipe();
    bytes_ = std::move(other.bytes_);
    other.wipe();
  }
  return *this;
}

SecretChars::~SecretChars() { wipe(); }

void SecretChars::wipe() noexcept {
  // The whole buffer, not just the size: a moved-from short string keeps its old characters.
  bytes_.resize(bytes_.capacity());  // within the capacity: no allocation
  // OPENSSL_cleanse is used because a plain memset on a buffer about to be dropped may be
  // optimised away.
  OPENSSL_cleanse(bytes_.data(), bytes_.size());
  bytes_.clear();
}

std::vector<std::uint8_t> SecretChars::utf16BE() const {
  std::u16string units = text::utf8ToUtf16(bytes_);
  std::vector<std::uint8_t> out;
  // Reserving the full size prevents reallocation, which would leave copies of the secret in freed
  // memory.
  out.reserve(units.size() * 2);
  // The high byte goes first: 'A' (U+0041) becomes 00 41.
  for (char16_t u : units) {
    out.push_back(static_cast<std::uint8_t>(u >> 8));
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  }
  // Clears the intermediate copy. The returned bytes are still secret, and erasing them is up to
  // the caller.
  if (!units.empty()) OPENSSL_cleanse(units.data(), units.size() * sizeof(char16_t));
  return out;
}

ReadWriteLock::ReadWriteLock() {
  if (int rc = pthread_rwlock_init(&lock_, nullptr); rc != 0)
    throw std::system_error(rc, std::generic_category(), "pthread_rwlock_init");
}

ReadWriteLock::~ReadWriteLock() { pthread_rwlock_destroy(&lock_); }

// Repeats the attempt for as long as it returns EAGAIN and hands back any other code, success or
// error, at once. The first four pauses are zero, then they double: 1, 2, 4 and so on to 512, then
// 1000 microseconds from there on. There is no limit on the number of rounds. The pause is passed
// in, so the schedule can be observed without sleeping.
int retryWhileBusy(const std::function<int()>& attempt, const std::function<void(std::chrono::microseconds)>& pause) {
  constexpr int kYields = 4;
  constexpr std::chrono::microseconds kLongest{1000};
  std::chrono::microseconds next{1};
  for (int round = 0;; ++round) {
    int rc = attempt();
    if (rc != EAGAIN) return rc;
    if (round < kYields) {
      pause(std::chrono::microseconds::zero());
    } else {
      pause(next);
      next = std::min(next * 2, kLongest);
    }
  }
}

void ReadWriteLock::lockRead() {
  // A read lock reports EAGAIN when the maximum number of read locks is reached, which passes once
  // other readers leave. A zero pause yields the processor; longer ones sleep.
  int rc = retryWhileBusy([this] { return pthread_rwlock_rdlock(&lock_); },
                          [](std::chrono::microseconds d) {
                            if (d.count() == 0)
                              std::this_thread::yield();
                            else
                              std::this_thread::sleep_for(d);
                          });
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_rwlock_rdlock");
}

void ReadWriteLock::unlockRead() noexcept { pthread_rwlock_unlock(&lock_); }

void ReadWriteLock::lockWrite() {
  if (int rc = pthread_rwlock_wrlock(&lock_); rc != 0)
    throw std::system_error(rc, std::generic_category(), "pthread_rwlock_wrlock");
}

void ReadWriteLock::unlockWrite() noexcept { pthread_rwlock_unlock(&lock_); }

std::string randomUuid() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw RuntimeException("random source failed");
  // Forces the version digit to 4 and keeps the low four random bits: 0xAB becomes 0x4B.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  // Sets the top two bits to the variant 10, so this byte lies between 0x80 and 0xBF.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[b[i] >> 4];
    out += digits[b[i] & 0x0F];
  }
  return out;
}

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  // Every started group of three bytes gives four characters, and the extra byte holds the
  // terminating zero EVP_EncodeBlock writes. Four input bytes need 4 * 2 + 1 = 9; the resize below
  // then drops the zero.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string base64Encode(std::string_view bytes) {
  return base64Encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string hexEncode(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

namespace {
std::vector<std::uint8_t> digest(const EVP_MD* md, std::span<const std::uint8_t> bytes) {
  // Starts at the largest digest size and is cut to the real length afterwards, 20 bytes for SHA-1
  // and 32 for SHA-256.
  std::vector<std::uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, md, nullptr) != 1)
    throw RuntimeException("digest failed");
  out.resize(len);
  return out;
}
}  // namespace

std::vector<std::uint8_t> sha1(std::span<const std::uint8_t> bytes) { return digest(EVP_sha1(), bytes); }
std::vector<std::uint8_t> sha256(std::span<const std::uint8_t> bytes) { return digest(EVP_sha256(), bytes); }

}  // namespace tls::platform::core
