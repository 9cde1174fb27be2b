#include "Clients.hpp"
#include "testing/TlsServer.hpp"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <unistd.h>

using namespace fixtures;
using testclient::TlsClient;
using testclient::TlsOptions;

namespace {

// Turns certificates into their encodings so that chains can be compared byte for byte, order and
// duplicates included.
std::vector<Bytes> ders(const std::vector<Cert>& certs) {
    std::vector<Bytes> out;
    for (const auto& c : certs) out.push_back(c.der());
    return out;
}

// Every test gets a fresh hierarchy. The leaf must stay declared after pki, because members are
// initialised in declaration order and its initialiser uses pki.
struct TlsServerTest : ::testing::Test {
    Pki pki;
    Cert leaf = pki.leaf("shop.example.test");
};

}  // namespace

TEST_F(TlsServerTest, PresentsTheChainAsGivenAndRecordsWhatTheClientDid) {
    // Odd order and a duplicate must reach the client untouched.
    std::vector<Cert> chain{leaf, pki.root(), pki.intermediate(), pki.intermediate()};
    TlsServer server({.chain = chain});
    {
        TlsClient client(testclient::connectTcp(server.port()), {.sni = "shop.example.test"});
        ASSERT_TRUE(client.ok()) << client.error();
        EXPECT_EQ(client.peerChain(), ders(chain));
        ASSERT_TRUE(client.write("hello"));
    }
    {
        TlsClient client(testclient::connectTcp(server.port()), {});
        ASSERT_TRUE(client.ok()) << client.error();
    }
    ASSERT_TRUE(server.waitForConnections(2));
    auto recs = server.connections();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_TRUE(recs[0].sniPresent);
    EXPECT_EQ(recs[0].sni, "shop.example.test");
    EXPECT_EQ(recs[0].appData, "hello");
    EXPECT_FALSE(recs[1].sniPresent);
    // A connection without SNI adds an empty string here; sniPresent is what tells a missing name
    // from an empty one.
    EXPECT_EQ(server.snisSeen(), (std::vector<std::string>{"shop.example.test", ""}));
    EXPECT_EQ(server.handshakeCount(), 2);
    EXPECT_EQ(server.acceptCount(), 2);
    // Only the first client wrote anything, the five bytes of "hello".
    EXPECT_EQ(server.appBytesReceived(), 5u);
}

TEST_F(TlsServerTest, AnAbortedHandshakeStillCountsItsHelloAndSni) {
    TlsServer server({.chain = {leaf, pki.intermediate()}});
    {
        TlsClient client(testclient::connectTcp(server.port()), {.sni = "shop.example.test", .rejectServer = true});
        EXPECT_FALSE(client.ok());
    }
    ASSERT_TRUE(server.waitForConnections(1));
    auto rec = server.connections().at(0);
    // The ClientHello, SNI included, arrives before the server sends its certificate, so both are
    // already known when the client refuses.
    EXPECT_TRUE(rec.helloSeen);
    EXPECT_FALSE(rec.handshakeOk);
    EXPECT_FALSE(rec.error.empty());
    EXPECT_EQ(server.helloCount(), 1);
    EXPECT_EQ(server.handshakeCount(), 0);
    EXPECT_EQ(server.snisSeen(), std::vector<std::string>{"shop.example.test"});
}

TEST_F(TlsServerTest, NeverResumesASessionTheClientOffers) {
    // Capped at TLS 1.2 because TLS 1.3 delivers session tickets after the handshake, and a
    // session taken right after connecting might then hold nothing to resume.
    TlsServer server({.chain = {leaf}, .maxVersion = TLS1_2_VERSION});
    SSL_SESSION* first = nullptr;
    {
        TlsClient client(testclient::connectTcp(server.port()), {});
        ASSERT_TRUE(client.ok()) << client.error();
        EXPECT_EQ(client.version(), "TLSv1.2");
        // SSL_get1_session takes a reference of its own, so the session outlives this client and
        // needs the SSL_SESSION_free below.
        first = SSL_get1_session(client.ssl());
    }
    {
        TlsClient client(testclient::connectTcp(server.port()), {.session = first});
        ASSERT_TRUE(client.ok()) << client.error();
        EXPECT_FALSE(SSL_session_reused(client.ssl()));
    }
    SSL_SESSION_free(first);
    ASSERT_TRUE(server.waitForConnections(2));
    EXPECT_EQ(server.handshakeCount(), 2);
    EXPECT_EQ(server.reusedCount(), 0);
}

TEST_F(TlsServerTest, ChoosesTheChainBySni) {
    Cert other = issue(CertTemplate::server("localhost"), nullptr);
    TlsServer server({.chain = {leaf, pki.intermediate()}, .chainsBySni = {{"LocalHost", {other}}}});
    TlsClient named(testclient::connectTcp(server.port()), {.sni = "localhost"});
    TlsClient plain(testclient::connectTcp(server.port()), {});
    ASSERT_TRUE(named.ok() && plain.ok());
    EXPECT_EQ(named.peerChain(), ders({other}));
    EXPECT_EQ(plain.peerChain(), ders({leaf, pki.intermediate()}));
}

TEST_F(TlsServerTest, RequiredClientCertificateIsRecorded) {
    Cert clientCert = pki.leaf("client");
    TlsServer server({.chain = {leaf}, .clientAuth = ClientAuth::Require, .clientCas = {pki.root()}});
    {
        TlsClient client(testclient::connectTcp(server.port()), {.clientCert = clientCert});
        ASSERT_TRUE(client.ok()) << client.error();
        // The CA list the server asked with.
        STACK_OF(X509_NAME)* cas = SSL_get_client_CA_list(client.ssl());
        ASSERT_EQ(sk_X509_NAME_num(cas), 1);
        // X509_NAME_cmp returns 0 for equal names.
        EXPECT_EQ(X509_NAME_cmp(sk_X509_NAME_value(cas, 0), X509_get_subject_name(pki.root().get())), 0);
        client.write("x");   // TLS 1.3: the server sees the certificate once the client speaks
    }
    {
        TlsClient client(testclient::connectTcp(server.port()), {});
        // With TLS 1.3 the refusal may only show on the first read.
        if (client.ok()) {
            client.write("x");
            // A failed read and an end without data both count as a refusal, since value_or turns
            // the missing value into an empty string.
            EXPECT_FALSE(client.readAll().value_or("").size());
        }
    }
    ASSERT_TRUE(server.waitForConnections(2));
    auto recs = server.connections();
    ASSERT_TRUE(recs[0].handshakeOk) << recs[0].error;
    // Record 0 belongs to the client with the certificate because its block ended before the
    // second client connected.
    EXPECT_EQ(recs[0].clientChain, ders({clientCert}));
    EXPECT_FALSE(recs[1].handshakeOk);
    EXPECT_EQ(server.handshakeCount(), 1);
}

TEST_F(TlsServerTest, StallAndCloseModes) {
    {
        TlsServer server({.chain = {leaf}, .mode = TlsMode::StallAfterAccept});
        int fd = testclient::connectTcp(server.port());
        // These bytes are no TLS record. A server that processed them would answer with an alert
        // or close, so silence shows that it left them alone.
        ASSERT_TRUE(testclient::sendAll(fd, std::string(300, 'x')));   // no ClientHello answer comes
        EXPECT_TRUE(testclient::staysSilent(fd));
        // Waits for the accept, not for a finished connection, as a stalled one does not finish by
        // itself.
        ASSERT_TRUE(server.waitForAccepts(1));
        ::close(fd);
        EXPECT_EQ(server.handshakeCount(), 0);
    }
    {
        TlsServer server({.chain = {leaf}, .mode = TlsMode::CloseAfterAccept});
        TlsClient client(testclient::connectTcp(server.port()), {});
        EXPECT_FALSE(client.ok());
        ASSERT_TRUE(server.waitForConnections(1));
        EXPECT_EQ(server.handshakeCount(), 0);
    }
    // A stalled connection the client keeps open must not keep the server from stopping.
    auto server = std::make_unique<TlsServer>(TlsServerOptions{.chain = {leaf}, .mode = TlsMode::StallAfterAccept});
    // The server is held by pointer so that the test can destroy it while this descriptor is still
    // open.
    int fd = testclient::connectTcp(server->port());
    // Without this wait the server might be stopped before it has accepted anything, and the case
    // would prove nothing.
    ASSERT_TRUE(server->waitForAccepts(1));
    // Must return while the client side is still open; closing the descriptor first would end the
    // stall and hide a hang.
    server.reset();
    ::close(fd);
}
