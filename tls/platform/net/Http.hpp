#pragma once
// A small HTTP/1.1 client over our sockets: direct or through an HTTP proxy (CONNECT tunnel for
// https, absolute form for http), with connect and read time-outs and proxy credentials that are
// given only to the configured proxy and only after it asked for them.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tls/platform/core/SecretChars.hpp"
#include "tls/platform/net/Socket.hpp"
#include "tls/platform/net/Url.hpp"
#include "tls/platform/ssl/SSLSocketFactory.hpp"

namespace tls::platform::net {

class Proxy {
 public:
  enum class Type { DIRECT, HTTP };
  // IllegalArgumentException("port out of range:<port>") outside 0-65535.
  static Proxy http(std::string host, int port);
  static Proxy noProxy() { return Proxy(); }
  Type type() const noexcept { return type_; }
  const std::string& host() const noexcept { return host_; }
  int port() const noexcept { return port_; }

 private:
  Type type_ = Type::DIRECT;
  std::string host_;
  int port_ = 0;
};

class PasswordAuthentication {
 public:
  PasswordAuthentication(std::string user, core::SecretChars password)
      : user_(std::move(user)), password_(std::move(password)) {}
  PasswordAuthentication(const PasswordAuthentication& o) : user_(o.user_), password_(o.password_.clone()) {}
  PasswordAuthentication(PasswordAuthentication&&) = default;
  const std::string& getUserName() const noexcept { return user_; }
  const core::SecretChars& getPassword() const noexcept { return password_; }

 private:
  std::string user_;
  core::SecretChars password_;
};

class Authenticator {
 public:
  enum class RequestorType { PROXY, SERVER };
  virtual ~Authenticator() = default;
  virtual std::optional<PasswordAuthentication> getPasswordAuthentication(RequestorType type, const std::string& host,
                                                                          int port, const std::string& scheme) = 0;
};

class HttpURLConnection {
 public:
  explicit HttpURLConnection(Url url, std::optional<Proxy> proxy = std::nullopt,
                             std::shared_ptr<Authenticator> authenticator = nullptr);
  ~HttpURLConnection();
  HttpURLConnection(const HttpURLConnection&) = delete;
  HttpURLConnection& operator=(const HttpURLConnection&) = delete;

  // Milliseconds; 0 means no limit. IllegalArgumentException("timeouts can't be negative").
  void setConnectTimeout(int ms);
  void setReadTimeout(int ms);
  // An end for the whole exchange (every connect, handshake, read and redirect), on top of the
  // connect and read time-outs: SocketTimeoutException once it has passed.
  void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { deadline_ = deadline; }
  // For https; without one a context with the built-in trusted certificates is used.
  void setSSLSocketFactory(std::shared_ptr<ssl::SSLSocketFactory> factory) { factory_ = std::move(factory); }
  void setMaxBodyBytes(std::size_t bytes) { maxBodyBytes_ = bytes; }
  void setInstanceFollowRedirects(bool follow) { followRedirects_ = follow; }

  // Opens the connection (for https with its handshake) and sends nothing.
  // SocketTimeoutException for connect and read time-outs; other IOExceptions otherwise.
  void connect();
  // Sends the GET (following redirects within the same scheme, at most 20) and reads the head.
  int getResponseCode();
  const std::string& getResponseMessage();
  std::optional<std::string> getHeaderField(const std::string& name);
  // The body. IOException("Server returned HTTP response code: N for URL: U") for N >= 400, and
  // when the body is longer than the limit (1 MiB by default).
  std::vector<std::uint8_t> readBody();
  // The TLS socket of an https connection after connect(), else null.
  std::shared_ptr<ssl::SSLSocket> getSslSocket() const { return sslSocket_; }
  const Url& getURL() const noexcept { return url_; }
  void disconnect();

 private:
  struct Response {
    int status = 0;
    std::string statusLine;
    std::string reason;
    std::multimap<std::string, std::string> headers;  // lower-case names
    std::optional<std::string> header(const std::string& name) const;
  };
  void open(const Url& url);
  std::shared_ptr<Socket> connectTcp(const std::string& host, int port);
  void tunnel(const Url& url);
  std::string readHead(Socket& s);
  Response parseHead(const std::string& head);
  std::optional<PasswordAuthentication> proxyCredentials(const Response& r);
  void request();
  std::vector<std::uint8_t> readBodyOf(Socket& s, const Response& r);

  Url url_;
  std::optional<Proxy> proxy_;
  std::shared_ptr<Authenticator> authenticator_;
  std::shared_ptr<ssl::SSLSocketFactory> factory_;
  int connectTimeoutMs_ = 0;
  int readTimeoutMs_ = 0;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::size_t maxBodyBytes_ = 1024 * 1024;
  bool followRedirects_ = true;
  std::shared_ptr<Socket> socket_;  // what requests go over (the TLS socket for https)
  std::shared_ptr<ssl::SSLSocket> sslSocket_;
  std::string pending_;  // bytes read past the head
  std::optional<Response> response_;
  std::optional<std::vector<std::uint8_t>> body_;
};

}  // namespace tls::platform::net
