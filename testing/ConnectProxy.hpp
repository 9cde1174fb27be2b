// HTTP proxy on 127.0.0.1 (ephemeral port): `CONNECT host:port` (tunnel) and absolute-form
// `GET http://host:port/path` (forwarded as origin-form, without Proxy-Authorization and
// Proxy-Connection, with Connection: close). It never connects anywhere but loopback.
//
//   fixtures::ConnectProxy proxy({.basic = fixtures::ProxyCredentials{"u", "p"}});
//   proxy.map("shop.example.test:443", tls.port());   // the client never resolves the name
//   ... client with proxy 127.0.0.1:proxy.port() asks for https://shop.example.test/ ...
//   auto r = proxy.requests().at(0);   // r.requestLine, r.credentials, r.status, r.upstreamPort
//
// Where an asked host:port goes, in order: the table ("host:port" exact, then "host" for
// any port; names case-insensitive); then defaultConnectPort / defaultForwardPort when set
// (every other host goes there); then 127.0.0.1, ::1 and localhost as asked; anything else
// is answered with 502 and no connection is made.
// Basic: a request without the right Proxy-Authorization gets 407 with
// `Proxy-Authenticate: Basic realm="<realm>"` and the connection is closed.
// refuseStatus (e.g. 403) answers every request with that status. Stall mode accepts and
// never answers.
#pragma once

#include "testing/HttpServer.hpp"
#include "testing/RequestLog.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

struct ProxyCredentials {
    std::string user{};
    std::string password{};
    bool operator==(const ProxyCredentials&) const = default;
};

struct ConnectProxyOptions {
    std::optional<ProxyCredentials> basic{};     // require Basic with these credentials
    std::string realm = "t";
    std::map<std::string, std::uint16_t> hosts{};   // "host:port" or "host" -> local port on 127.0.0.1
    std::optional<std::uint16_t> defaultConnectPort{};   // CONNECT to any other host goes here
    std::optional<std::uint16_t> defaultForwardPort{};   // GET to any other host goes here
    bool stall = false;
    int refuseStatus = 0;                      // non-zero: answer every request with it
};

struct ProxyRequest {
    std::string requestLine{};                   // exact bytes, without CR LF
    std::string method{};                        // "CONNECT", "GET", ...
    std::string target{};                        // "host:port" for CONNECT, the absolute URL otherwise
    std::string host{};                          // asked host (brackets removed for IPv6)
    std::uint16_t port = 0;                    // asked port (80 when a GET URL has none)
    Headers headers{};
    std::optional<std::string> proxyAuthorization{};   // raw header value
    std::optional<ProxyCredentials> credentials{};     // decoded Basic credentials
    int status = 0;                            // what the proxy answered (200, 407, 502, ...; 0 when stalled)
    std::uint16_t upstreamPort = 0;            // local port it connected to (0: none)
};

class ConnectProxy : public RequestLog<ProxyRequest> {
public:
    ConnectProxy();
    explicit ConnectProxy(ConnectProxyOptions options);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    std::uint16_t port() const;
    std::string hostPort() const;              // "127.0.0.1:<port>"
    std::string url() const;                   // "http://127.0.0.1:<port>"

    // Changes take effect for the next request.
    void map(std::string hostOrHostPort, std::uint16_t localPort);
    void requireBasic(std::optional<ProxyCredentials> credentials);
    void setStall(bool stall);
    void setRefuseStatus(int status);

    int connectCount() const;                  // CONNECT requests seen
    int connectionCount() const;               // TCP connections accepted

    void stop();                               // idempotent; the destructor calls it

    struct Impl;
private:
    std::unique_ptr<Impl> impl_{};
};

}  // namespace fixtures
