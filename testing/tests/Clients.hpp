// Minimal clients for the fixture tests: blocking sockets with receive/send time-outs,
// so a misbehaving fixture fails a test instead of hanging it.
#pragma once

#include "testing/Pki.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_session_st SSL_SESSION;

namespace testclient {

// Connected TCP socket to 127.0.0.1:port with time-outs; throws on failure.
int connectTcp(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(5));
bool sendAll(int fd, const std::string& data);
// Reads until end of stream; nullopt when the time-out struck first.
std::optional<std::string> readAll(int fd);
// Sends a request on a fresh connection and reads the whole answer.
std::string exchange(std::uint16_t port, const std::string& request);
// Whether a recv on fd times out without data and without end of stream.
bool staysSilent(int fd);

struct TlsOptions {
    std::optional<std::string> sni{};
    std::optional<fixtures::Cert> clientCert{};
    int maxVersion = 0;
    SSL_SESSION* session = nullptr;   // offered for resumption
    bool rejectServer = false;        // abort the handshake once the server's chain arrived
};

class TlsClient {
public:
    // Runs the handshake over fd (taking it over); ok() tells whether it succeeded.
    TlsClient(int fd, const TlsOptions& options);
    ~TlsClient();
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    std::vector<fixtures::Bytes> peerChain() const;   // as sent, leaf first
    std::string version() const;
    bool write(const std::string& data);
    std::optional<std::string> readAll();             // until close_notify or end of stream
    SSL_SESSION* session() const;                     // owned by the client
    SSL* ssl() const { return ssl_; }

private:
    int fd_{};
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    bool ok_ = false;
    std::string error_{};
};

struct CommandResult {
    int status = -1;
    std::string output{};   // stdout and stderr together
};
// Runs a shell command line; the arguments are ours, never outside input.
CommandResult run(const std::string& commandLine);
std::string quote(const std::string& s);

}  // namespace testclient
