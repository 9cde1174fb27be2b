/*
 * Wraps an OpenSSL certificate in a shared Impl that holds the handle, its DER bytes and their
 * hash. fromDer and fromNative build it, and the accessors read fields and extensions from the
 * handle on demand. OpenSSL reports failures through a per-thread error queue, so the code clears
 * it around calls that may fail, to keep old errors out of later messages. toString writes the key
 * section itself for common key types, has OpenSSL print the rest, and escapes control characters
 * last.
 */
#include "tls/platform/x509/X509Certificate.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>

#include <arpa/inet.h>

#include <cctype>
#include <climits>
#include <ctime>
#include <optional>
#include <string_view>

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/detail/OpenSsl.hpp"

namespace tls::platform::x509 {

namespace {

std::size_t hashOf(const std::vector<std::uint8_t>& der) {
  // The explicit size makes the hash cover the whole encoding, zero bytes included.
  return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(der.data()), der.size()));
}

// Builds the time by calendar arithmetic in UTC, so the process time zone plays no part. A missing
// or unreadable time gives the epoch, 1970-01-01.
std::chrono::sys_seconds timeOf(const ASN1_TIME* t) {
  using namespace std::chrono;
  std::tm tm{};
  // The null test must come first, because ASN1_TIME_to_tm fills in the current time for a null
  // pointer.
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) {
    ERR_clear_error();
    return {};
  }
  // tm counts years from 1900 and months from 0: 124 and 0 mean January 2024.
  year_month_day date{year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                      day(static_cast<unsigned>(tm.tm_mday))};
  return sys_days(date) + hours(tm.tm_hour) + minutes(tm.tm_min) + seconds(tm.tm_sec);
}

// Control characters become \xNN so that a peer's text cannot forge lines. Every line of the
// rendering after the first is indented, so a line feed that is not followed by a blank came from
// a value inside the certificate (a name in an extension, for example) and is escaped too.
std::string escapeControls(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    auto c = static_cast<unsigned char>(in[i]);
    // "\n    X" keeps its line feed, while "\nX" becomes "\x0AX". A line feed at the very end has
    // no blank after it and is escaped too, so callers strip it first.
    bool structural = c == '\n' && i + 1 < in.size() && in[i + 1] == ' ';
    if ((c < 0x20 && !structural) || c == 0x7F) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}


// OpenSSL 3 prints a public key through its text encoder, whose set-up walks every encoder of
// every provider: most of a certificate's rendering. For RSA keys and EC keys on a named curve
// the same text is written here; any other key keeps OpenSSL's printer.
constexpr std::string_view kKeyIndent = "                ";

// Writes 15 bytes to a line, with a colon after each byte but the last of all. Of 16 bytes, the
// first line therefore ends in a colon and the second holds one byte without one.
void appendHexLines(std::string& out, const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < size; ++i) {
    if (i % 15 == 0) {
      if (i > 0) out += '\n';
      out += kKeyIndent;
      out += "    ";
    }
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0x0F];
    if (i + 1 < size) out += ':';
  }
  out += '\n';
}

// For the usual RSA exponent this gives " 65537 (0x10001)". The casts are needed because the width
// of BN_ULONG depends on the platform.
std::string fmtWord(BN_ULONG word) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " %llu (0x%llx)\n", static_cast<unsigned long long>(word),
                static_cast<unsigned long long>(word));
  return buf;
}

// Zero and numbers that fit one machine word go on the label's line; larger ones follow as hex
// lines. On false the label has already been appended, so the caller must discard out.
bool appendBignum(std::string& out, const char* label, const BIGNUM* bn) {
  out += kKeyIndent;
  out += label;
  if (BN_is_zero(bn)) {
    out += " 0\n";
    return true;
  }
  if (BN_is_negative(bn)) return false;
  if (BN_num_bytes(bn) <= static_cast<int>(sizeof(BN_ULONG))) {
    BN_ULONG word = BN_get_word(bn);
    out += fmtWord(word);
    return true;
  }
  // One byte longer than the number, with a zero in front that start includes or skips. A 256-byte
  // modulus whose top bit is set is thus written as 257 bytes beginning "00:".
  std::vector<unsigned char> bytes(static_cast<std::size_t>(BN_num_bytes(bn)) + 1, 0);
  BN_bn2bin(bn, bytes.data() + 1);
  // A leading zero byte when the top bit is set, as a signed encoding has it.
  std::size_t start = (bytes[1] & 0x80) ? 0 : 1;
  out += '\n';
  appendHexLines(out, bytes.data() + start, bytes.size() - start);
  return true;
}

bool appendRsaKey(std::string& out, EVP_PKEY* key) {
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  bool ok = EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
            EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) == 1;
  // Takes ownership before ok is tested, so a modulus fetched before the exponent failed is still
  // freed.
  detail::BignumPtr modulus(n), exponent(e);
  if (!ok) return false;
  out += kKeyIndent;
  out += "Public-Key: (" + std::to_string(BN_num_bits(n)) + " bit)\n";
  return appendBignum(out, "Modulus:", n) && appendBignum(out, "Exponent:", e);
}

bool appendEcKey(std::string& out, EVP_PKEY* key, int curve) {
  const char* oid = OBJ_nid2sn(curve);
  // An uncompressed P-521 point takes 133 bytes (1 + 2 * 66). A point too large for the buffer
  // makes the call below fail, and OpenSSL prints the key instead.
  unsigned char point[200];
  std::size_t pointSize = 0;
  int bits = EVP_PKEY_get_bits(key);
  if (!oid || bits <= 0 ||
      EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point, sizeof point, &pointSize) != 1 ||
      pointSize == 0)
    return false;
  out += kKeyIndent;
  out += "Public-Key: (" + std::to_string(bits) + " bit)\n";
  out += kKeyIndent;
  out += "pub:\n";
  appendHexLines(out, point, pointSize);
  out += kKeyIndent;
  out += "ASN1 OID: ";
  out += oid;
  out += '\n';
  // Curves without a NIST name, such as secp256k1, get no such line.
  if (const char* nist = EC_curve_nid2nist(curve)) {
    out += kKeyIndent;
    out += "NIST CURVE: ";
    out += nist;
    out += '\n';
  }
  return true;
}

// The "Subject Public Key Info" block as X509_print_ex writes it, or nothing to leave it to OpenSSL.
std::optional<std::string> publicKeyBlock(X509* cert) {
  X509_PUBKEY* spki = X509_get_X509_PUBKEY(cert);
  ASN1_OBJECT* algorithm = nullptr;
  X509_ALGOR* parameters = nullptr;
  if (!spki || X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, &parameters, spki) != 1) return std::nullopt;
  // The certificate keeps ownership of the key, so it is not freed here.
  EVP_PKEY* key = X509_get0_pubkey(cert);
  ERR_clear_error();
  if (!key) return std::nullopt;
  char name[128];
  int nameLength = OBJ_obj2txt(name, sizeof name, algorithm, 0);
  // The returned length is that of the full name, so a value of 128 or more means the buffer holds
  // a cut-off name.
  if (nameLength <= 0 || nameLength >= static_cast<int>(sizeof name)) return std::nullopt;
  std::string out = "        Subject Public Key Info:\n            Public Key Algorithm: ";
  out.append(name, static_cast<std::size_t>(nameLength));
  out += '\n';
  bool written = false;
  int type = EVP_PKEY_get_base_id(key);
  // Key type and algorithm identifier must both match; an RSASSA-PSS key, for example, goes to
  // OpenSSL's printer.
  if (type == EVP_PKEY_RSA && OBJ_obj2nid(algorithm) == NID_rsaEncryption) {
    written = appendRsaKey(out, key);
  } else if (type == EVP_PKEY_EC && OBJ_obj2nid(algorithm) == NID_X9_62_id_ecPublicKey && parameters) {
    int parameterType = 0;
    const void* parameter = nullptr;
    X509_ALGOR_get0(nullptr, &parameterType, &parameter, parameters);
    // A named curve is stored as an OID. Curve parameters spelled out in full have another type,
    // give NID_undef and are left to OpenSSL.
    int curve = parameterType == V_ASN1_OBJECT ? OBJ_obj2nid(static_cast<const ASN1_OBJECT*>(parameter)) : NID_undef;
    written = curve != NID_undef && appendEcKey(out, key, curve);
  }
  ERR_clear_error();
  // A helper may have failed after appending some lines, so the partial text is dropped as a
  // whole.
  if (!written) return std::nullopt;
  return out;
}
}  // namespace

X509Certificate X509Certificate::fromDer(const std::vector<std::uint8_t>& der) {
  // Makes the message below describe this decode and not an earlier failure on the thread.
  ERR_clear_error();
  const unsigned char* p = der.data();
  detail::X509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  if (!x) throw CertificateParsingException("Could not parse certificate: " + detail::takeError());
  // d2i_X509 stops after one certificate and ignores what follows, so the end is checked here.
  if (p != der.data() + der.size())
    throw CertificateParsingException("Could not parse certificate: extra data after the certificate");
  // The caller's bytes are stored as given, not encoded again.
  auto impl = std::make_shared<Impl>(Impl{std::shared_ptr<X509>(std::move(x)), der, hashOf(der)});
  return X509Certificate(std::move(impl));
}

X509Certificate X509Certificate::fromNative(x509_st* cert) {
  if (!cert) throw IllegalArgumentException("certificate is null");
  std::vector<std::uint8_t> der = detail::derOf(cert);
  if (der.empty()) throw CertificateEncodingException("cannot encode certificate: " + detail::takeError());
  std::size_t h = hashOf(der);
  // The caller keeps its own reference; this adds the one that the X509Ptr below releases. It
  // comes after the steps that can throw, so a failure there leaks nothing.
  X509_up_ref(cert);
  auto impl = std::make_shared<Impl>(Impl{std::shared_ptr<X509>(detail::X509Ptr(cert)), std::move(der), h});
  return X509Certificate(std::move(impl));
}

X500Principal X509Certificate::getSubjectX500Principal() const {
  // The name belongs to the certificate; fromNative copies it, so the principal may outlive this
  // object.
  return X500Principal::fromNative(X509_get_subject_name(native()));
}

X500Principal X509Certificate::getIssuerX500Principal() const {
  return X500Principal::fromNative(X509_get_issuer_name(native()));
}

// Big-endian magnitude without a sign byte: 0x1234 gives the bytes 12 34. Serial number zero gives
// an empty vector, the same as a failed conversion.
std::vector<std::uint8_t> X509Certificate::getSerialNumber() const {
  detail::BignumPtr bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(native()), nullptr));
  if (!bn) return {};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(BN_num_bytes(bn.get())));
  BN_bn2bin(bn.get(), out.data());
  return out;
}

std::string X509Certificate::getSerialNumberHex() const {
  detail::BignumPtr bn(ASN1_INTEGER_to_BN(X509_get0_serialNumber(native()), nullptr));
  if (!bn) return {};
  detail::OpenSslMemPtr<char> hex(BN_bn2hex(bn.get()));
  std::string out(hex ? hex.get() : "");
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // BN_bn2hex writes whole bytes, so leading zeros are cut: "0A1B" ends as "a1b". A serial of zero
  // would lose all its digits and is returned as "0".
  std::size_t nz = out.find_first_not_of('0');
  if (nz == std::string::npos) return "0";
  return out.substr(nz);
}

std::chrono::sys_seconds X509Certificate::getNotBefore() const {
  return timeOf(X509_get0_notBefore(native()));
}

std::chrono::sys_seconds X509Certificate::getNotAfter() const {
  return timeOf(X509_get0_notAfter(native()));
}

// -1 means not a CA, INT_MAX a CA without a path length limit. A limit of 0 is returned as 0, so
// callers must not treat 0 as "no limit".
int X509Certificate::getBasicConstraints() const {
  if (!(X509_get_extension_flags(native()) & EXFLAG_CA)) return -1;
  long len = X509_get_pathlen(native());
  return len < 0 ? INT_MAX : static_cast<int>(len);
}

security::PublicKey X509Certificate::getPublicKey() const {
  // Null when the key is malformed or of a type the library cannot load.
  EVP_PKEY* key = X509_get0_pubkey(native());
  if (!key) throw RuntimeException("certificate has no usable public key: " + detail::takeError());
  return security::PublicKey::fromNative(key);
}

// Returning normally means that the signature matches; each other outcome throws. X509_verify
// gives 0 for a signature that does not match and a negative value when the check could not be
// carried out.
void X509Certificate::verify(const security::PublicKey& key) const {
  ERR_clear_error();
  int rc = X509_verify(native(), key.native());
  if (rc == 1) {
    ERR_clear_error();
    return;
  }
  // Read before takeError gets at the queue, because the reason code of the earliest error chooses
  // the exception type below.
  unsigned long e = ERR_peek_error();
  std::string text = detail::takeError("Signature does not match.");
  if (rc == 0) throw SignatureException("Signature does not match.");
  int reason = ERR_GET_REASON(e);
  if (reason == EVP_R_UNKNOWN_DIGEST || reason == ASN1_R_UNKNOWN_SIGNATURE_ALGORITHM ||
      reason == ASN1_R_UNKNOWN_MESSAGE_DIGEST_ALGORITHM)
    throw NoSuchAlgorithmException(text);
  if (reason == ASN1_R_WRONG_PUBLIC_KEY_TYPE || reason == EVP_R_DIFFERENT_KEY_TYPES ||
      reason == EVP_R_OPERATION_NOT_SUPPORTED_FOR_THIS_KEYTYPE)
    throw InvalidKeyException(text);
  throw SignatureException(text);
}

// A cheap filter to use before verify: false rules the key out, true just means that it may fit. A
// certificate signed with sha256WithRSAEncryption gives false for an EC key.
bool X509Certificate::isOfSignatureKeyType(const security::PublicKey& key) const {
  // The test the crypto library's signature check makes first for algorithms that name a digest
  // and a key type; the others (RSASSA-PSS, EdDSA) are left to verify.
  int digest = NID_undef;
  int keyType = NID_undef;
  // An algorithm missing from the library's table is not ruled out here; verify then reports it.
  if (!OBJ_find_sigid_algs(X509_get_signature_nid(native()), &digest, &keyType)) return true;
  if (digest == NID_undef || keyType == NID_undef) return true;
  bool fits = EVP_PKEY_is_a(key.native(), OBJ_nid2sn(keyType)) == 1;
  ERR_clear_error();
  return fits;
}

std::vector<std::string> X509Certificate::getCaIssuersUris() const {
  std::vector<std::string> out;
  detail::AuthorityInfoAccessPtr aia(
      static_cast<AUTHORITY_INFO_ACCESS*>(X509_get_ext_d2i(native(), NID_info_access, nullptr, nullptr)));
  ERR_clear_error();
  // Null covers a missing extension as well as one that does not decode; both give an empty list.
  if (!aia) return out;
  for (int i = 0; i < sk_ACCESS_DESCRIPTION_num(aia.get()); ++i) {
    ACCESS_DESCRIPTION* ad = sk_ACCESS_DESCRIPTION_value(aia.get(), i);
    // Entries for other access methods, such as OCSP, and locations that are not URIs are passed
    // over.
    if (OBJ_obj2nid(ad->method) != NID_ad_ca_issuers || ad->location->type != GEN_URI) continue;
    const ASN1_IA5STRING* uri = ad->location->d.uniformResourceIdentifier;
    // ASN.1 strings carry their own length, so a NUL inside the URI is kept and does not cut it
    // short.
    out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)), static_cast<std::size_t>(ASN1_STRING_length(uri)));
  }
  return out;
}

// Returns DNS names and IP addresses in one list, in certificate order and without a mark of their
// kind. Other kinds, such as e-mail addresses and URIs, are left out.
std::vector<std::string> X509Certificate::getSubjectAlternativeNames() const {
  std::vector<std::string> out;
  detail::GeneralNamesPtr names(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(native(), NID_subject_alt_name, nullptr, nullptr)));
  ERR_clear_error();
  if (!names) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* n = sk_GENERAL_NAME_value(names.get(), i);
    if (n->type == GEN_DNS) {
      out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(n->d.dNSName)),
                       static_cast<std::size_t>(ASN1_STRING_length(n->d.dNSName)));
    } else if (n->type == GEN_IPADD) {
      const ASN1_OCTET_STRING* ip = n->d.iPAddress;
      char buf[INET6_ADDRSTRLEN];
      int len = ASN1_STRING_length(ip);
      // The length alone tells the family: 4 bytes are IPv4, 16 are IPv6. Any other length gives 0
      // and the entry is skipped.
      int family = len == 4 ? AF_INET : len == 16 ? AF_INET6 : 0;
      if (family && inet_ntop(family, ASN1_STRING_get0_data(ip), buf, sizeof buf)) out.emplace_back(buf);
    }
  }
  return out;
}

std::string X509Certificate::toString() const {
  detail::BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio) throw RuntimeException("out of memory");
  // Names as UTF-8 rather than \XX escapes; controls stay escaped.
  const unsigned long nameFlags = XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB;
  if (auto keyBlock = publicKeyBlock(native())) {
    // The sections before the key, the key, then the sections after it; a section that fails
    // ends the text there, as it would in one call.
    const unsigned long before = X509_FLAG_NO_PUBKEY | X509_FLAG_NO_IDS | X509_FLAG_NO_EXTENSIONS |
                                 X509_FLAG_NO_SIGDUMP | X509_FLAG_NO_AUX;
    // Leaves out the flags for identifiers, extensions, signature and trust data, so these are
    // printed here. The sections already written, and the key, are switched off, so none appears
    // twice.
    const unsigned long after = X509_FLAG_NO_HEADER | X509_FLAG_NO_VERSION | X509_FLAG_NO_SERIAL |
                                X509_FLAG_NO_SIGNAME | X509_FLAG_NO_ISSUER | X509_FLAG_NO_VALIDITY |
                                X509_FLAG_NO_SUBJECT | X509_FLAG_NO_PUBKEY;
    if (X509_print_ex(bio.get(), native(), nameFlags, before) == 1 &&
        BIO_write(bio.get(), keyBlock->data(), static_cast<int>(keyBlock->size())) == static_cast<int>(keyBlock->size()))
      X509_print_ex(bio.get(), native(), nameFlags, after);
  } else {
    // The result is not checked: if printing fails part way, the text so far is returned.
    X509_print_ex(bio.get(), native(), nameFlags, 0);
  }
  ERR_clear_error();
  // Closing line feeds are removed before escapeControls runs; it would turn the last one into a
  // visible \x0A.
  std::string text = detail::bioText(bio.get());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return escapeControls(text);
}

}  // namespace tls::platform::x509
