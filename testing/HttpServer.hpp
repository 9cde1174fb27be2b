// HTTP/1.1 server on 127.0.0.1 for client tests: a plain listener and, optionally, an
// HTTPS listener (own chain and key), both serving the same routes and recording into
// the same log. One thread per connection; every answer carries `Connection: close`
// and the connection is closed after it (unless keepAlive is set).
//
//   fixtures::HttpServer http;                                   // plain only
//   http.route("/root.cer", fixtures::HttpAnswer::ok(pki.root().derString(), "application/pkix-cert"));
//   http.route("/flaky", {fixtures::HttpAnswer::withStatus(503), fixtures::HttpAnswer::ok("x")}); // last repeats
//   http.route("/old", fixtures::HttpAnswer::redirect(302, "/root.cer"));
//   ... GET http.url("/root.cer") ...
//   auto reqs = http.requests();   // reqs[0].requestLine == "GET /root.cer HTTP/1.1"
//
//   fixtures::HttpServer https({.tls = fixtures::TlsIdentity{pki.chain(leaf)}});
//   https.tlsUrl("/x")  -> "https://127.0.0.1:<tlsPort>/x"
//
// Routing: the exact request target first, then its path without the query, then the
// handler (setHandler), else 404. An answer can also truncate its body, close without
// answering, trickle its body byte by byte, or stall (never answer; the connection is held until the client goes away
// or the server stops).
#pragma once

#include "testing/Pki.hpp"
#include "testing/RequestLog.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fixtures {

using Headers = std::vector<std::pair<std::string, std::string>>;

// First value of a header, case-insensitive name; nullopt when absent.
std::optional<std::string> findHeader(const Headers& headers, std::string_view name);

struct HttpAnswer {
  enum class Action {
    Normal,
    Truncate,            // headers announce the full body, only truncateAt bytes are sent, then close
    CloseWithoutAnswer,  // close as soon as the request was read
    Stall,               // never answer
    Trickle,             // the body one byte at a time, trickleInterval apart
  };
  int status = 200;
  std::string reason{};  // empty: the standard phrase for the status
  Headers headers{};     // sent as given; Content-Length is added unless present or chunked
  std::string body{};
  Action action = Action::Normal;
  std::size_t truncateAt = 0;
  std::chrono::milliseconds trickleInterval{0};
  bool chunked = false;  // send the body with Transfer-Encoding: chunked (in a few chunks)

  static HttpAnswer ok(std::string body, std::string contentType = "application/octet-stream");
  static HttpAnswer withStatus(int status, std::string body = {});
  static HttpAnswer redirect(int status, std::string location);
  static HttpAnswer truncated(std::string body, std::size_t sentBytes);
  static HttpAnswer closeWithoutAnswer();
  static HttpAnswer stall();
  static HttpAnswer trickled(std::string body, std::chrono::milliseconds interval);
};

struct HttpRequest {
    std::string requestLine{};   // exact bytes of the first line, without CR LF
    std::string head{};          // exact bytes of the whole head, request line to the blank line included
    std::string method{};
    std::string target{};        // as sent ("/a?b" or, for proxies, "http://h/a")
    std::string path{};          // target without the query
    std::string query{};         // after '?', without it ("" when none)
    std::string version{};       // "HTTP/1.1"
    Headers headers{};           // in order, names as sent
    std::string body{};          // after Content-Length or chunked decoding
    bool tls = false;
    std::string sni{};           // for TLS: the server name the client sent
    int connection = 0;        // 1-based index of the connection it came on

    std::optional<std::string> header(std::string_view name) const { return findHeader(headers, name); }
};

struct TlsIdentity {
    std::vector<Cert> chain{};   // chain[0] is the server certificate; sent in this order
    std::optional<Key> key{};    // default: chain[0].key()
};

struct HttpServerOptions {
    bool plain = true;                     // open the plain listener
    std::optional<TlsIdentity> tls{};        // open the HTTPS listener
    bool keepAlive = false;                // serve several requests per connection (no Connection: close)
};

class HttpServer : public RequestLog<HttpRequest> {
public:
    HttpServer();
    explicit HttpServer(HttpServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const;            // plain listener (0 when off)
    std::uint16_t tlsPort() const;         // HTTPS listener (0 when off)
    std::string url(std::string_view pathAndQuery = "/", std::string_view host = "127.0.0.1") const;
    std::string tlsUrl(std::string_view pathAndQuery = "/", std::string_view host = "127.0.0.1") const;

    // Replaces the route's queue. Answers are used in order; the last one repeats.
    void route(std::string target, HttpAnswer answer);
    void route(std::string target, std::vector<HttpAnswer> answers);
    // Called for requests no route matches; nullopt gives 404.
    void setHandler(std::function<std::optional<HttpAnswer>(const HttpRequest&)> handler);

    std::vector<HttpRequest> requestsFor(std::string_view path) const;   // by path (no query)
    int connectionCount() const;           // both listeners
    int tlsConnectionCount() const;

    void stop();                           // idempotent; the destructor calls it

    struct Impl;
private:
    std::unique_ptr<Impl> impl_{};
};

}  // namespace fixtures
