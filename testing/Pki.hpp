// Certificate generator on the OpenSSL API, for tests.
//
//   fixtures::Pki pki;                                   // root CA -> intermediate CA (EC P-256)
//   fixtures::Cert leaf = pki.leaf(fixtures::CertTemplate::server("localhost"));
//   auto chain = pki.chain(leaf);                        // {leaf, intermediate, root}
//   fixtures::writePem(dir / "chain.pem", chain);
//
//   fixtures::CertTemplate certTemplate;
//   certTemplate.subject = fixtures::Name()
//       .add("C", "NL", fixtures::StrType::Printable)
//       .add("CN", "Zoë", fixtures::StrType::Bmp)
//       .plus("UID", "x1");                                // same (multi-valued) RDN as the CN
//   certTemplate.dnsNames = {"shop.example.test"};
//   certTemplate.ipAddresses = {"127.0.0.1", "::1"};
//   certTemplate.addOcsp("http://127.0.0.1:1/ocsp").addCaIssuers("http://127.0.0.1:1/ca.cer");
//   certTemplate.validFrom = -std::chrono::hours(48); certTemplate.validTo = -std::chrono::hours(24);  // expired
//   fixtures::Cert c = fixtures::issue(certTemplate, &pki.intermediate());   // nullptr: self-signed
//
// Serials are unique within the process (random high half, counter low half).
// Certificates and keys are reference counted handles; copies share the native object.
// The key type of Pki applies to its two CAs; a leaf takes CertTemplate::keyType (or CertTemplate::key).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
typedef struct X509_name_st X509_NAME;

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

enum class KeyType { EcP256, Rsa2048, Rsa1024 };

class Key {
public:
    static Key generate(KeyType type = KeyType::EcP256);
    // One key per type for the whole process (RSA generation is slow).
    static Key cached(KeyType type = KeyType::EcP256);

    EVP_PKEY* get() const { return key_.get(); }   // native handle, owned by this object
    KeyType type() const { return type_; }
    std::string pem() const;          // private key, PKCS#8 PEM, unencrypted
    Bytes der() const;                // private key, PKCS#8 DER
    std::string publicPem() const;    // SubjectPublicKeyInfo PEM
    void writePem(const std::filesystem::path& file) const;

private:
    std::shared_ptr<EVP_PKEY> key_{};
    KeyType type_ = KeyType::EcP256;
};

// ASN.1 string type of a name attribute. Values are given as UTF-8 and are converted
// for Bmp (UTF-16BE) and Universal (UTF-32BE); the other types take the bytes as given
// (so an invalid PrintableString can be made on purpose).
enum class StrType { Utf8, Printable, Ia5, Bmp, Teletex, Universal };

struct NameAttribute {
    std::string oid{};      // short name ("CN", "O", "emailAddress", ...) or dotted OID ("2.5.4.3")
    std::string value{};    // UTF-8
    StrType type = StrType::Utf8;
};

// A distinguished name as a list of RDNs in encoding order (first = most significant,
// e.g. C before CN). Each RDN holds one or more attributes.
class Name {
public:
    Name() = default;
    // Shortcut: a name with one CN (UTF8String).
    static Name cn(std::string_view commonName);
    // Starts a new RDN.
    Name& add(std::string_view oid, std::string_view value, StrType type = StrType::Utf8);
    // Adds to the last RDN (multi-valued RDN); starts one when there is none.
    Name& plus(std::string_view oid, std::string_view value, StrType type = StrType::Utf8);

    const std::vector<std::vector<NameAttribute>>& rdns() const { return rdns_; }
    bool empty() const { return rdns_.empty(); }
    // A new native name; the caller frees it with X509_NAME_free. Throws on a bad OID.
    X509_NAME* toX509() const;
    Bytes der() const;

private:
    std::vector<std::vector<NameAttribute>> rdns_{};
};

enum class AiaMethod { CaIssuers, Ocsp };

struct AccessDescription {
    AiaMethod method = AiaMethod::CaIssuers;
    std::string uri{};
};

struct BasicConstraints {
    bool ca = false;
    int pathLen = -1;      // -1: no pathLenConstraint
    bool critical = true;
};

struct CertTemplate {
    Name subject = Name::cn("fixture");
    KeyType keyType = KeyType::EcP256;
    std::optional<Key> key{};                       // use this key instead of making one
    std::vector<std::string> dnsNames{};            // SAN dNSName entries, in order
    std::vector<std::string> ipAddresses{};         // SAN iPAddress entries ("127.0.0.1", "::1")
    std::vector<std::string> emails{};              // SAN rfc822Name entries
    std::vector<std::string> uris{};                // SAN uniformResourceIdentifier entries
    std::vector<AccessDescription> aia{};           // authorityInfoAccess, in this order; none: no extension
    std::optional<BasicConstraints> basicConstraints{};
    bool keyUsage = true;                         // CA: keyCertSign|cRLSign|digitalSignature; else digitalSignature(|keyEncipherment for RSA)
    std::vector<std::string> extendedKeyUsage{};    // e.g. {"serverAuth", "clientAuth"}; empty: none
    bool keyIdentifiers = true;                   // subjectKeyIdentifier and authorityKeyIdentifier
    std::chrono::seconds validFrom = -std::chrono::hours(1);    // relative to now
    std::chrono::seconds validTo = std::chrono::hours(24 * 365);
    std::optional<std::uint64_t> serial{};          // default: unique in the process
    std::string digest = "SHA256";

    CertTemplate& addCaIssuers(std::string uri) { aia.push_back({AiaMethod::CaIssuers, std::move(uri)}); return *this; }
    CertTemplate& addOcsp(std::string uri) { aia.push_back({AiaMethod::Ocsp, std::move(uri)}); return *this; }

    // Presets.
    // A CA: basicConstraints CA:true (critical), subject CN=<cn>.
    static CertTemplate ca(std::string_view cn, int pathLen = -1);
    // A TLS server/client leaf: CN=<cn>, SAN DNS <cn> (when it is not an IP literal) plus
    // "localhost", IP 127.0.0.1 and ::1, EKU serverAuth+clientAuth, basicConstraints CA:false.
    static CertTemplate server(std::string_view cn = "localhost");
};

class Cert {
public:
    Cert() = default;
    X509* get() const { return cert_.get(); }       // native handle, owned by this object
    const Key& key() const { return key_; }         // its private key
    explicit operator bool() const { return cert_ != nullptr; }

    Bytes der() const;
    std::string derString() const;                  // the same DER bytes in a std::string
    std::string pem() const;                        // "-----BEGIN CERTIFICATE-----\n..."
    std::string subjectText() const;                // RFC 2253 form (OpenSSL XN_FLAG_RFC2253)
    std::string issuerText() const;
    Bytes subjectDer() const;
    std::string sha256Hex() const;                  // fingerprint of the DER, lower-case hex
    void writePem(const std::filesystem::path& file) const;
    void writeDer(const std::filesystem::path& file) const;

    // Wraps a native certificate (takes a reference) with an optional key.
    static Cert wrap(X509* cert, Key key = {});
    static Cert fromPem(std::string_view pem);
    static Cert fromDer(const Bytes& der);

private:
    std::shared_ptr<X509> cert_{};
    Key key_{};
};

// Signs a certificate for certTemplate; issuer == nullptr makes it self-signed.
Cert issue(const CertTemplate& certTemplate, const Cert* issuer);

// A root CA and an intermediate CA below it (pathLen 0: it signs leaves only), made once
// per object.
class Pki {
public:
    explicit Pki(KeyType type = KeyType::EcP256,
                 std::string_view rootCn = "Fixture Root CA",
                 std::string_view intermediateCn = "Fixture Intermediate CA");
    const Cert& root() const { return root_; }
    const Cert& intermediate() const { return intermediate_; }
    // Signed by the intermediate.
    Cert leaf(const CertTemplate& certTemplate) const;
    Cert leaf(std::string_view cn = "localhost") const { return leaf(CertTemplate::server(cn)); }
    // Signed by the root.
    Cert leafFromRoot(const CertTemplate& certTemplate) const;
    // {leaf, intermediate, root}
    std::vector<Cert> chain(const Cert& leaf) const { return {leaf, intermediate_, root_}; }

private:
    Cert root_{};
    Cert intermediate_{};
};

// PEM text of all certificates, in order.
std::string pemOf(const std::vector<Cert>& certs);
void writePem(const std::filesystem::path& file, const std::vector<Cert>& certs);
// A degenerate PKCS#7 SignedData (certificates only), DER, certificates in the given order.
Bytes pkcs7Der(const std::vector<Cert>& certs);
// All certificates of a PEM text (empty when there is none).
std::vector<Cert> certsFromPem(std::string_view pem);

std::string toString(const Bytes& bytes);
Bytes toBytes(std::string_view bytes);

}  // namespace fixtures
