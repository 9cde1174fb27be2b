#pragma once
// OpenSSL helpers shared by the platform sources. Only platform sources include this header.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>
#include <vector>

#include "tls/platform/x509/X509Certificate.hpp"

namespace tls::platform::detail {

template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const noexcept { F(p); }
};

using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Pkcs7Ptr = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using SslPtr = std::unique_ptr<SSL, Deleter<SSL, SSL_free>>;
using SslCtxPtr = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX, SSL_CTX_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using X509NamePtr = std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>>;
using Asn1TypePtr = std::unique_ptr<ASN1_TYPE, Deleter<ASN1_TYPE, ASN1_TYPE_free>>;
using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, Deleter<GENERAL_NAMES, GENERAL_NAMES_free>>;
using AuthorityInfoAccessPtr =
    std::unique_ptr<AUTHORITY_INFO_ACCESS, Deleter<AUTHORITY_INFO_ACCESS, AUTHORITY_INFO_ACCESS_free>>;

// The stack frees and OPENSSL_free are macros: their deleters are written out.
struct X509StackDeleter {
  void operator()(STACK_OF(X509) * s) const noexcept { sk_X509_free(s); }
};
struct CipherStackDeleter {
  void operator()(STACK_OF(SSL_CIPHER) * s) const noexcept { sk_SSL_CIPHER_free(s); }
};
struct OpenSslFree {
  void operator()(void* p) const noexcept { OPENSSL_free(p); }
};
// The stack only: the certificates in it stay owned elsewhere.
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackDeleter>;
using CipherStackPtr = std::unique_ptr<STACK_OF(SSL_CIPHER), CipherStackDeleter>;
// Memory that OpenSSL allocated for us (texts, encodings).
template <class T>
using OpenSslMemPtr = std::unique_ptr<T, OpenSslFree>;

using SafeBagPtr = std::unique_ptr<PKCS12_SAFEBAG, Deleter<PKCS12_SAFEBAG, PKCS12_SAFEBAG_free>>;
using Asn1ObjectPtr = std::unique_ptr<ASN1_OBJECT, Deleter<ASN1_OBJECT, ASN1_OBJECT_free>>;
using LibCtxPtr = std::unique_ptr<OSSL_LIB_CTX, Deleter<OSSL_LIB_CTX, OSSL_LIB_CTX_free>>;

// Stacks that own their elements, and providers (whose unload returns a status).
struct SafeBagStackDeleter {
  void operator()(STACK_OF(PKCS12_SAFEBAG) * s) const noexcept { sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free); }
};
struct Pkcs7StackDeleter {
  void operator()(STACK_OF(PKCS7) * s) const noexcept { sk_PKCS7_pop_free(s, PKCS7_free); }
};
struct ProviderUnloader {
  void operator()(OSSL_PROVIDER* p) const noexcept { OSSL_PROVIDER_unload(p); }
};
using SafeBagStackPtr = std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), SafeBagStackDeleter>;
using Pkcs7StackPtr = std::unique_ptr<STACK_OF(PKCS7), Pkcs7StackDeleter>;
using ProviderPtr = std::unique_ptr<OSSL_PROVIDER, ProviderUnloader>;

// Text of the first queued error (or the fallback), then clears the queue.
inline std::string takeError(const std::string& fallback = "unknown error") {
  unsigned long e = ERR_peek_error();
  std::string text = fallback;
  if (e != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    text = buf;
  }
  ERR_clear_error();
  return text;
}

inline std::string bioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<std::size_t>(n)) : std::string();
}

inline std::vector<unsigned char> derOf(X509* x) {
  int n = i2d_X509(x, nullptr);
  if (n <= 0) return {};
  std::vector<unsigned char> der(static_cast<std::size_t>(n));
  unsigned char* p = der.data();
  i2d_X509(x, &p);
  return der;
}

// The platform's name for a key type ("RSA", "EC", ...), or nullptr for one it has no name for.
inline const char* keyAlgorithmOf(int keyTypeNid) {
  switch (keyTypeNid) {
    case EVP_PKEY_RSA: return "RSA";
    case EVP_PKEY_RSA_PSS: return "RSASSA-PSS";
    case EVP_PKEY_EC: return "EC";
    case EVP_PKEY_ED25519:
    case EVP_PKEY_ED448: return "EdDSA";
    case EVP_PKEY_DSA: return "DSA";
    default: return nullptr;
  }
}

// The certificates of a stack in its order; none for a null stack.
inline std::vector<x509::X509Certificate> certificatesOf(const STACK_OF(X509)* certs) {
  std::vector<x509::X509Certificate> out;
  for (int i = 0; certs && i < sk_X509_num(certs); ++i) out.push_back(x509::X509Certificate::fromNative(sk_X509_value(certs, i)));
  return out;
}

}  // namespace tls::platform::detail
