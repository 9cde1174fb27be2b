/*
 * Decodes certificates from raw bytes, encodes a list of them as PKCS#7, and holds the
 * process-wide list of trusted certificates. Input whose first non-blank byte is 0x30 is tried as
 * one DER bundle; failing that, BlockReader walks the buffer with a moving position and takes a
 * DER certificate or a PEM block at each turn. A block's failure is remembered in the reader and
 * thrown at the end if nothing was decoded. The trusted list is loaded under a mutex and handed
 * out as copies.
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

// Reads the union member d.sign, so the caller must have checked PKCS7_type_is_signed first; for
// another content type the same storage holds a different structure.
std::vector<X509Certificate> certsOfPkcs7(PKCS7* p7) {
  return detail::certificatesOf(p7->d.sign ? p7->d.sign->cert : nullptr);
}

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";

// Reads blocks one after another: DER certificates, and PEM blocks found in the text between
// them. A block that does not decode is passed over, and bytes after the last block (a line
// feed, text) are ignored, so a downloaded file with something appended still yields what it holds.
class BlockReader {
 public:
  // Keeps a reference, so the bytes must outlive the reader.
  explicit BlockReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  // Each turn moves pos forward or ends the loop. With a DER certificate in bytes 0 to 799, a line
  // feed and a PEM block at 801, readDer moves pos to 800, the white space loop to 801 and readPem
  // past the block.
  std::vector<X509Certificate> read() {
    std::size_t pos = 0;
    while (pos < bytes_.size()) {
      while (pos < bytes_.size() && isSpace(bytes_[pos])) ++pos;
      if (pos == bytes_.size()) break;
      // 0x30 opens a DER SEQUENCE but is also the digit '0' in text, so a failed decode settles
      // nothing: pos is unchanged and the PEM search follows.
      if (bytes_[pos] == 0x30 && readDer(pos)) continue;
      // A byte of 0x30 cannot start a marker, so searching one byte later misses none.
      auto begin = find(kBegin, bytes_[pos] == 0x30 ? pos + 1 : pos);
      if (begin == std::string::npos) break;
      pos = readPem(begin);
    }
    // Input with just a PEM key block passes both tests: anyBlock_ is set and error_ is empty, so
    // the result is an empty list and no exception.
    if (out_.empty() && !error_.empty()) fail(error_);
    if (out_.empty() && !anyBlock_) fail("no certificate data found");
    return std::move(out_);
  }

  // A PKCS#7 bundle as the first block stands for the whole input.
  std::optional<std::vector<X509Certificate>> bundle(std::size_t pos) {
    // d2i_PKCS7 advances the local p, and pos is a copy, so a failed attempt leaves the reader
    // ready for read().
    const unsigned char* p = bytes_.data() + pos;
    detail::Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(bytes_.size() - pos)));
    // A plain certificate also starts with 0x30 and normally fails here; its errors must not stay
    // queued for a later takeError.
    ERR_clear_error();
    if (!p7) return std::nullopt;
    if (!PKCS7_type_is_signed(p7.get())) fail("PKCS#7 content is not signed data");
    return certsOfPkcs7(p7.get());
  }

 private:
  std::size_t find(std::string_view what, std::size_t from) const {
    auto it = std::search(bytes_.begin() + static_cast<std::ptrdiff_t>(from), bytes_.end(), what.begin(), what.end());
    return it == bytes_.end() ? std::string::npos : static_cast<std::size_t>(it - bytes_.begin());
  }

  bool readDer(std::size_t& pos) {
    ERR_clear_error();
    const unsigned char* start = bytes_.data() + pos;
    const unsigned char* q = start;
    detail::X509Ptr x(d2i_X509(nullptr, &q, static_cast<long>(bytes_.size() - pos)));
    if (!x) {
      error_ = detail::takeError();
      return false;
    }
    anyBlock_ = true;
    // q now points just past the certificate. fromDer rejects trailing bytes, so it gets exactly
    // this slice and not the rest of the input.
    out_.push_back(X509Certificate::fromDer(std::vector<std::uint8_t>(start, q)));
    pos += static_cast<std::size_t>(q - start);
    return true;
  }

  // Decodes the PEM block that starts at begin; returns the position after it.
  std::size_t readPem(std::size_t begin) {
    anyBlock_ = true;
    std::size_t rest = bytes_.size() - begin;
    // A memory BIO takes an int length, and a negative one would make it read up to a NUL.
    if (rest > static_cast<std::size_t>(INT_MAX)) fail("input too large");
    detail::BioPtr bio(BIO_new_mem_buf(bytes_.data() + begin, static_cast<int>(rest)));
    if (!bio) throw RuntimeException("out of memory");
    char* rawName = nullptr;
    char* rawHeader = nullptr;
    unsigned char* rawData = nullptr;
    long len = 0;
    ERR_clear_error();
    int rc = PEM_read_bio(bio.get(), &rawName, &rawHeader, &rawData, &len);
    // The owners are set up before rc is tested, so the buffers are freed on either path.
    detail::OpenSslMemPtr<char> name(rawName), header(rawHeader);
    detail::OpenSslMemPtr<unsigned char> data(rawData);
    if (rc != 1) {
      ERR_clear_error();
      error_ = "malformed PEM block";
      // Where the BIO stops after a failure depends on what was wrong, so the place to go on from
      // is taken from the text instead.
      return afterEndLine(begin);
    }
    // The BIO runs to the end of the input, so total size minus unread bytes is an absolute
    // position. With 5000 bytes, begin at 1000 and a block of 1500, the BIO holds 4000, leaves
    // 2500 pending, and next is 2500.
    std::size_t next = bytes_.size() - static_cast<std::size_t>(BIO_pending(bio.get()));
    std::string label(name.get());
    std::vector<std::uint8_t> der(data.get(), data.get() + len);
    try {
      decodeBlock(label, der);
    } catch (const CertificateException& e) {
      error_ = e.what();
    }
    return next;
  }

  void decodeBlock(const std::string& label, const std::vector<std::uint8_t>& der) {
    if (label == "CERTIFICATE" || label == "X509 CERTIFICATE") {
      out_.push_back(X509Certificate::fromDer(der));
    } else if (label == "TRUSTED CERTIFICATE") {
      // This label carries trust settings after the certificate. d2i_X509_AUX reads both parts,
      // whereas fromDer would reject the second as extra data.
      const unsigned char* p = der.data();
      detail::X509Ptr x(d2i_X509_AUX(nullptr, &p, static_cast<long>(der.size())));
      if (!x) fail(detail::takeError());
      out_.push_back(X509Certificate::fromNative(x.get()));
    } else if (label == "PKCS7") {
      const unsigned char* p = der.data();
      detail::Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
      if (!p7 || !PKCS7_type_is_signed(p7.get())) fail("malformed PKCS#7 block");
      for (auto& c : certsOfPkcs7(p7.get())) out_.push_back(c);
    }
    // Blocks of other kinds (keys, parameters) hold no certificates and are passed over.
  }

  // The result lies beyond begin, so read() cannot loop on a bad block. With "-----END
  // CERTIFICATE-----" at 900, the line feed is at 925 and the result is 926; with no END marker
  // the rest of the input is given up.
  std::size_t afterEndLine(std::size_t begin) const {
    auto end = find(kEnd, begin + kBegin.size());
    if (end == std::string::npos) return bytes_.size();
    auto eol = std::find(bytes_.begin() + static_cast<std::ptrdiff_t>(end), bytes_.end(), '\n');
    return eol == bytes_.end() ? bytes_.size() : static_cast<std::size_t>(eol - bytes_.begin()) + 1;
  }

  const std::vector<std::uint8_t>& bytes_;
  std::vector<X509Certificate> out_;
  // The latest failure; it is dropped if any certificate was decoded.
  std::string error_;
  // Set by a PEM marker even when the block is malformed or holds no certificate.
  bool anyBlock_ = false;
};

}  // namespace

std::vector<X509Certificate> CertificateFactory::generateCertificates(const std::vector<std::uint8_t>& bytes) {
  auto first = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return !isSpace(b); });
  // Empty or blank input is not an error, so it returns before the reader could throw "no
  // certificate data found".
  if (first == bytes.end()) return {};
  BlockReader reader(bytes);
  if (*first == 0x30) {
    if (auto certificates = reader.bundle(static_cast<std::size_t>(first - bytes.begin()))) return *certificates;
  }
  return reader.read();
}

std::vector<X509Certificate> CertificateFactory::generateCertificates(std::istream& in) {
  // Stream buffer iterators take the bytes raw; formatted reading would drop bytes that look like
  // white space and damage DER.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw IOException("failed reading the certificate stream");
  return generateCertificates(bytes);
}

std::vector<std::uint8_t> CertPathEncoder::pkcs7(const std::vector<X509Certificate>& certificates) {
  detail::Pkcs7Ptr p7(PKCS7_new());
  if (!p7 || PKCS7_set_type(p7.get(), NID_pkcs7_signed) != 1 || PKCS7_content_new(p7.get(), NID_pkcs7_data) != 1)
    throw CertificateEncodingException("cannot build PKCS#7: " + detail::takeError());
  // Drops the inner content, so no data octets are written.
  PKCS7_set_detached(p7.get(), 1);
  // The library writes certificates in the order they are added, so sorting first makes the output
  // independent of the caller's order. Sorting pointers avoids copies; they refer into the
  // argument.
  std::vector<const X509Certificate*> sorted;
  for (const auto& c : certificates) sorted.push_back(&c);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const X509Certificate* a, const X509Certificate* b) { return a->getEncoded() < b->getEncoded(); });
  for (const auto* c : sorted)
    if (PKCS7_add_certificate(p7.get(), c->native()) != 1)
      throw CertificateEncodingException("cannot add certificate to PKCS#7: " + detail::takeError());
  int n = i2d_PKCS7(p7.get(), nullptr);
  if (n <= 0) throw CertificateEncodingException("cannot encode PKCS#7: " + detail::takeError());
  std::vector<std::uint8_t> der(static_cast<std::size_t>(n));
  // i2d_PKCS7 moves the pointer it is given, hence a separate variable. The call with nullptr
  // above just measures.
  unsigned char* p = der.data();
  i2d_PKCS7(p7.get(), &p);
  return der;
}

namespace {
std::mutex trustMutex;
// Guarded by trustMutex. No value means not loaded yet; an empty list is a loaded result and is
// not retried until reset().
std::optional<std::vector<X509Certificate>> trustCache;

std::vector<X509Certificate> loadTrust() {
  const char* env = std::getenv(X509_get_default_cert_file_env());
  // A variable that is set but empty counts as unset.
  std::string path = env && *env ? env : X509_get_default_cert_file();
  auto& logger = log::LoggerFactory::getLogger("tls.platform.x509.BuiltinTrust");
  std::ifstream in(path, std::ios::binary);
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
  // A null BIO skips the loop and gives an empty list; otherwise the loop ends at the break below.
  while (bio) {
    // The test after a failed read looks at the last queued error, which must come from this read.
    ERR_clear_error();
    detail::X509Ptr x(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!x) {
      // One damaged block must not hide the certificates after it; the reader has consumed it.
      if (ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE || BIO_eof(bio.get())) break;
      ++skipped;
      continue;
    }
    out.push_back(X509Certificate::fromNative(x.get()));
  }
  // The normal end of the file also leaves a "no start line" error queued.
  ERR_clear_error();
  if (skipped) logger.debug("Skipped {} unreadable blocks in [{}]", skipped, path);
  logger.debug("Loaded {} trusted certificates from [{}]", out.size(), path);
  return out;
}
}  // namespace

std::vector<X509Certificate> BuiltinTrust::certificates() {
  std::lock_guard lock(trustMutex);
  // Loading happens under the lock, so threads that arrive together wait for one read of the file.
  // If loading throws, the cache stays unset and the next call tries again.
  if (!trustCache) trustCache = loadTrust();
  return *trustCache;
}

void BuiltinTrust::reset() {
  std::lock_guard lock(trustMutex);
  trustCache.reset();
}

}  // namespace tls::platform::x509
