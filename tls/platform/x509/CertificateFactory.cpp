/*
 * Reads X.509 certificates from DER, PEM or PKCS#7 bytes, writes PKCS#7 bundles and supplies the
 * built-in trusted certificates. generateCertificates picks decodeDer or decodePem by the first
 * byte that is not white space, and both refuse input with a damaged certificate. The built-in
 * list is loaded more leniently, skipping damaged blocks, and is cached under a mutex until reset.
 */
#include "tls/platform/x509/CertificateFactory.hpp"

#include <openssl/pem.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/detail/OpenSsl.hpp"
#include "tls/platform/log/Logger.hpp"

namespace tls::platform::x509 {

namespace {

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

[[noreturn]] void fail(const std::string& what) { throw CertificateParsingException("Could not parse certificate: " + what); }

// The d member is a union, so callers must first confirm that the type is signed data. The signed
// content can still be null.
std::vector<X509Certificate> certsOfPkcs7(PKCS7* p7) {
  return detail::certificatesOf(p7->d.sign ? p7->d.sign->cert : nullptr);
}

std::vector<X509Certificate> decodeDer(const std::vector<std::uint8_t>& bytes) {
  const unsigned char* p = bytes.data();
  detail::Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(bytes.size())));
  // Taken as PKCS#7 only if the parse used up all the input; otherwise the bytes are read again as
  // certificates.
  if (p7 && p == bytes.data() + bytes.size()) {
    if (!PKCS7_type_is_signed(p7.get())) fail("PKCS#7 content is not signed data");
    ERR_clear_error();
    return certsOfPkcs7(p7.get());
  }
  // Drops the errors of the failed PKCS#7 attempt so that they don't appear in a later message.
  ERR_clear_error();
  std::vector<X509Certificate> out;
  std::size_t offset = 0;
  // Reads certificates laid end to end. With lengths of 800 and 900, offset goes 0, 800, 1700 and
  // the loop ends. Leftover bytes that are no certificate fail the whole input.
  while (offset < bytes.size()) {
    const unsigned char* start = bytes.data() + offset;
    const unsigned char* q = start;
    X509* x = d2i_X509(nullptr, &q, static_cast<long>(bytes.size() - offset));
    if (!x) fail(detail::takeError());
    // This parse serves to find where the certificate ends; the object itself is built from the
    // exact bytes between start and q.
    X509_free(x);
    std::vector<std::uint8_t> der(start, q);
    out.push_back(X509Certificate::fromDer(der));
    offset += static_cast<std::size_t>(q - start);
  }
  return out;
}

std::vector<X509Certificate> decodePem(const std::vector<std::uint8_t>& bytes) {
  // A memory BIO takes an int length, and a negative one would make it read up to a NUL.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) fail("input too large");
  // The BIO reads straight from bytes without copying, so the vector must outlive it.
  detail::BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  if (!bio) throw RuntimeException("out of memory");
  std::vector<X509Certificate> out;
  bool anyBlock = false;
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    ERR_clear_error();
    if (PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) {
      unsigned long e = ERR_peek_last_error();
      ERR_clear_error();
      // The reader reports the end of input as a missing start line, so this is the normal way out
      // of the loop.
      if (ERR_GET_REASON(e) == PEM_R_NO_START_LINE) break;
      fail("malformed PEM block");
    }
    std::string label(name);
    std::vector<std::uint8_t> der(data, data + len);
    // PEM_read_bio hands these buffers to the caller; they are released before the parsing below
    // can throw.
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    // Set for any label: input holding just a key gives an empty list, while input without a PEM
    // block is an error.
    anyBlock = true;
    if (label == "CERTIFICATE" || label == "X509 CERTIFICATE") {
      out.push_back(X509Certificate::fromDer(der));
    } else if (label == "TRUSTED CERTIFICATE") {
      const unsigned char* p = der.data();
      // This form can carry trust settings after the certificate, which plain d2i_X509 would not
      // read.
      detail::X509Ptr x(d2i_X509_AUX(nullptr, &p, static_cast<long>(der.size())));
      if (!x) fail(detail::takeError());
      out.push_back(X509Certificate::fromNative(x.get()));
    } else if (label == "PKCS7") {
      const unsigned char* p = der.data();
      detail::Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
      if (!p7 || !PKCS7_type_is_signed(p7.get())) fail("malformed PKCS#7 block");
      for (auto& c : certsOfPkcs7(p7.get())) out.push_back(c);
    }
    // Blocks of other kinds (keys, parameters) hold no certificates and are passed over.
  }
  if (!anyBlock) fail("no certificate data found");
  return out;
}

}  // namespace

std::vector<X509Certificate> CertificateFactory::generateCertificates(const std::vector<std::uint8_t>& bytes) {
  auto first = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return !isSpace(b); });
  // Empty or blank input is not an error and gives an empty list.
  if (first == bytes.end()) return {};
  // 0x30 is the DER tag of a SEQUENCE, with which both a certificate and a PKCS#7 object begin.
  if (*first != 0x30) return decodePem(bytes);
  try {
    return decodeDer(std::vector<std::uint8_t>(first, bytes.end()));
  } catch (const CertificateException&) {
    // 0x30 is also the digit '0': text that starts with one may still hold PEM blocks.
    static constexpr std::string_view kBegin = "-----BEGIN ";
    // Without a PEM marker the DER error is the useful one, so it is rethrown.
    if (std::search(bytes.begin(), bytes.end(), kBegin.begin(), kBegin.end()) == bytes.end()) throw;
  }
  return decodePem(bytes);
}

std::vector<X509Certificate> CertificateFactory::generateCertificates(std::istream& in) {
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw IOException("failed reading the certificate stream");
  return generateCertificates(bytes);
}

std::vector<std::uint8_t> CertPathEncoder::pkcs7(const std::vector<X509Certificate>& certificates) {
  detail::Pkcs7Ptr p7(PKCS7_new());
  if (!p7 || PKCS7_set_type(p7.get(), NID_pkcs7_signed) != 1 || PKCS7_content_new(p7.get(), NID_pkcs7_data) != 1)
    throw CertificateEncodingException("cannot build PKCS#7: " + detail::takeError());
  // Detached leaves out the inner data; with no signers added, the result just carries
  // certificates.
  PKCS7_set_detached(p7.get(), 1);
  std::vector<const X509Certificate*> sorted;
  for (const auto& c : certificates) sorted.push_back(&c);
  // Ordering by encoding makes the output independent of the input order, so the order of the path
  // cannot be read back from it.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const X509Certificate* a, const X509Certificate* b) { return a->getEncoded() < b->getEncoded(); });
  for (const auto* c : sorted)
    if (PKCS7_add_certificate(p7.get(), c->native()) != 1)
      throw CertificateEncodingException("cannot add certificate to PKCS#7: " + detail::takeError());
  // The first call only measures. The second advances the pointer it is given, hence the separate
  // p.
  int n = i2d_PKCS7(p7.get(), nullptr);
  if (n <= 0) throw CertificateEncodingException("cannot encode PKCS#7: " + detail::takeError());
  std::vector<std::uint8_t> der(static_cast<std::size_t>(n));
  unsigned char* p = der.data();
  i2d_PKCS7(p7.get(), &p);
  return der;
}

namespace {
std::mutex trustMutex;
// No value means not loaded yet. An empty list counts as loaded, so an unreadable file is not
// tried again until reset.
std::optional<std::vector<X509Certificate>> trustCache;

std::vector<X509Certificate> loadTrust() {
  const char* env = std::getenv(X509_get_default_cert_file_env());
  // An environment variable that is set but empty counts as unset.
  std::string path = env && *env ? env : X509_get_default_cert_file();
  auto& logger = log::LoggerFactory::getLogger("tls.platform.x509.BuiltinTrust");
  std::ifstream in(path, std::ios::binary);
  // An unreadable file gives an empty list, not an exception; a PkixTrustManager built on it then
  // rejects every chain.
  if (!in) {
    logger.debug("Trusted certificates file [{}] cannot be read", path);
    return {};
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    logger.debug("Trusted certificates file [{}] is too large", path);
    return {};
  }
  detail::BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  std::vector<X509Certificate> out;
  std::size_t skipped = 0;
  while (bio) {
    ERR_clear_error();
    X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (!x) {
      // One damaged block must not hide the certificates after it; the reader has consumed it.
      if (ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE || BIO_eof(bio.get())) break;
      ++skipped;
      continue;
    }
    out.push_back(X509Certificate::fromNative(x));
    X509_free(x);
  }
  ERR_clear_error();
  if (skipped) logger.debug("Skipped {} unreadable blocks in [{}]", skipped, path);
  logger.debug("Loaded {} trusted certificates from [{}]", out.size(), path);
  return out;
}
}  // namespace

std::vector<X509Certificate> BuiltinTrust::certificates() {
  std::lock_guard lock(trustMutex);
  // Loading under the lock makes concurrent first callers wait, so the file is read once.
  if (!trustCache) trustCache = loadTrust();
  // The copy is made before the lock is released, so a later reset cannot affect it.
  return *trustCache;
}

void BuiltinTrust::reset() {
  std::lock_guard lock(trustMutex);
  // The next certificates() call reads the file again; trust managers already built keep their own
  // anchors.
  trustCache.reset();
}

}  // namespace tls::platform::x509
