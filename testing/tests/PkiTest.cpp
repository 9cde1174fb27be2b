#include "Clients.hpp"
#include "testing/Pki.hpp"
#include "testing/TempDir.hpp"

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <set>

using namespace fixtures;
using testclient::quote;
using testclient::run;

namespace {

std::string verify(const TempDir& dir, const Pki& pki, const Cert& leaf) {
    pki.root().writePem(dir / "root.pem");
    pki.intermediate().writePem(dir / "int.pem");
    leaf.writePem(dir / "leaf.pem");
    // Only the root is a trust anchor. The intermediate goes in as untrusted, so it can help to
    // build the path but cannot end it.
    return run("openssl verify -CAfile " + quote((dir / "root.pem").string()) + " -untrusted " +
               quote((dir / "int.pem").string()) + " " + quote((dir / "leaf.pem").string()))
        .output;
}

}  // namespace

TEST(Pki, ChainVerifiesWithTheOpensslCommandAndValidityIsHonoured) {
    TempDir dir;
    Pki pki;
    struct Case {
        const char* name;
        std::chrono::seconds from, to;
        const char* expected;
    } cases[] = {
        {"valid", -std::chrono::hours(1), std::chrono::hours(1), "leaf.pem: OK"},
        {"expired", -std::chrono::hours(48), -std::chrono::hours(24), "certificate has expired"},
        {"not yet valid", std::chrono::hours(24), std::chrono::hours(48), "certificate is not yet valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CertTemplate certTemplate = CertTemplate::server("shop.example.test");
        certTemplate.validFrom = c.from;
        certTemplate.validTo = c.to;
        EXPECT_NE(verify(dir, pki, pki.leaf(certTemplate)).find(c.expected), std::string::npos);
    }
    // Without the intermediate the chain must not verify (the leaf really hangs below it).
    pki.leaf("localhost").writePem(dir / "leaf.pem");
    auto r = run("openssl verify -CAfile " + quote((dir / "root.pem").string()) + " " + quote((dir / "leaf.pem").string()));
    EXPECT_NE(r.status, 0) << r.output;

    // A self-signed certificate verifies against itself only.
    Cert self = issue(CertTemplate::server("self"), nullptr);
    self.writePem(dir / "self.pem");
    EXPECT_EQ(self.subjectText(), self.issuerText());
    r = run("openssl verify -CAfile " + quote((dir / "self.pem").string()) + " " + quote((dir / "self.pem").string()));
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(Pki, ExtensionsShowInTheOpensslText) {
    TempDir dir;
    Pki pki;
    CertTemplate certTemplate = CertTemplate::server("shop.example.test");
    certTemplate.key = Key::cached(KeyType::Rsa2048);
    certTemplate.addOcsp("http://127.0.0.1:9/ocsp")
        .addCaIssuers("http://127.0.0.1:9/int.cer")
        .addCaIssuers("ldap://ldap.example.test/cn=x");
    Cert leaf = pki.leaf(certTemplate);
    leaf.writeDer(dir / "leaf.der");
    auto text = run("openssl x509 -inform DER -noout -text -in " + quote((dir / "leaf.der").string())).output;
    for (const char* want : {"DNS:shop.example.test, DNS:localhost, IP Address:127.0.0.1, IP Address:0:0:0:0:0:0:0:1",
                             "X509v3 Basic Constraints: critical", "CA:FALSE", "Public-Key: (2048 bit)",
                             "TLS Web Server Authentication, TLS Web Client Authentication",
                             "Issuer: CN = Fixture Intermediate CA"}) {
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    }
    // AIA entries in the order given.
    auto ocsp = text.find("OCSP - URI:http://127.0.0.1:9/ocsp");
    auto http = text.find("CA Issuers - URI:http://127.0.0.1:9/int.cer");
    auto ldap = text.find("CA Issuers - URI:ldap://ldap.example.test/cn=x");
    ASSERT_NE(ocsp, std::string::npos) << text;
    ASSERT_NE(http, std::string::npos);
    ASSERT_NE(ldap, std::string::npos);
    EXPECT_LT(ocsp, http);
    EXPECT_LT(http, ldap);

    auto caText = run("openssl x509 -noout -text -in " + quote((pki.root().writePem(dir / "r.pem"), dir / "r.pem").string())).output;
    EXPECT_NE(caText.find("CA:TRUE"), std::string::npos);
    EXPECT_NE(caText.find("Certificate Sign, CRL Sign"), std::string::npos);
}

TEST(Pki, SubjectKeepsStringTypesAndMultiValuedRdns) {
    TempDir dir;
    CertTemplate certTemplate;
    certTemplate.subject = Name()
                       .add("C", "NL", StrType::Printable)
                       .add("O", "Groß & Co", StrType::Utf8)
                       .add("CN", "Zoë", StrType::Bmp)
                       .plus("UID", "x1", StrType::Ia5);
    Cert c = issue(certTemplate, nullptr);
    c.writeDer(dir / "c.der");
    auto parse = run("openssl asn1parse -inform DER -in " + quote((dir / "c.der").string())).output;
    // Each type appears in the subject (and the issuer, as it is self-signed).
    for (const char* want : {"PRINTABLESTRING   :NL", "UTF8STRING        :Groß & Co", "BMPSTRING", "IA5STRING         :x1"})
        EXPECT_NE(parse.find(want), std::string::npos) << want << "\n" << parse;
    // The multi-valued RDN is one SET holding two attributes.
    X509_NAME* n = X509_get_subject_name(c.get());
    ASSERT_EQ(X509_NAME_entry_count(n), 4);
    EXPECT_EQ(X509_NAME_ENTRY_set(X509_NAME_get_entry(n, 2)), X509_NAME_ENTRY_set(X509_NAME_get_entry(n, 3)));
    EXPECT_NE(X509_NAME_ENTRY_set(X509_NAME_get_entry(n, 1)), X509_NAME_ENTRY_set(X509_NAME_get_entry(n, 2)));
    // BMPString holds UTF-16BE.
    const ASN1_STRING* cn = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(n, 2));
    ASSERT_EQ(ASN1_STRING_type(cn), V_ASN1_BMPSTRING);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(cn)), ASN1_STRING_length(cn)),
              std::string("\0Z\0o\0\xEB", 6));
    CertTemplate bad;
    bad.subject = Name().add("noSuchAttribute", "x");
    EXPECT_THROW(issue(bad, nullptr), std::invalid_argument);
}

TEST(Pki, SerialsAreUniqueAndEncodingsRoundTrip) {
    TempDir dir;
    Pki pki;
    std::set<std::string> serials;
    std::vector<Cert> certs{pki.root(), pki.intermediate()};
    for (int i = 0; i < 5; ++i) certs.push_back(pki.leaf("localhost"));
    for (const auto& c : certs) {
        const ASN1_INTEGER* s = X509_get0_serialNumber(c.get());
        // The raw bytes are taken with their length, so a zero byte inside a serial does not cut
        // it short.
        serials.insert(std::string(reinterpret_cast<const char*>(s->data), s->length));
    }
    // The set drops duplicates, so it reaches seven entries (root, intermediate and five leaves of
    // the same name) only if no serial repeats.
    EXPECT_EQ(serials.size(), certs.size());

    std::vector<Cert> chain = pki.chain(certs.back());
    // Decoding and encoding again must give identical bytes, as a signature covers the exact
    // encoding.
    EXPECT_EQ(Cert::fromDer(chain[0].der()).der(), chain[0].der());
    auto back = certsFromPem(pemOf(chain));
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(back[i].der(), chain[i].der());

    // PKCS#7 keeps the given order, checked by the openssl command.
    std::vector<Cert> order{pki.root(), chain[0], pki.intermediate()};
    // PKCS#7 holds its certificates in a SET, which a DER encoder may sort. The order used here,
    // root, leaf, intermediate, follows neither direction of the chain.
    TempDir::writeFile(dir / "b.p7b", toString(pkcs7Der(order)));
    auto printed = run("openssl pkcs7 -inform DER -print_certs -in " + quote((dir / "b.p7b").string()));
    ASSERT_EQ(printed.status, 0) << printed.output;
    // The printed output mixes subject and issuer lines with the PEM blocks, so this also needs
    // certsFromPem to skip the text between them.
    auto fromP7 = certsFromPem(printed.output);
    ASSERT_EQ(fromP7.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(fromP7[i].der(), order[i].der());

    // The key written as PEM belongs to the certificate.
    chain[0].key().writePem(dir / "k.pem");
    chain[0].writePem(dir / "c.pem");
    // One command derives the public key from the private key, the other takes it from the
    // certificate. Both print the same PEM form, so plain string equality proves that they match.
    auto a = run("openssl pkey -pubout -in " + quote((dir / "k.pem").string())).output;
    auto b = run("openssl x509 -noout -pubkey -in " + quote((dir / "c.pem").string())).output;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, chain[0].key().publicPem());
}
