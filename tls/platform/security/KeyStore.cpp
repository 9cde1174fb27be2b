/*
 * Reads and writes key stores in two formats behind one list of entries. Loading picks the JKS or
 * the PKCS#12 parser by the store's type, and storing turns the list back into bytes of the same
 * format. Private keys are not unwrapped: JKS keeps their protected bytes and PKCS#12 keeps whole
 * encoded bags, which go back as they were read. A store must be loaded, if only from a null
 * stream, before its entries can be read, changed or stored, and a failed load leaves it unloaded.
 */
#include "tls/platform/security/KeyStore.hpp"

#include <openssl/crypto.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>

#include "tls/platform/core/Codec.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/detail/OpenSsl.hpp"
#include "tls/platform/text/Text.hpp"

namespace tls::platform::security {

namespace {

using Bytes = std::vector<std::uint8_t>;
using detail::takeError;

constexpr std::uint32_t kJksMagic = 0xFEEDFEED;
constexpr const char* kJksWhitener = "Mighty Aphrodite";
// Marks a certificate bag as a trusted-certificate entry for the platform's PKCS#12 readers.
constexpr const char* kTrustedKeyUsageOid = "2.16.840.1.113894.746875.1.1";
constexpr int kPbeIterations = 10000;

std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::int64_t millisOf(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// --- JKS ---

class Reader {
 public:
  // Reads stop at end, not at the vector's end, so the trailing digest cannot be taken for entry
  // data. The vector is held by reference and must outlive the reader.
  Reader(const Bytes& b, std::size_t end) : b_(b), end_(end) {}
  std::size_t remaining() const { return end_ - pos_; }
  // Compares against what is left instead of adding n to the position, so a huge length from the
  // file cannot overflow the test.
  void need(std::size_t n) const {
    if (remaining() < n) throw IOException("Invalid keystore format: truncated");
  }
  std::uint32_t u32() {
    need(4);
    std::uint32_t v = (std::uint32_t(b_[pos_]) << 24) | (std::uint32_t(b_[pos_ + 1]) << 16) | (std::uint32_t(b_[pos_ + 2]) << 8) |
                      std::uint32_t(b_[pos_ + 3]);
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
    // Two statements fix the order of the reads, high half first; within one expression the order
    // would be unspecified.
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

// Mirror of Reader: whatever one writes the other must read back with the same widths and byte
// order. Nothing is range-checked here except the two-byte length of a string.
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
    u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
    u32(static_cast<std::uint32_t>(v));
  }
  void bytes(const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
  void utf(std::string_view s) {
    Bytes m = text::toModifiedUtf8(s);
    // The length field has 16 bits, so a longer string would be cut to a wrong length and shift
    // all that follows.
    if (m.size() > 0xFFFF) throw KeyStoreException("alias too long: more than 65535 bytes");
    u16(static_cast<std::uint16_t>(m.size()));
    bytes(m);
  }
  Bytes out;
};

// Digest over the password as UTF-16BE, the fixed 16-character phrase and the first len bytes of
// data, in that order. Load and store share it, so a change here would make existing files fail
// their check.
Bytes jksDigest(const core::SecretChars& password, const Bytes& data, std::size_t len) {
  Bytes input = password.utf16BE();
  input.insert(input.end(), kJksWhitener, kJksWhitener + 16);
  input.insert(input.end(), data.begin(), data.begin() + static_cast<long>(len));
  Bytes d = core::sha1(input);
  OPENSSL_cleanse(input.data(), input.size());
  return d;
}

// Version 2 puts a type string before each certificate, while version 1 has only the length and
// the DER bytes.
x509::X509Certificate readJksCert(Reader& r, std::uint32_t version) {
  if (version == 2) {
    std::string type = r.utf();
    if (type != "X.509") throw CertificateException("Unsupported certificate type: " + type);
  }
  std::uint32_t len = r.u32();
  return x509::X509Certificate::fromDer(r.bytes(len));
}

// Layout is magic, version, entry count, the entries and a 20-byte SHA-1 digest. A mismatch raises
// an exception, so a caller gets the full list or none.
std::vector<KeyStore::Entry> loadJks(const Bytes& data, const core::SecretChars& password) {
  if (data.size() < 4) throw IOException("Invalid keystore format");
  std::uint32_t magic = (std::uint32_t(data[0]) << 24) | (std::uint32_t(data[1]) << 16) | (std::uint32_t(data[2]) << 8) | data[3];
  if (magic != kJksMagic) throw IOException("Invalid keystore format");
  // Three four-byte header fields plus the digest make 32 bytes, the size of an empty store; with
  // fewer than 20 bytes the subtraction for bodyEnd would wrap.
  if (data.size() < 4 + 4 + 4 + 20) throw IOException("Invalid keystore format: truncated");
  std::size_t bodyEnd = data.size() - 20;
  // The integrity check comes first, so that nothing from a tampered file is interpreted.
  Bytes expected = jksDigest(password, data, bodyEnd);
  if (CRYPTO_memcmp(expected.data(), data.data() + bodyEnd, 20) != 0)
    throw IOException("Keystore was tampered with, or password was incorrect");
  Reader r(data, bodyEnd);
  r.u32();
  std::uint32_t version = r.u32();
  if (version != 1 && version != 2) throw IOException("Invalid keystore format: version " + std::to_string(version));
  std::uint32_t count = r.u32();
  std::vector<KeyStore::Entry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    KeyStore::Entry e;
    std::uint32_t tag = r.u32();
    e.alias = r.utf();
    e.date = std::chrono::system_clock::time_point(std::chrono::milliseconds(r.i64()));
    if (tag == 1) {
      e.kind = KeyStore::Entry::Kind::PrivateKey;
      std::uint32_t keyLen = r.u32();
      // Kept as read; storeJks writes the same bytes, still under the protection they came with.
      e.protectedKey = r.bytes(keyLen);
      std::uint32_t chainLen = r.u32();
      // Each certificate needs at least its four-byte length, so with 40 bytes left a count above
      // 10 is refused before the loop.
      if (chainLen > r.remaining() / 4) throw IOException("Invalid keystore format: chain length");
      for (std::uint32_t k = 0; k < chainLen; ++k) e.chain.push_back(readJksCert(r, version));
    } else if (tag == 2) {
      e.chain.push_back(readJksCert(r, version));
    } else {
      throw IOException("Unrecognized keystore entry");
    }
    entries.push_back(std::move(e));
  }
  if (r.remaining() != 0) throw IOException("Invalid keystore format: trailing data");
  return entries;
}

void writeJksCert(Writer& w, const x509::X509Certificate& c) {
  w.utf("X.509");
  w.u32(static_cast<std::uint32_t>(c.getEncoded().size()));
  w.bytes(c.getEncoded());
}

// Writes version 2 whatever version was loaded, so the certificates carry their type string. The
// digest covers everything before it, hence it is computed last and appended.
Bytes storeJks(const std::vector<KeyStore::Entry>& entries, const core::SecretChars& password) {
  Writer w;
  w.u32(kJksMagic);
  w.u32(2);
  w.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    bool key = e.kind == KeyStore::Entry::Kind::PrivateKey;
    w.u32(key ? 1 : 2);
    w.utf(e.alias);
    w.i64(millisOf(e.date));
    if (key) {
      w.u32(static_cast<std::uint32_t>(e.protectedKey.size()));
      w.bytes(e.protectedKey);
      w.u32(static_cast<std::uint32_t>(e.chain.size()));
      for (const auto& c : e.chain) writeJksCert(w, c);
    } else {
      writeJksCert(w, e.chain.at(0));
    }
  }
  Bytes d = jksDigest(password, w.out, w.out.size());
  w.bytes(d);
  return w.out;
}

// --- PKCS#12 ---

using BagStack = STACK_OF(PKCS12_SAFEBAG);

void freeBags(BagStack* s) { sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free); }
void freeSafes(STACK_OF(PKCS7)* s) { sk_PKCS7_pop_free(s, PKCS7_free); }
using BagsPtr = std::unique_ptr<BagStack, decltype(&freeBags)>;
using SafesPtr = std::unique_ptr<STACK_OF(PKCS7), decltype(&freeSafes)>;

Bytes derOfBag(const PKCS12_SAFEBAG* bag) {
  int n = i2d_PKCS12_SAFEBAG(const_cast<PKCS12_SAFEBAG*>(bag), nullptr);
  if (n <= 0) throw KeyStoreException("cannot encode a PKCS#12 bag: " + takeError());
  Bytes out(static_cast<std::size_t>(n));
  unsigned char* p = out.data();
  i2d_PKCS12_SAFEBAG(const_cast<PKCS12_SAFEBAG*>(bag), &p);
  return out;
}

PKCS12_SAFEBAG* bagOfDer(const Bytes& der) {
  const unsigned char* p = der.data();
  PKCS12_SAFEBAG* bag = d2i_PKCS12_SAFEBAG(nullptr, &p, static_cast<long>(der.size()));
  if (!bag) throw KeyStoreException("cannot decode a kept PKCS#12 bag: " + takeError());
  return bag;
}

// Copies the name because OpenSSL allocates it for the caller, who has to free it.
std::optional<std::string> friendlyNameOf(PKCS12_SAFEBAG* bag) {
  char* name = PKCS12_get_friendlyname(bag);
  if (!name) return std::nullopt;
  std::string s(name);
  OPENSSL_free(name);
  return s;
}

// The local key id ties a certificate bag to its key bag; a missing or differently typed attribute
// counts as no id.
std::optional<Bytes> localKeyIdOf(const PKCS12_SAFEBAG* bag) {
  const ASN1_TYPE* t = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
  if (!t || t->type != V_ASN1_OCTET_STRING) return std::nullopt;
  const ASN1_OCTET_STRING* s = t->value.octet_string;
  return Bytes(ASN1_STRING_get0_data(s), ASN1_STRING_get0_data(s) + ASN1_STRING_length(s));
}

bool isKeyBag(const PKCS12_SAFEBAG* bag) {
  int nid = PKCS12_SAFEBAG_get_nid(bag);
  return nid == NID_pkcs8ShroudedKeyBag || nid == NID_keyBag;
}

bool hasTrustedAttribute(const PKCS12_SAFEBAG* bag) {
  ASN1_OBJECT* oid = OBJ_txt2obj(kTrustedKeyUsageOid, 1);
  bool found = false;
  if (const STACK_OF(X509_ATTRIBUTE)* attrs = PKCS12_SAFEBAG_get0_attrs(bag))
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attrs) && !found; ++i)
      found = OBJ_cmp(X509_ATTRIBUTE_get0_object(sk_X509_ATTRIBUTE_value(attrs, i)), oid) == 0;
  ASN1_OBJECT_free(oid);
  return found;
}

// Old files encrypt their certificates with RC2-40, which only the legacy provider offers. It is
// loaded into a private library context, used for reading only.
BagStack* decryptLegacy(PKCS7* p7, const core::SecretChars& password) {
  // Returns null on failure, which the caller reports as an unreadable safe. The providers and the
  // context are released in reverse order of their creation, on success and failure alike, and the
  // caller owns the bags.
  OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
  if (!ctx) return nullptr;
  OSSL_PROVIDER* def = OSSL_PROVIDER_load(ctx, "default");
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(ctx, "legacy");
  BagStack* bags = nullptr;
  if (def && legacy && p7->d.encrypted && p7->d.encrypted->enc_data) {
    PKCS7_ENC_CONTENT* enc = p7->d.encrypted->enc_data;
    bags = static_cast<BagStack*>(PKCS12_item_decrypt_d2i_ex(enc->algorithm, ASN1_ITEM_rptr(PKCS12_SAFEBAGS), password.c_str(),
                                                             -1, enc->enc_data, 1, ctx, nullptr));
  }
  if (legacy) OSSL_PROVIDER_unload(legacy);
  if (def) OSSL_PROVIDER_unload(def);
  OSSL_LIB_CTX_free(ctx);
  return bags;
}

// The second list holds encoded bags that belong to no entry; they are kept just so that
// storePkcs12 can write them back.
struct Pkcs12Content {
  std::vector<KeyStore::Entry> entries;
  std::vector<Bytes> otherBags;
};

// Canonical subject; blanks to "-", commas to "_", apostrophes and runs of ".", "*" and "\\" removed.
std::string aliasOfSubject(const x509::X509Certificate& cert) {
  std::string canonical = cert.getSubjectX500Principal().getName(x509::X500Principal::Format::CANONICAL);
  // The subject cn=root ca,c=us gives the alias cn=root-ca_c=us.
  std::string out;
  for (char c : canonical) {
    if (c == ' ') out += '-';
    else if (c == ',') out += '_';
    else if (c == '\'' || c == '.' || c == '*' || c == '\\') continue;
    else out += c;
  }
  return out;
}

// Works in two passes over the bags of all safes: first the keys, so that their local key ids are
// known, then the certificates, which may come earlier in the file than the key they belong to.
Pkcs12Content loadPkcs12(const Bytes& data, const core::SecretChars& password) {
  ERR_clear_error();
  const unsigned char* p = data.data();
  detail::Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(data.size())));
  // The decoder moves p past what it consumed, so p short of the end means extra bytes after the
  // structure.
  if (!p12 || p != data.data() + data.size()) {
    ERR_clear_error();
    throw IOException("Invalid keystore format");
  }
  if (PKCS12_mac_present(p12.get()) && PKCS12_verify_mac(p12.get(), password.c_str(), -1) != 1) {
    ERR_clear_error();
    throw IOException("keystore password was incorrect");
  }
  SafesPtr safes(PKCS12_unpack_authsafes(p12.get()), freeSafes);
  if (!safes) throw IOException("Invalid keystore format: " + takeError());

  // These pointers are borrowed from the stacks in owners, which have to stay alive for both
  // passes.
  std::vector<PKCS12_SAFEBAG*> all;
  std::vector<BagsPtr> owners;
  for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
    PKCS7* safe = sk_PKCS7_value(safes.get(), i);
    BagStack* bags = nullptr;
    int nid = OBJ_obj2nid(safe->type);
    if (nid == NID_pkcs7_data) {
      bags = PKCS12_unpack_p7data(safe);
    } else if (nid == NID_pkcs7_encrypted) {
      bags = PKCS12_unpack_p7encdata(safe, password.c_str(), -1);
      if (!bags) {
        // A failure of the first attempt is expected for old ciphers, so its errors are dropped
        // before the legacy provider gets its turn.
        ERR_clear_error();
        bags = decryptLegacy(safe, password);
      }
    }
    if (!bags) throw IOException("cannot read a PKCS#12 safe: " + takeError("unsupported content"));
    owners.emplace_back(bags, freeBags);
    for (int k = 0; k < sk_PKCS12_SAFEBAG_num(bags); ++k) all.push_back(sk_PKCS12_SAFEBAG_value(bags, k));
  }
  ERR_clear_error();

  bool hasKeys = std::any_of(all.begin(), all.end(), isKeyBag);
  Pkcs12Content content;
  std::map<Bytes, std::size_t> keyEntryById;
  for (PKCS12_SAFEBAG* bag : all) {
    if (isKeyBag(bag)) {
      KeyStore::Entry e;
      e.kind = KeyStore::Entry::Kind::PrivateKey;
      auto id = localKeyIdOf(bag);
      // Alias by preference: the friendly name, the hex form of the local key id, then a number. A
      // third key with neither becomes key-2.
      e.alias = friendlyNameOf(bag).value_or(id ? core::hexEncode(*id) : "key-" + std::to_string(content.entries.size()));
      e.date = std::chrono::system_clock::now();
      e.opaqueBags.push_back(derOfBag(bag));
      // Stores the index, not a pointer, as the vector may move its elements while it grows. If
      // two keys share an id, the later one gets the certificates.
      if (id) keyEntryById[*id] = content.entries.size();
      content.entries.push_back(std::move(e));
    }
  }
  for (PKCS12_SAFEBAG* bag : all) {
    if (isKeyBag(bag)) continue;
    if (PKCS12_SAFEBAG_get_nid(bag) != NID_certBag || PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate) {
      content.otherBags.push_back(derOfBag(bag));
      continue;
    }
    X509* x = PKCS12_SAFEBAG_get1_cert(bag);
    if (!x) throw CertificateException("cannot decode a certificate of the store: " + takeError());
    detail::X509Ptr owned(x);
    auto cert = x509::X509Certificate::fromNative(x);
    auto id = localKeyIdOf(bag);
    if (id && keyEntryById.count(*id)) {
      auto& e = content.entries[keyEntryById[*id]];
      // The certificate serves lookups through the chain, while the encoded bag next to it is what
      // gets written back. Each match goes to the front, so with several the last one read leads
      // the chain.
      e.chain.insert(e.chain.begin(), cert);
      e.opaqueBags.push_back(derOfBag(bag));
    } else if (hasTrustedAttribute(bag) || (!id && !hasKeys)) {
      // A certificate becomes an entry of its own if it is marked as trusted, or if the file holds
      // no keys and the certificate has no key id, as in a plain bundle of certificates.
      KeyStore::Entry e;
      if (auto name = friendlyNameOf(bag)) {
        e.alias = *name;
      } else {
        // No name in the file: the alias the library would derive from the subject, made unique.
        std::string base = aliasOfSubject(cert);
        auto taken = [&](const std::string& a) {
          return std::any_of(content.entries.begin(), content.entries.end(), [&](const auto& o) { return o.alias == a; });
        };
        e.alias = base;
        // A base of ca already in use gives ca-0, then ca-1, until one is free.
        for (int n = 0; taken(e.alias); ++n) e.alias = base + "-" + std::to_string(n);
      }
      e.chain.push_back(cert);
      e.date = std::chrono::system_clock::now();
      content.entries.push_back(std::move(e));
    } else {
      content.otherBags.push_back(derOfBag(bag));  // CA certificates of a key's chain
    }
  }
  return content;
}

// Sorts the bags into two safes, encrypted certificates and everything else, then seals both with
// a MAC. The password covers the certificate safe and the MAC; kept key bags stay under whatever
// protection they had when loaded.
Bytes storePkcs12(const std::vector<KeyStore::Entry>& entries, const std::vector<Bytes>& otherBags,
                  const core::SecretChars& password) {
  ERR_clear_error();
  BagsPtr certBags(sk_PKCS12_SAFEBAG_new_null(), freeBags);
  BagsPtr plainBags(sk_PKCS12_SAFEBAG_new_null(), freeBags);
  if (!certBags || !plainBags) throw KeyStoreException("out of memory");
  // PKCS12_add_cert appends through a pointer to the stack pointer; since the stack exists
  // already, this copy keeps pointing at the one certBags owns.
  BagStack* certs = certBags.get();
  // Bags kept from a loaded file go back unchanged: certificates with the encrypted ones.
  auto addKeptBag = [&](const Bytes& der) {
    PKCS12_SAFEBAG* bag = bagOfDer(der);
    BagStack* target = PKCS12_SAFEBAG_get_nid(bag) == NID_certBag ? certBags.get() : plainBags.get();
    sk_PKCS12_SAFEBAG_push(target, bag);
  };
  for (const auto& e : entries) {
    if (e.kind == KeyStore::Entry::Kind::TrustedCertificate) {
      PKCS12_SAFEBAG* bag = PKCS12_add_cert(&certs, e.chain.at(0).native());
      if (!bag || PKCS12_add_friendlyname_utf8(bag, e.alias.c_str(), -1) != 1 ||
          PKCS12_add1_attr_by_txt(bag, kTrustedKeyUsageOid, V_ASN1_OBJECT,
                                  reinterpret_cast<const unsigned char*>(OBJ_nid2obj(NID_anyExtendedKeyUsage)), -1) != 1)
        throw KeyStoreException("cannot add a certificate to the store: " + takeError());
    } else {
      for (const auto& der : e.opaqueBags) addKeptBag(der);
    }
  }
  for (const auto& der : otherBags) addKeptBag(der);
  STACK_OF(PKCS7)* rawSafes = sk_PKCS7_new_null();
  SafesPtr safes(rawSafes, freeSafes);
  // An empty stack is skipped, so an empty store has no safes at all but is still sealed by the
  // MAC.
  if (sk_PKCS12_SAFEBAG_num(certBags.get()) > 0 &&
      PKCS12_add_safe(&rawSafes, certBags.get(), NID_aes_256_cbc, kPbeIterations, password.c_str()) != 1)
    throw KeyStoreException("cannot encrypt the certificates: " + takeError());
  // The cipher argument -1 packs this safe as plain data; shrouded key bags carry their own
  // encryption.
  if (sk_PKCS12_SAFEBAG_num(plainBags.get()) > 0 &&
      PKCS12_add_safe(&rawSafes, plainBags.get(), -1, kPbeIterations, password.c_str()) != 1)
    throw KeyStoreException("cannot pack the key bags: " + takeError());
  detail::Pkcs12Ptr p12(PKCS12_add_safes(rawSafes, 0));
  if (!p12) throw KeyStoreException("cannot build the store: " + takeError());
  if (PKCS12_set_mac(p12.get(), password.c_str(), -1, nullptr, 0, kPbeIterations, EVP_sha256()) != 1)
    throw KeyStoreException("cannot protect the store: " + takeError());
  int n = i2d_PKCS12(p12.get(), nullptr);
  if (n <= 0) throw KeyStoreException("cannot encode the store: " + takeError());
  Bytes out(static_cast<std::size_t>(n));
  unsigned char* p = out.data();
  i2d_PKCS12(p12.get(), &p);
  return out;
}

}  // namespace


// The upper-case form is stored as the type, so the later comparisons with JKS can be exact.
std::shared_ptr<KeyStore> KeyStore::getInstance(std::string_view type) {
  std::string upper = asciiUpper(type);
  if (upper == "JKS" || upper == "PKCS12") return std::shared_ptr<KeyStore>(new KeyStore(upper));
  throw KeyStoreException(std::string(type) + " not found");
}

void KeyStore::requireLoaded() const {
  if (!loaded_) throw KeyStoreException("Uninitialized keystore");
}

void KeyStore::load(std::istream* in, const core::SecretChars& password) {
  // Clears the old content before anything can throw. A failed load therefore leaves an unloaded
  // store, not the earlier entries, and requireLoaded then raises.
  entries_.clear();
  otherBags_.clear();
  loaded_ = false;
  if (in) {
    Bytes data((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
    if (in->bad()) throw IOException("failed reading the key store");
    if (type_ == "JKS") {
      entries_ = loadJks(data, password);
    } else {
      auto content = loadPkcs12(data, password);
      entries_ = std::move(content.entries);
      otherBags_ = std::move(content.otherBags);
    }
  }
  loaded_ = true;
}

void KeyStore::store(std::ostream& out, const core::SecretChars& password) const {
  requireLoaded();
  // The whole file is built in memory first, so a failure while encoding leaves the stream
  // untouched.
  Bytes bytes = type_ == "JKS" ? storeJks(entries_, password) : storePkcs12(entries_, otherBags_, password);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) throw IOException("failed writing the key store");
}

// Aliases are compared in lower case for both types, so Root and root name the same entry. With
// duplicates the first in the list wins.
std::vector<KeyStore::Entry>::const_iterator KeyStore::find(const std::string& alias) const {
  std::string wanted = text::toLowerUS(alias);
  return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return text::toLowerUS(e.alias) == wanted; });
}

std::vector<std::string> KeyStore::aliases() const {
  requireLoaded();
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.alias);
  return out;
}

bool KeyStore::containsAlias(const std::string& alias) const {
  requireLoaded();
  return find(alias) != entries_.end();
}

bool KeyStore::isCertificateEntry(const std::string& alias) const {
  requireLoaded();
  auto it = find(alias);
  return it != entries_.end() && it->kind == Entry::Kind::TrustedCertificate;
}

bool KeyStore::isKeyEntry(const std::string& alias) const {
  requireLoaded();
  auto it = find(alias);
  return it != entries_.end() && it->kind == Entry::Kind::PrivateKey;
}

std::size_t KeyStore::size() const {
  requireLoaded();
  return entries_.size();
}

std::optional<x509::X509Certificate> KeyStore::getCertificate(const std::string& alias) const {
  requireLoaded();
  auto it = find(alias);
  if (it == entries_.end() || it->chain.empty()) return std::nullopt;
  return it->chain.front();
}

std::vector<x509::X509Certificate> KeyStore::getCertificateChain(const std::string& alias) const {
  requireLoaded();
  auto it = find(alias);
  if (it == entries_.end() || it->kind != Entry::Kind::PrivateKey) return {};
  return it->chain;
}

std::optional<std::string> KeyStore::getCertificateAlias(const x509::X509Certificate& cert) const {
  requireLoaded();
  // Only the first certificate of each chain is compared, so an issuer further up a key's chain is
  // not found.
  for (const auto& e : entries_)
    if (!e.chain.empty() && e.chain.front() == cert) return e.alias;
  return std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> KeyStore::getCreationDate(const std::string& alias) const {
  requireLoaded();
  auto it = find(alias);
  if (it == entries_.end()) return std::nullopt;
  return it->date;
}

void KeyStore::setCertificateEntry(const std::string& alias, const x509::X509Certificate& cert) {
  requireLoaded();
  Entry e;
  // JKS keeps aliases in lower case, as its readers expect.
  e.alias = type_ == "JKS" ? text::toLowerUS(alias) : alias;
  e.chain.push_back(cert);
  e.date = std::chrono::system_clock::now();
  // Looked up with find, so a replacement matches without regard to case; the new spelling takes
  // over and the entry keeps its place.
  auto it = find(alias);
  if (it != entries_.end()) {
    if (it->kind == Entry::Kind::PrivateKey) throw KeyStoreException("Cannot overwrite own certificate");
    auto index = static_cast<std::size_t>(it - entries_.begin());
    entries_[index] = std::move(e);
    return;
  }
  entries_.push_back(std::move(e));
}

void KeyStore::deleteEntry(const std::string& alias) {
  requireLoaded();
  // Erasing moves the later entries, so references obtained through entries() go stale. An unknown
  // alias changes nothing.
  auto it = find(alias);
  if (it != entries_.end()) entries_.erase(it);
}

const std::vector<KeyStore::Entry>& KeyStore::entries() const {
  requireLoaded();
  return entries_;
}

}  // namespace tls::platform::security
