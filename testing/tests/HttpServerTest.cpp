/*
 * Tests the scripted HTTP fixture server over its plain and TLS listeners. Each test sets up
 * routes, sends hand-written requests through the test clients, and checks both the raw answer and
 * the requests the server recorded. Most requests go through exchange(), which opens a new
 * connection and reads to end of stream, so those tests also rely on the server closing after its
 * answer.
 */
#include "Clients.hpp"
#include "testing/HttpServer.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace fixtures;
using testclient::exchange;

namespace {

// Status code and body of a raw answer.
struct Reply {
    int status = 0;
    std::string head, body;
};

// An answer that is too short or has no blank line gives status 0 and empty strings. The body is
// left as sent, with any chunk framing still in it.
Reply parse(const std::string& raw) {
    Reply r;
    auto end = raw.find("\r\n\r\n");
    if (raw.size() < 12 || end == std::string::npos) return r;
    r.status = std::stoi(raw.substr(9, 3));
    // Keeps the blank line, so that a search for a header between two line ends also matches the
    // last header.
    r.head = raw.substr(0, end + 4);
    r.body = raw.substr(end + 4);
    return r;
}

}  // namespace

TEST(HttpServer, ScriptedAnswersRepeatTheLastAndUnknownPathsGive404) {
    HttpServer http;
    // Each request takes the next answer in the list, and the last one stays: 503, 200, 200.
    http.route("/flaky", {HttpAnswer::withStatus(503, "busy"), HttpAnswer::ok("ready", "text/plain")});
    http.route("/upd/current", HttpAnswer::ok("catalog"));
    http.route("/upd/current?exact=1", HttpAnswer::withStatus(410));
    // The cases run in order, which matters for /flaky, whose answer depends on how often it was
    // asked before.
    struct Case {
        std::string target;
        int status;
        std::string body;
    } cases[] = {
        {"/flaky", 503, "busy"},
        {"/flaky", 200, "ready"},
        {"/flaky", 200, "ready"},
        {"/upd/current?Prg=Quayhand&v=1.2", 200, "catalog"},   // the query does not take part in routing
        {"/upd/current?exact=1", 410, ""},                     // unless a route names it exactly
        {"/nothing", 404, "not found\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Reply r = parse(exchange(http.port(), "GET " + c.target + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_NE(r.head.find("\r\nConnection: close\r\n"), std::string::npos);
        // The length must match the body byte for byte: 10 for the 404 text with its newline, 0
        // for the empty 410.
        EXPECT_NE(r.head.find("\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n"), std::string::npos);
    }
    // Six cases with one connection each.
    EXPECT_EQ(http.connectionCount(), 6);
    EXPECT_EQ(http.requestsFor("/flaky").size(), 3u);
}

TEST(HttpServer, RecordsRequestBytesHeadersAndBodies) {
    HttpServer http;
    exchange(http.port(), "GET /a%20b.bz2?x=1&y HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Odd:  spaced \r\nAccept: */*\r\n\r\n");
    exchange(http.port(), "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello");
    exchange(http.port(), "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    {
        // A client that waits for 100 Continue before its body.
        int fd = testclient::connectTcp(http.port());
        ASSERT_TRUE(testclient::sendAll(fd, "PUT /e HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n"));
        // The interim answer has 25 bytes: 21 for the status line and two line ends of two bytes.
        // MSG_WAITALL collects them even if they arrive in pieces.
        std::string interim(25, '\0');
        ASSERT_EQ(::recv(fd, interim.data(), interim.size(), MSG_WAITALL), 25);
        EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
        // Sent only after the interim answer, so a server that waited for the body without sending
        // 100 would fail above on the receive time-out.
        ASSERT_TRUE(testclient::sendAll(fd, "xyz"));
        EXPECT_EQ(testclient::readAll(fd).value_or("").substr(0, 12), "HTTP/1.1 404");
        ::close(fd);
    }
    // None of the four paths has a route, yet each request must be recorded together with its
    // body.
    auto reqs = http.requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[3].body, "xyz");
    EXPECT_EQ(reqs[0].requestLine, "GET /a%20b.bz2?x=1&y HTTP/1.1");
    // The path stays percent-encoded, and the query is split off without its question mark.
    EXPECT_EQ(reqs[0].path, "/a%20b.bz2");
    EXPECT_EQ(reqs[0].query, "x=1&y");
    // The head keeps the exact bytes, odd spaces included, while the parsed headers below are
    // trimmed.
    EXPECT_EQ(reqs[0].head, "GET /a%20b.bz2?x=1&y HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Odd:  spaced \r\nAccept: */*\r\n\r\n");
    EXPECT_EQ(reqs[0].headers, (Headers{{"Host", "127.0.0.1"}, {"X-Odd", "spaced"}, {"Accept", "*/*"}}));
    // Looked up in lower case to show that the case of header names does not matter.
    EXPECT_EQ(reqs[0].header("x-odd"), "spaced");
    EXPECT_FALSE(reqs[0].tls);
    EXPECT_EQ(reqs[1].body, "hello");
    // The chunks of 3 and 2 bytes are joined, and their framing is gone.
    EXPECT_EQ(reqs[2].body, "abcde");
    // Connections are numbered from 1, and this was the third.
    EXPECT_EQ(reqs[2].connection, 3);
}

TEST(HttpServer, BrokenAnswersBehaveAsScripted) {
    HttpServer http;
    // Announces all 10 bytes but sends only the first 4 before closing.
    http.route("/trunc", HttpAnswer::truncated("0123456789", 4));
    http.route("/close", HttpAnswer::closeWithoutAnswer());
    HttpAnswer chunked = HttpAnswer::ok("chunked body of some length");
    chunked.chunked = true;
    http.route("/chunked", chunked);
    http.route("/redirect", HttpAnswer::redirect(302, "/trunc"));

    Reply t = parse(exchange(http.port(), "GET /trunc HTTP/1.1\r\n\r\n"));
    EXPECT_NE(t.head.find("Content-Length: 10\r\n"), std::string::npos);
    EXPECT_EQ(t.body, "0123");
    // An empty string means that the connection ended; a time-out would have made exchange()
    // throw.
    EXPECT_EQ(exchange(http.port(), "GET /close HTTP/1.1\r\n\r\n"), "");
    Reply c = parse(exchange(http.port(), "GET /chunked HTTP/1.1\r\n\r\n"));
    EXPECT_NE(c.head.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_EQ(c.head.find("Content-Length"), std::string::npos);
    // The 27 bytes go out as chunks of 10, 10 and 7, with sizes in hexadecimal, so 10 is written
    // as a. A chunk of size 0 ends the body.
    EXPECT_EQ(c.body, "a\r\nchunked bo\r\na\r\ndy of some\r\n7\r\n length\r\n0\r\n\r\n");
    Reply r = parse(exchange(http.port(), "GET /redirect HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(r.status, 302);
    EXPECT_NE(r.head.find("\r\nLocation: /trunc\r\n"), std::string::npos);
    // HEAD must bring no body, even on a route that otherwise sends 4 bytes.
    Reply h = parse(exchange(http.port(), "HEAD /trunc HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(h.body, "");
}

TEST(HttpServer, StalledRouteNeverAnswersAndDoesNotHoldUpTheServer) {
    // Held by pointer so that the server can be destroyed in the middle of the test, while the
    // client is still connected.
    auto http = std::make_unique<HttpServer>();
    http->route("/stall", HttpAnswer::stall());
    int fd = testclient::connectTcp(http->port());
    ASSERT_TRUE(testclient::sendAll(fd, "GET /stall HTTP/1.1\r\n\r\n"));
    // Makes sure that the request has arrived, so the silence checked next is the stall itself.
    ASSERT_TRUE(http->waitForRequests(1));
    EXPECT_TRUE(testclient::staysSilent(fd));
    http.reset();   // must return although the client still holds the connection
    // An empty text means end of stream. Had the server left the connection open, the 300 ms
    // time-out set by staysSilent() would give nullopt.
    EXPECT_EQ(testclient::readAll(fd), "");
    ::close(fd);
}

TEST(HttpServer, HttpsListenerSharesRoutesAndRecordsTlsAndSni) {
    Pki pki;
    Cert leaf = pki.leaf("localhost");
    HttpServer http({.tls = TlsIdentity{pki.chain(leaf)}, .keepAlive = true});
    http.route("/root.cer", HttpAnswer::ok(pki.root().derString(), "application/pkix-cert"));
    ASSERT_NE(http.tlsPort(), 0);
    EXPECT_EQ(http.tlsUrl("/root.cer", "localhost"), "https://localhost:" + std::to_string(http.tlsPort()) + "/root.cer");
    {
        testclient::TlsClient client(testclient::connectTcp(http.tlsPort()), {.sni = "localhost"});
        ASSERT_TRUE(client.ok()) << client.error();
        EXPECT_EQ(client.peerChain().size(), 3u);
        // Two requests on one connection (keepAlive); the second asks to close.
        ASSERT_TRUE(client.write("GET /root.cer HTTP/1.1\r\nHost: localhost\r\n\r\n"
                                 "GET /none HTTP/1.1\r\nConnection: close\r\n\r\n"));
        std::string all = client.readAll().value_or("");
        // Both answers arrive in one text. Only the second is a 404, so its status line marks
        // where the first answer ends.
        auto second = all.find("HTTP/1.1 404");
        ASSERT_NE(second, std::string::npos) << all;
        Reply first = parse(all.substr(0, second));
        EXPECT_EQ(first.status, 200);
        EXPECT_EQ(toBytes(first.body), pki.root().der());
    }
    // Plain listener, same routes.
    EXPECT_EQ(parse(exchange(http.port(), "GET /root.cer HTTP/1.1\r\nConnection: close\r\n\r\n")).status, 200);
    auto reqs = http.requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_TRUE(reqs[0].tls);
    EXPECT_EQ(reqs[0].sni, "localhost");
    // Both TLS requests share a connection, so three requests make two connections, one of them
    // TLS.
    EXPECT_EQ(reqs[0].connection, reqs[1].connection);
    EXPECT_FALSE(reqs[2].tls);
    EXPECT_EQ(http.tlsConnectionCount(), 1);
    EXPECT_EQ(http.connectionCount(), 2);
}
