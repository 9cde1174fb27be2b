/*
 * Parses and writes a JKS file as a header, a run of tagged entries and a trailing 20-byte digest.
 * Loading checks the magic and the minimum size, compares the digest, and only then walks the
 * entries with a bounded Reader. Storing builds the same layout with a Writer and appends the
 * digest last. Protected key bytes pass through both ways without being decrypted.
 */
#include "tls/platform/security/detail/JksCodec.hpp"

#include <openssl/crypto.h>

#include "tls/platform/core/Codec.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/text/Text.hpp"

namespace tls::platform::security::detail {

namespace {

using Bytes = KeyStoreCodec::Bytes;

constexpr std::uint32_t kJksMagic = 0xFEEDFEED;
constexpr const char* kJksWhitener = "Mighty Aphrodite";
constexpr std::size_t kDigestSize = 20;

// A cursor over the first end bytes of a buffer it only refers to, so the buffer must outlive it.
// The load below passes the start of the digest as end, which keeps the digest from being read as
// entry data.
class Reader {
 public:
  Reader(const Bytes& b, std::size_t end) : b_(b), end_(end) {}
  std::size_t remaining() const { return end_ - pos_; }
  void need(std::size_t n) const {
    // The position moves only after this check, so remaining() cannot wrap; comparing with what is
    // left also avoids overflow in pos_ + n.
    if (remaining() < n) throw IOException("Invalid keystore format: truncated");
  }
  std::uint32_t u32() {
    need(4);
    std::uint32_t v = (std::uint32_t(b_[pos_]) << 24) | (std::uint32_t(b_[pos_ + 1]) << 16) |
                      (std::uint32_t(b_[pos_ + 2]) << 8) | std::uint32_t(b_[pos_ + 3]);
    pos_ += 4;
    return v;
  }
  std::uint16_t u16() {
    need(2);
    std::uint16_t v = static_cast<std::uint16_t>((b_[pos_] << 8) | b_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  std::int64_t i64() {
    // Separate statements fix the reading order; inside one expression the two calls could run in
    // either order.
    std::uint64_t hi = u32();
    std::uint64_t lo = u32();
    return static_cast<std::int64_t>((hi << 32) | lo);
  }
  Bytes bytes(std::size_t n) {
    need(n);
    Bytes out(b_.begin() + static_cast<long>(pos_), b_.begin() + static_cast<long>(pos_ + n));
    pos_ += n;
    return out;
  }
  std::string utf() {
    // The prefix counts encoded bytes, not characters.
    std::size_t n = u16();
    need(n);
    std::string s = text::fromModifiedUtf8(b_.data() + pos_, n);
    pos_ += n;
    return s;
  }

 private:
  const Bytes& b_;
  std::size_t end_;
  std::size_t pos_ = 0;
};

class Writer {
 public:
  void u32(std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  }
  void u16(std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  void i64(std::int64_t v) {
    // Going through the unsigned type keeps the bit pattern, so dates before 1970 survive a round
    // trip with i64() of the Reader.
    u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
    u32(static_cast<std::uint32_t>(v));
  }
  void bytes(const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
  void utf(std::string_view s) {
    Bytes m = text::toModifiedUtf8(s);
    // The length prefix has 16 bits; a longer alias would otherwise be written with a truncated
    // length and shift everything after it.
    if (m.size() > 0xFFFF) throw KeyStoreException("alias too long: more than 65535 bytes");
    u16(static_cast<std::uint16_t>(m.size()));
    bytes(m);
  }
  Bytes out;
};

// SHA-1 over the password as UTF-16BE, the 16 whitener characters without their terminator, and
// the first len bytes of data. The joined buffer contains the password, so it is wiped before
// returning.
Bytes digestOf(const core::SecretChars& password, const Bytes& data, std::size_t len) {
  Bytes input = password.utf16BE();
  input.insert(input.end(), kJksWhitener, kJksWhitener + 16);
  input.insert(input.end(), data.begin(), data.begin() + static_cast<long>(len));
  Bytes d = core::sha1(input);
  OPENSSL_cleanse(input.data(), input.size());
  return d;
}

x509::X509Certificate readCert(Reader& r, std::uint32_t version) {
  // Only version 2 puts a type name before each certificate; version 1 goes straight to the
  // length.
  if (version == 2) {
    std::string type = r.utf();
    if (type != "X.509") throw CertificateException("Unsupported certificate type: " + type);
  }
  std::uint32_t len = r.u32();
  return x509::X509Certificate::fromDer(r.bytes(len));
}

void writeCert(Writer& w, const x509::X509Certificate& c) {
  w.utf("X.509");
  w.u32(static_cast<std::uint32_t>(c.getEncoded().size()));
  w.bytes(c.getEncoded());
}

}  // namespace

KeyStoreContents JksCodec::load(const Bytes& data, const core::SecretChars& password) const {
  if (data.size() < 4) throw IOException("Invalid keystore format");
  std::uint32_t magic =
      (std::uint32_t(data[0]) << 24) | (std::uint32_t(data[1]) << 16) | (std::uint32_t(data[2]) << 8) | data[3];
  if (magic != kJksMagic) throw IOException("Invalid keystore format");
  // The smallest file is 32 bytes: magic, version and count at 4 each, plus the digest. Without
  // this test the subtraction for bodyEnd could wrap.
  if (data.size() < 4 + 4 + 4 + kDigestSize) throw IOException("Invalid keystore format: truncated");
  std::size_t bodyEnd = data.size() - kDigestSize;
  // The integrity check comes first, so that nothing from a tampered file is interpreted.
  Bytes expected = digestOf(password, data, bodyEnd);
  if (CRYPTO_memcmp(expected.data(), data.data() + bodyEnd, kDigestSize) != 0)
    throw IOException("Keystore was tampered with, or password was incorrect");
  Reader r(data, bodyEnd);
  // Skips the magic, which was compared above.
  r.u32();
  std::uint32_t version = r.u32();
  if (version != 1 && version != 2) throw IOException("Invalid keystore format: version " + std::to_string(version));
  std::uint32_t count = r.u32();
  KeyStoreContents contents;
  for (std::uint32_t i = 0; i < count; ++i) {
    KeyStore::Entry e;
    std::uint32_t tag = r.u32();
    e.alias = r.utf();
    // Milliseconds as the file has them: any 64-bit value is a valid date here.
    e.date = KeyStore::Date(std::chrono::milliseconds(r.i64()));
    if (tag == 1) {
      e.kind = KeyStore::Entry::Kind::PrivateKey;
      std::uint32_t keyLen = r.u32();
      e.protectedKey = r.bytes(keyLen);
      std::uint32_t chainLen = r.u32();
      // Each certificate takes at least its 4-byte length field, so with 40 bytes left a count of
      // 10 goes on to the loop and 11 is refused at once.
      if (chainLen > r.remaining() / 4) throw IOException("Invalid keystore format: chain length");
      for (std::uint32_t k = 0; k < chainLen; ++k) e.chain.push_back(readCert(r, version));
    } else if (tag == 2) {
      e.chain.push_back(readCert(r, version));
    } else {
      throw IOException("Unrecognized keystore entry");
    }
    contents.entries.push_back(std::move(e));
  }
  // The entries must use up the body exactly, so a count lower than the real number of entries is
  // an error too.
  if (r.remaining() != 0) throw IOException("Invalid keystore format: trailing data");
  return contents;
}

Bytes JksCodec::store(const std::vector<KeyStore::Entry>& entries, const std::vector<Bytes>& /*kept*/,
                      const core::SecretChars& password) const {
  Writer w;
  w.u32(kJksMagic);
  // Version 2 is written whatever was loaded, matching the type name that writeCert emits.
  w.u32(2);
  w.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    bool key = e.kind == KeyStore::Entry::Kind::PrivateKey;
    w.u32(key ? 1 : 2);
    w.utf(e.alias);
    w.i64(e.date.time_since_epoch().count());
    if (key) {
      w.u32(static_cast<std::uint32_t>(e.protectedKey.size()));
      w.bytes(e.protectedKey);
      w.u32(static_cast<std::uint32_t>(e.chain.size()));
      for (const auto& c : e.chain) writeCert(w, c);
    } else {
      // at() throws std::out_of_range for a trusted entry without a certificate.
      writeCert(w, e.chain.at(0));
    }
  }
  // Computed while the buffer holds everything but the digest itself, the same range that load
  // checks.
  Bytes d = digestOf(password, w.out, w.out.size());
  w.bytes(d);
  return w.out;
}

std::string JksCodec::storedAlias(const std::string& alias) const {
  return text::toLowerUS(alias);
}

}  // namespace tls::platform::security::detail
