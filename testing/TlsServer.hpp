// TLS server on 127.0.0.1 (ephemeral port) built on plain OpenSSL, as an independent
// peer for client tests. It presents the configured chain exactly as given (order and
// duplicates kept; the key must match chain[0]); it issues no session tickets and keeps
// no session cache, so a second handshake is never resumed by its doing.
//
//   fixtures::Pki pki;
//   auto leaf = pki.leaf("localhost");
//   fixtures::TlsServer server({.chain = {leaf, pki.intermediate(), pki.intermediate()}});
//   ... connect a client to 127.0.0.1:server.port() ...
//   server.waitForConnections(1);
//   auto rec = server.connections().at(0);   // rec.sni, rec.handshakeOk, rec.appData, ...
//
// After a handshake the server reads and records application bytes until the peer closes
// (or `response` is sent, when set, after the first bytes arrive).
// Modes: StallAfterAccept accepts TCP and never reads or writes (the client times out);
// CloseAfterAccept closes each connection at once (the client's handshake fails).
// Every wait inside uses poll with a time-out; the destructor stops and joins everything.
#pragma once

#include "testing/Pki.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

enum class TlsMode { Normal, StallAfterAccept, CloseAfterAccept };
enum class ClientAuth { None, Request, Require };

struct TlsServerOptions {
    std::vector<Cert> chain{};                 // sent in this order; chain[0] is the end-entity
    std::optional<Key> key{};                  // default: chain[0].key()
    // Other chains by SNI host name (exact, case-insensitive); the default chain above is
    // used when no SNI came or the name is not listed.
    std::map<std::string, std::vector<Cert>> chainsBySni{};
    TlsMode mode = TlsMode::Normal;
    ClientAuth clientAuth = ClientAuth::None;
    std::vector<Cert> clientCas{};             // sent as the acceptable CA list; client chains are recorded, not judged
    int minVersion = 0;                      // e.g. TLS1_2_VERSION; 0: OpenSSL default
    int maxVersion = 0;                      // e.g. TLS1_3_VERSION; 0: OpenSSL default
    std::string cipherList{};                  // TLS <= 1.2 (SSL_CTX_set_cipher_list); empty: default
    std::string cipherSuites{};                // TLS 1.3 (SSL_CTX_set_ciphersuites); empty: default
    std::optional<std::string> response{};     // written once after the first application bytes
};

struct TlsConnectionRecord {
    bool helloSeen = false;                  // a ClientHello arrived (also when the handshake failed later)
    bool handshakeOk = false;
    std::string error{};                       // OpenSSL's text when the handshake failed
    bool sniPresent = false;
    std::string sni{};                         // server name sent by the client ("" when none)
    bool sessionReused = false;              // SSL_session_reused on the server side
    std::string version{};                     // e.g. "TLSv1.3"
    std::string cipher{};
    std::vector<Bytes> clientChain{};          // DER, as the client sent it (empty: none)
    std::string appData{};                     // application bytes received after the handshake
    bool closed = false;                     // the connection is over (record final)
};

class TlsServer {
public:
    explicit TlsServer(TlsServerOptions options);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::uint16_t port() const;
    std::string hostPort() const;            // "127.0.0.1:<port>"

    int acceptCount() const;                 // TCP connections accepted
    int helloCount() const;                  // ClientHellos seen (handshakes begun, also aborted ones)
    int handshakeCount() const;              // completed handshakes
    int reusedCount() const;                 // completed handshakes that resumed a session
    std::size_t appBytesReceived() const;    // over all connections
    std::vector<std::string> snisSeen() const;   // one entry per ClientHello ("" when it had no SNI)
    std::vector<TlsConnectionRecord> connections() const;   // in accept order

    // Waits until at least n connections are over (closed records); false on time-out.
    bool waitForConnections(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until at least n TCP connections were accepted.
    bool waitForAccepts(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    void stop();                             // idempotent; the destructor calls it

    struct Impl;
private:
    std::unique_ptr<Impl> impl_{};
};

}  // namespace fixtures
