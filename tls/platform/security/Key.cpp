/*
 * Wraps OpenSSL key objects in shared handles, so copies of a key share one EVP_PKEY that is freed
 * with the last of them. The factories take a native key or PEM text and raise an exception for
 * null or unreadable input, so none of them hands out an empty handle.
 */
#include "tls/platform/security/Key.hpp"

#include <openssl/pem.h>

#include <climits>

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/detail/OpenSsl.hpp"

namespace tls::platform::security {

std::string Key::getAlgorithm() const {
  if (const char* name = detail::keyAlgorithmOf(EVP_PKEY_get_base_id(key_.get()))) return name;
  const char* name = EVP_PKEY_get0_type_name(key_.get());
  return name ? name : "UNKNOWN";
}

PublicKey PublicKey::fromNative(evp_pkey_st* key) {
  if (!key) throw IllegalArgumentException("key is null");
  // The handle's deleter gives back one reference, so one is taken here; the caller keeps its own.
  EVP_PKEY_up_ref(key);
  return PublicKey(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free));
}

std::vector<std::uint8_t> PublicKey::getEncoded() const {
  // The first call only measures; the second writes and advances p, not the vector's own pointer.
  // A key that cannot be encoded gives an empty vector.
  int n = i2d_PUBKEY(key_.get(), nullptr);
  if (n <= 0) return {};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
  unsigned char* p = out.data();
  i2d_PUBKEY(key_.get(), &p);
  return out;
}

bool PublicKey::operator==(const PublicKey& other) const { return EVP_PKEY_eq(key_.get(), other.key_.get()) == 1; }

std::shared_ptr<PrivateKey> PrivateKey::fromNative(evp_pkey_st* key) {
  if (!key) throw IllegalArgumentException("key is null");
  EVP_PKEY_up_ref(key);
  return std::shared_ptr<PrivateKey>(new PrivateKey(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free)));
}

namespace {
// Without a callback OpenSSL would ask for the pass phrase on the terminal; an encrypted key fails instead.
int noPassPhrase(char*, int, int, void*) noexcept { return -1; }
}  // namespace

std::shared_ptr<PrivateKey> PrivateKey::fromPem(const std::string& pem) {
  // Clears older entries of the thread's error queue, so the message below speaks of this read.
  ERR_clear_error();
  detail::BioPtr bio(pem.size() <= static_cast<std::size_t>(INT_MAX) ? BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()))
                                                                     : nullptr);
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassPhrase, nullptr) : nullptr;
  if (!key) throw InvalidKeyException("cannot read private key: " + detail::takeError());
  auto result = std::shared_ptr<PrivateKey>(new PrivateKey(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free)));
  return result;
}

}  // namespace tls::platform::security
