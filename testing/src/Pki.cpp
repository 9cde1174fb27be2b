#include "testing/Pki.hpp"

#include "Net.hpp"

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace fixtures {

namespace {

// The reason comes from OpenSSL's error queue, so call this after a failing OpenSSL call and
// before anything clears the queue.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + detail::opensslErrors());
}

// data points into the BIO's own buffer, so the text is copied before the caller's BioPtr frees
// it. The length comes from the BIO and not from a terminator, so binary DER passes through too.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(n));
}

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

BioPtr memBio() {
    BioPtr b(BIO_new(BIO_s_mem()));
    if (!b) fail("BIO_new");
    return b;
}

// DER of an OpenSSL object through its i2d_ function.
template <typename T>
Bytes derOf(int (*i2d)(const T*, unsigned char**), const T* object, const std::string& what) {
    // Given a null pointer, i2d allocates the buffer itself and leaves it to the caller, hence the
    // OPENSSL_free after the copy.
    unsigned char* out = nullptr;
    int len = i2d(object, &out);
    if (len < 0) fail(what);
    Bytes b(out, out + len);
    OPENSSL_free(out);
    return b;
}

void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One test is enough: a failed open leaves the stream failed, and the write then does nothing.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// UTF-8 to code points; bad sequences become U+FFFD.
std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx
        // 4. Any other lead byte, or a sequence cut off by the end of the string, moves on by one
        // byte, so later text is still decoded.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + static_cast<std::size_t>(n) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte, then appends six bits per following byte. E2 82
        // AC gives 2, then 2<<6|2 = 0x82, then 0x82<<6|0x2C = 0x20AC.
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

// Returns the content bytes and sets *asn1Type to the matching tag. The first four types take the
// input unchanged and unchecked, so a PrintableString can hold characters that the type does not
// allow. Bmp and Universal are re-encoded as big-endian units of two and four bytes.
std::string encodeValue(std::string_view utf8, StrType type, int* asn1Type) {
    switch (type) {
    case StrType::Utf8: *asn1Type = V_ASN1_UTF8STRING; return std::string(utf8);
    case StrType::Printable: *asn1Type = V_ASN1_PRINTABLESTRING; return std::string(utf8);
    case StrType::Ia5: *asn1Type = V_ASN1_IA5STRING; return std::string(utf8);
    case StrType::Teletex: *asn1Type = V_ASN1_T61STRING; return std::string(utf8);
    case StrType::Bmp: {
        *asn1Type = V_ASN1_BMPSTRING;
        std::string out;
        for (char32_t cp : codePoints(utf8)) {
            auto put = [&](unsigned u) {
                out.push_back(static_cast<char>(u >> 8));
                out.push_back(static_cast<char>(u & 0xFF));
            };
            if (cp >= 0x10000) {   // surrogate pair
                // U+1F600 leaves 0xF600 here: the upper bits 0x3D give D83D and the low ten bits
                // 0x200 give DE00.
                cp -= 0x10000;
                put(0xD800 + static_cast<unsigned>(cp >> 10));
                put(0xDC00 + static_cast<unsigned>(cp & 0x3FF));
            } else {
                put(static_cast<unsigned>(cp));
            }
        }
        return out;
    }
    case StrType::Universal: {
        *asn1Type = V_ASN1_UNIVERSALSTRING;
        std::string out;
        for (char32_t cp : codePoints(utf8))
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((cp >> shift) & 0xFF));
        return out;
    }
    }
    *asn1Type = V_ASN1_UTF8STRING;
    return std::string(utf8);
}

// Puts a half chosen once per process above a counter that grows by one per call, so serials
// differ within a run. With high at 0x01000000 the first serial is 0x0100000000000001.
std::uint64_t nextSerial() {
    static std::atomic<std::uint32_t> counter{1};
    static const std::uint32_t high = [] {
        std::uint32_t h = 0;
        RAND_bytes(reinterpret_cast<unsigned char*>(&h), sizeof h);
        return (h & 0x7FFFFFFFu) | 0x01000000u;   // positive, never tiny
    }();
    return (static_cast<std::uint64_t>(high) << 32) | counter++;
}

// value uses OpenSSL's configuration syntax. Some values are computed from the certificates in
// ctx, so those must already hold the key or extension needed. X509_add_ext stores a copy, so ext
// is freed here.
void addExt(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
    if (!ext) fail("extension " + std::string(OBJ_nid2sn(nid)) + "=" + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Serves DNS, e-mail and URI names alike, since GENERAL_NAME keeps all three as an IA5String and
// type tells them apart. The set0 call hands s to gn, so only gn is freed later.
GENERAL_NAME* uriName(int type, const std::string& value) {
    GENERAL_NAME* gn = GENERAL_NAME_new();
    ASN1_IA5STRING* s = ASN1_IA5STRING_new();
    ASN1_STRING_set(s, value.data(), static_cast<int>(value.size()));
    GENERAL_NAME_set0_value(gn, type, s);
    return gn;
}

GENERAL_NAME* ipName(const std::string& ip) {
    ASN1_OCTET_STRING* os = a2i_IPADDRESS(ip.c_str());
    if (!os) throw std::invalid_argument("not an IP address: " + ip);
    GENERAL_NAME* gn = GENERAL_NAME_new();
    GENERAL_NAME_set0_value(gn, GEN_IPADD, os);
    return gn;
}

// A failed parse is an ordinary answer here, so the error queue is emptied to keep it out of a
// later message from fail(). That also drops errors queued before the call.
bool isIpLiteral(std::string_view s) {
    ASN1_OCTET_STRING* os = a2i_IPADDRESS(std::string(s).c_str());
    ERR_clear_error();
    if (!os) return false;
    ASN1_OCTET_STRING_free(os);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- Key

Key Key::generate(KeyType type) {
    EVP_PKEY* pkey = nullptr;
    switch (type) {
    case KeyType::EcP256: pkey = EVP_EC_gen("P-256"); break;
    case KeyType::Rsa2048: pkey = EVP_RSA_gen(2048); break;
    case KeyType::Rsa1024: pkey = EVP_RSA_gen(1024); break;
    }
    if (!pkey) fail("key generation");
    Key k;
    k.key_.reset(pkey, EVP_PKEY_free);
    k.type_ = type;
    return k;
}

// The lock stays held during generation, so threads that ask for the same type at once wait for
// one key instead of each making their own. The returned copy shares its EVP_PKEY with the cache,
// so certificates built from it have the same public key.
Key Key::cached(KeyType type) {
    static std::mutex mutex;
    static std::map<KeyType, Key> keys;
    std::lock_guard lock(mutex);
    auto it = keys.find(type);
    if (it == keys.end()) it = keys.emplace(type, generate(type)).first;
    return it->second;
}

std::string Key::pem() const {
    auto b = memBio();
    if (!PEM_write_bio_PrivateKey(b.get(), get(), nullptr, nullptr, 0, nullptr, nullptr)) fail("PEM key");
    return bioText(b.get());
}

// The null cipher and password make this unencrypted PKCS#8.
Bytes Key::der() const {
    auto b = memBio();
    if (!i2d_PKCS8PrivateKey_bio(b.get(), get(), nullptr, nullptr, 0, nullptr, nullptr)) fail("DER key");
    return toBytes(bioText(b.get()));
}

std::string Key::publicPem() const {
    auto b = memBio();
    if (!PEM_write_bio_PUBKEY(b.get(), get())) fail("PEM public key");
    return bioText(b.get());
}

void Key::writePem(const std::filesystem::path& file) const { writeBytes(file, pem()); }

// ---------------------------------------------------------------- Name

Name Name::cn(std::string_view commonName) {
    Name n;
    n.add("CN", commonName);
    return n;
}

// Each call starts a new RDN, while plus() joins the last one. add("CN", "a").plus("O", "b") gives
// one RDN with two attributes; using add() for both gives two RDNs. On an empty name plus() acts
// as add().
Name& Name::add(std::string_view oid, std::string_view value, StrType type) {
    rdns_.push_back({NameAttribute{std::string(oid), std::string(value), type}});
    return *this;
}

Name& Name::plus(std::string_view oid, std::string_view value, StrType type) {
    if (rdns_.empty()) return add(oid, value, type);
    rdns_.back().push_back(NameAttribute{std::string(oid), std::string(value), type});
    return *this;
}

// The caller owns the result. Until it is returned nothing else holds the name, so each failure
// path frees it before throwing.
X509_NAME* Name::toX509() const {
    X509_NAME* name = X509_NAME_new();
    for (const auto& rdn : rdns_) {
        bool first = true;
        for (const auto& attr : rdn) {
            // With 0 as the last argument, short names, long names and dotted OIDs are all
            // accepted.
            ASN1_OBJECT* obj = OBJ_txt2obj(attr.oid.c_str(), 0);
            if (!obj) {
                X509_NAME_free(name);
                throw std::invalid_argument("unknown attribute type: " + attr.oid);
            }
            int asn1Type = 0;
            std::string bytes = encodeValue(attr.value, attr.type, &asn1Type);
            X509_NAME_ENTRY* ne = X509_NAME_ENTRY_create_by_OBJ(
                nullptr, obj, asn1Type, reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<int>(bytes.size()));
            ASN1_OBJECT_free(obj);
            if (!ne) {
                X509_NAME_free(name);
                fail("name entry " + attr.oid);
            }
            // set -1: into the RDN of the previous entry (multi-valued RDN)
            int ok = X509_NAME_add_entry(name, ne, -1, first ? 0 : -1);
            // X509_NAME_add_entry stores a duplicate, so ne is freed on success and failure alike.
            X509_NAME_ENTRY_free(ne);
            if (!ok) {
                X509_NAME_free(name);
                fail("name entry " + attr.oid);
            }
            first = false;
        }
    }
    return name;
}

Bytes Name::der() const {
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> n(toX509(), X509_NAME_free);
    return derOf(i2d_X509_NAME, n.get(), "name DER");
}

// ---------------------------------------------------------------- CertTemplate presets

CertTemplate CertTemplate::ca(std::string_view cn, int pathLen) {
    CertTemplate s;
    s.subject = Name::cn(cn);
    s.basicConstraints = BasicConstraints{true, pathLen, true};
    s.validTo = std::chrono::hours(24 * 3650);
    return s;
}

CertTemplate CertTemplate::server(std::string_view cn) {
    CertTemplate s;
    s.subject = Name::cn(cn);
    if (!isIpLiteral(cn) && cn != "localhost") s.dnsNames.emplace_back(cn);
    s.dnsNames.emplace_back("localhost");
    s.ipAddresses = {"127.0.0.1", "::1"};
    s.extendedKeyUsage = {"serverAuth", "clientAuth"};
    s.basicConstraints = BasicConstraints{false, -1, true};
    return s;
}

// ---------------------------------------------------------------- Cert

Cert Cert::wrap(X509* cert, Key key) {
    Cert c;
    // Takes a reference of its own, so the caller must still release the one it holds, as
    // certsFromPem() and issue() do. fromPem() and fromDer() instead adopt the reference that
    // parsing returned.
    X509_up_ref(cert);
    c.cert_.reset(cert, X509_free);
    c.key_ = std::move(key);
    return c;
}

// Reads just the first certificate in the text; certsFromPem() carries on to the following ones.
Cert Cert::fromPem(std::string_view pem) {
    BioPtr b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    X509* x = PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr);
    if (!x) fail("PEM certificate");
    Cert c;
    c.cert_.reset(x, X509_free);
    return c;
}

Cert Cert::fromDer(const Bytes& der) {
    const unsigned char* p = der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (!x) fail("DER certificate");
    Cert c;
    c.cert_.reset(x, X509_free);
    return c;
}

Bytes Cert::der() const { return derOf(i2d_X509, get(), "certificate DER"); }

std::string Cert::derString() const { return toString(der()); }

std::string Cert::pem() const {
    auto b = memBio();
    if (!PEM_write_bio_X509(b.get(), get())) fail("certificate PEM");
    return bioText(b.get());
}

// The RFC 2253 form puts the last RDN first: a name built as CN=a, then O=b prints as O=b,CN=a.
static std::string nameText(const X509_NAME* n) {
    auto b = memBio();
    X509_NAME_print_ex(b.get(), n, 0, XN_FLAG_RFC2253);
    return bioText(b.get());
}

std::string Cert::subjectText() const { return nameText(X509_get_subject_name(get())); }
std::string Cert::issuerText() const { return nameText(X509_get_issuer_name(get())); }

Bytes Cert::subjectDer() const { return derOf(i2d_X509_NAME, X509_get_subject_name(get()), "subject DER"); }

// Fingerprint over the DER encoding, two digits per byte: 0xA7 gives index 10, then 7, so "a7".
// The 32 bytes make 64 characters.
std::string Cert::sha256Hex() const {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    X509_digest(get(), EVP_sha256(), md, &n);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out.push_back(hex[md[i] >> 4]);
        out.push_back(hex[md[i] & 15]);
    }
    return out;
}

void Cert::writePem(const std::filesystem::path& file) const { writeBytes(file, pem()); }
void Cert::writeDer(const std::filesystem::path& file) const { writeBytes(file, derString()); }

// ---------------------------------------------------------------- issue

Cert issue(const CertTemplate& certTemplate, const Cert* issuer) {
    Key key = certTemplate.key ? *certTemplate.key : Key::generate(certTemplate.keyType);
    const EVP_PKEY* signKey = issuer ? issuer->key().get() : key.get();
    if (!signKey) throw std::invalid_argument("issuer has no private key");

    std::shared_ptr<X509> holder(X509_new(), X509_free);
    X509* x = holder.get();
    X509_set_version(x, 2);
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    BIGNUM* bn = BN_new();
    std::uint64_t sv = certTemplate.serial ? *certTemplate.serial : nextSerial();
    BN_set_word(bn, sv);
    BN_to_ASN1_INTEGER(bn, serial);
    BN_free(bn);
    X509_set_serialNumber(x, serial);
    ASN1_INTEGER_free(serial);

    X509_NAME* subject = certTemplate.subject.toX509();
    X509_set_subject_name(x, subject);
    X509_NAME_free(subject);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->get()) : X509_get_subject_name(x));

    std::time_t now = std::time(nullptr);
    ASN1_TIME* t = ASN1_TIME_adj(nullptr, now, 0, static_cast<long>(certTemplate.validFrom.count()));
    X509_set1_notBefore(x, t);
    ASN1_TIME_adj(t, now, 0, static_cast<long>(certTemplate.validTo.count()));
    X509_set1_notAfter(x, t);
    ASN1_TIME_free(t);
    X509_set_pubkey(x, key.get());

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer->get() : x, x, nullptr, nullptr, 0);

    if (certTemplate.basicConstraints) {
        std::string v = certTemplate.basicConstraints->critical ? "critical," : "";
        v += certTemplate.basicConstraints->ca ? "CA:TRUE" : "CA:FALSE";
        if (certTemplate.basicConstraints->ca && certTemplate.basicConstraints->pathLen >= 0)
            v += ",pathlen:" + std::to_string(certTemplate.basicConstraints->pathLen);
        addExt(x, &ctx, NID_basic_constraints, v);
    }
    bool isCa = certTemplate.basicConstraints && certTemplate.basicConstraints->ca;
    if (certTemplate.keyUsage) {
        std::string v = isCa ? "critical,keyCertSign,cRLSign,digitalSignature" : "critical,digitalSignature";
        if (!isCa && EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA) v += ",keyEncipherment";
        addExt(x, &ctx, NID_key_usage, v);
    }
    if (!certTemplate.extendedKeyUsage.empty()) {
        std::string v;
        for (const auto& e : certTemplate.extendedKeyUsage) v += (v.empty() ? "" : ",") + e;
        addExt(x, &ctx, NID_ext_key_usage, v);
    }
    if (certTemplate.keyIdentifiers) {
        addExt(x, &ctx, NID_subject_key_identifier, "hash");
        addExt(x, &ctx, NID_authority_key_identifier, "keyid:always");
    }
    if (!certTemplate.dnsNames.empty() || !certTemplate.ipAddresses.empty() || !certTemplate.emails.empty() ||
        !certTemplate.uris.empty()) {
        GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
        for (const auto& d : certTemplate.dnsNames) sk_GENERAL_NAME_push(names, uriName(GEN_DNS, d));
        for (const auto& ip : certTemplate.ipAddresses) sk_GENERAL_NAME_push(names, ipName(ip));
        for (const auto& e : certTemplate.emails) sk_GENERAL_NAME_push(names, uriName(GEN_EMAIL, e));
        for (const auto& u : certTemplate.uris) sk_GENERAL_NAME_push(names, uriName(GEN_URI, u));
        X509_add1_ext_i2d(x, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT);
        GENERAL_NAMES_free(names);
    }
    if (!certTemplate.aia.empty()) {
        AUTHORITY_INFO_ACCESS* aia = sk_ACCESS_DESCRIPTION_new_null();
        for (const auto& a : certTemplate.aia) {
            ACCESS_DESCRIPTION* ad = ACCESS_DESCRIPTION_new();
            ASN1_OBJECT_free(ad->method);
            ad->method = OBJ_nid2obj(a.method == AiaMethod::Ocsp ? NID_ad_OCSP : NID_ad_ca_issuers);
            GENERAL_NAME_free(ad->location);
            ad->location = uriName(GEN_URI, a.uri);
            sk_ACCESS_DESCRIPTION_push(aia, ad);
        }
        X509_add1_ext_i2d(x, NID_info_access, aia, 0, X509V3_ADD_DEFAULT);
        AUTHORITY_INFO_ACCESS_free(aia);
    }

    const EVP_MD* md = nullptr;
    int keyId = EVP_PKEY_get_base_id(signKey);
    if (keyId != EVP_PKEY_ED25519 && keyId != EVP_PKEY_ED448) {
        md = EVP_get_digestbyname(certTemplate.digest.c_str());
        if (!md) throw std::invalid_argument("unknown digest " + certTemplate.digest);
    }
    if (!X509_sign(x, const_cast<EVP_PKEY*>(signKey), md)) fail("X509_sign");

    Cert c = Cert::wrap(x, key);
    return c;
}

// ---------------------------------------------------------------- Pki

Pki::Pki(KeyType type, std::string_view rootCn, std::string_view intermediateCn) {
    CertTemplate r = CertTemplate::ca(rootCn);
    r.keyType = type;
    root_ = issue(r, nullptr);
    CertTemplate i = CertTemplate::ca(intermediateCn, 0);
    i.keyType = type;
    i.validTo = std::chrono::hours(24 * 1825);
    intermediate_ = issue(i, &root_);
}

Cert Pki::leaf(const CertTemplate& certTemplate) const { return issue(certTemplate, &intermediate_); }
Cert Pki::leafFromRoot(const CertTemplate& certTemplate) const { return issue(certTemplate, &root_); }

// ---------------------------------------------------------------- helpers

std::string pemOf(const std::vector<Cert>& certs) {
    std::string out;
    // Keeps the given order, so a server chain must be passed leaf first.
    for (const auto& c : certs) out += c.pem();
    return out;
}

void writePem(const std::filesystem::path& file, const std::vector<Cert>& certs) { writeBytes(file, pemOf(certs)); }

Bytes pkcs7Der(const std::vector<Cert>& certs) {
    // Signed data with certificates but no signer, a common way to carry a bundle.
    // PKCS7_add_certificate takes its own references, so certs stays valid.
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(PKCS7_new(), PKCS7_free);
    PKCS7_set_type(p7.get(), NID_pkcs7_signed);
    PKCS7_content_new(p7.get(), NID_pkcs7_data);
    for (const auto& c : certs) PKCS7_add_certificate(p7.get(), c.get());
    return derOf(i2d_PKCS7, p7.get(), "PKCS#7 DER");
}

std::vector<Cert> certsFromPem(std::string_view pem) {
    std::vector<Cert> out;
    BioPtr b(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    // Blocks of other kinds, such as a private key between two certificates, are skipped. The loop
    // ends at the end of the text or at the first certificate that does not parse, and those read
    // so far are returned.
    while (X509* x = PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr)) {
        Cert c = Cert::wrap(x);
        X509_free(x);
        out.push_back(c);
    }
    // Running out of input leaves an error in the queue, which would otherwise show up in the text
    // of a later failure.
    ERR_clear_error();
    return out;
}

std::string toString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes toBytes(std::string_view bytes) { return Bytes(bytes.begin(), bytes.end()); }

}  // namespace fixtures
