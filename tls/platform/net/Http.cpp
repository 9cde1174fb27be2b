#include "tls/platform/net/Http.hpp"

#include <algorithm>
#include <cctype>

#include "tls/platform/core/Codec.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/ssl/SSLContext.hpp"

namespace tls::platform::net {

namespace {

constexpr std::size_t kMaxHead = 64 * 1024;
constexpr int kMaxRedirects = 20;

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

void sendText(Socket& s, const std::string& text) {
  s.writeAll(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string hostForLine(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::shared_ptr<ssl::SSLSocketFactory> defaultFactory() {
  auto ctx = ssl::SSLContext::getInstance("TLS");
  ctx->init(nullptr, nullptr);
  return ctx->getSocketFactory();
}

}  // namespace

Proxy Proxy::http(std::string host, int port) {
  if (port < 0 || port > 65535) throw IllegalArgumentException("port out of range:" + std::to_string(port));
  Proxy p;
  p.type_ = Type::HTTP;
  p.host_ = std::move(host);
  p.port_ = port;
  return p;
}

std::optional<std::string> HttpURLConnection::Response::header(const std::string& name) const {
  auto it = headers.find(lower(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

HttpURLConnection::HttpURLConnection(Url url, std::optional<Proxy> proxy, std::shared_ptr<Authenticator> authenticator)
    : url_(std::move(url)), proxy_(std::move(proxy)), authenticator_(std::move(authenticator)) {
  // Dropping a DIRECT proxy lets the other methods treat a set proxy_ as one to connect through.
  if (proxy_ && proxy_->type() == Proxy::Type::DIRECT) proxy_.reset();
  if (url_.getProtocol() != "http" && url_.getProtocol() != "https")
    throw MalformedURLException("unsupported protocol for a connection: " + url_.getProtocol());
}

void HttpURLConnection::setConnectTimeout(int ms) {
  if (ms < 0) throw IllegalArgumentException("timeouts can't be negative");
  connectTimeoutMs_ = ms;
}

void HttpURLConnection::setReadTimeout(int ms) {
  if (ms < 0) throw IllegalArgumentException("timeouts can't be negative");
  readTimeoutMs_ = ms;
}

HttpURLConnection::~HttpURLConnection() {
  // An exception that left the destructor would terminate the process, so failures while closing
  // are swallowed.
  try {
    disconnect();
  } catch (...) {
  }
}

std::shared_ptr<Socket> HttpURLConnection::connectTcp(const std::string& host, int port) {
  auto s = std::make_shared<Socket>();
  s->setDeadline(deadline_);
  s->connect(InetSocketAddress(host, port), connectTimeoutMs_);
  s->setSoTimeout(readTimeoutMs_);
  return s;
}

std::string HttpURLConnection::readHead(Socket& s) {
  std::string data = std::move(pending_);
  pending_.clear();
  std::uint8_t buf[4096];
  for (;;) {
    auto end = data.find("\r\n\r\n");
    if (end != std::string::npos) {
      // Skips all four bytes of the blank-line mark for the leftover, but the returned head keeps
      // its last CRLF, so even a head without header lines has the line end that parseHead looks
      // for.
      pending_ = data.substr(end + 4);
      return data.substr(0, end + 2);
    }
    // Tested before each read, so a server that never sends a blank line cannot grow the buffer
    // without end; the limit may be passed by one read of up to 4096 bytes.
    if (data.size() > kMaxHead) throw IOException("response head too long");
    std::size_t n = s.read(buf);
    if (n == 0) throw IOException("Unexpected end of file from server");
    data.append(reinterpret_cast<char*>(buf), n);
  }
}

HttpURLConnection::Response HttpURLConnection::parseHead(const std::string& head) {
  Response r;
  std::size_t eol = head.find("\r\n");
  r.statusLine = head.substr(0, eol);
  if (r.statusLine.rfind("HTTP/1.", 0) != 0 || r.statusLine.size() < 12 ||
      !std::isdigit(static_cast<unsigned char>(r.statusLine[9])))
    throw IOException("Invalid HTTP response: " + r.statusLine.substr(0, 80));
  r.status = std::stoi(r.statusLine.substr(9, 3));
  r.reason = r.statusLine.size() > 13 ? r.statusLine.substr(13) : "";
  std::size_t pos = eol + 2;
  while (pos < head.size()) {
    std::size_t next = head.find("\r\n", pos);
    if (next == std::string::npos) next = head.size();
    std::string line = head.substr(pos, next - pos);
    pos = next + 2;
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    r.headers.emplace(lower(trim(line.substr(0, colon))), trim(line.substr(colon + 1)));
  }
  return r;
}

std::optional<PasswordAuthentication> HttpURLConnection::proxyCredentials(const Response& r) {
  if (!authenticator_ || !proxy_) return std::nullopt;
  bool basic = false;
  auto range = r.headers.equal_range("proxy-authenticate");
  for (auto it = range.first; it != range.second; ++it)
    if (lower(it->second).rfind("basic", 0) == 0) basic = true;
  if (!basic) return std::nullopt;
  // Credentials go only to the configured proxy, and only for Basic.
  return authenticator_->getPasswordAuthentication(Authenticator::RequestorType::PROXY, proxy_->host(), proxy_->port(),
                                                   "Basic");
}

namespace {
std::string basicHeader(const PasswordAuthentication& a) {
  std::string plain = a.getUserName() + ":" + std::string(a.getPassword().view());
  std::string header = "Proxy-Authorization: Basic " + core::base64Encode(plain) + "\r\n";
  std::fill(plain.begin(), plain.end(), '\0');
  return header;
}
}  // namespace

void HttpURLConnection::tunnel(const Url& url) {
  std::string target = hostForLine(url.getHost()) + ":" + std::to_string(url.getEffectivePort());
  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  sendText(*socket_, request + "\r\n");
  Response r = parseHead(readHead(*socket_));
  if (r.status == 407) {
    if (auto credentials = proxyCredentials(r)) {
      // The retry uses a new connection, so the rest of the refused answer cannot be mistaken for
      // the second one. It happens once: another 407 ends in the exception below.
      socket_->close();
      socket_ = connectTcp(proxy_->host(), proxy_->port());
      pending_.clear();
      sendText(*socket_, request + basicHeader(*credentials) + "\r\n");
      r = parseHead(readHead(*socket_));
    }
  }
  if (r.status != 200) throw IOException("Unable to tunnel through proxy. Proxy returns \"" + r.statusLine + "\"");
  // Drops anything that arrived with the proxy's answer, so it cannot be taken for the start of
  // the server's response.
  pending_.clear();
}

void HttpURLConnection::open(const Url& url) {
  disconnect();
  pending_.clear();
  response_.reset();
  body_.reset();
  bool https = url.getProtocol() == "https";
  if (!https) {
    socket_ = proxy_ ? connectTcp(proxy_->host(), proxy_->port()) : connectTcp(url.getHost(), url.getEffectivePort());
    return;
  }
  if (!factory_) factory_ = defaultFactory();
  if (proxy_) {
    socket_ = connectTcp(proxy_->host(), proxy_->port());
    tunnel(url);
    sslSocket_ = factory_->createSocket(socket_, url.getHost(), url.getEffectivePort(), true);
  } else if (deadline_) {
    // TLS over a socket of our own, so that the deadline bounds the handshake's reads as well.
    socket_ = connectTcp(url.getHost(), url.getEffectivePort());
    sslSocket_ = factory_->createSocket(socket_, url.getHost(), url.getEffectivePort(), true);
  } else {
    sslSocket_ = factory_->createSocket();
    sslSocket_->connect(InetSocketAddress(url.getHost(), url.getEffectivePort()), connectTimeoutMs_);
  }
  sslSocket_->setSoTimeout(readTimeoutMs_);
  socket_ = sslSocket_;
  sslSocket_->startHandshake();
}

void HttpURLConnection::connect() {
  if (!socket_) open(url_);
}

void HttpURLConnection::request() {
  if (response_) return;
  for (int hop = 0;; ++hop) {
    connect();
    bool forward = proxy_ && url_.getProtocol() == "http";
    std::string target = forward ? "http://" + url_.getAuthority() + url_.getFile() : url_.getFile();
    std::string head =
        "GET " + target + " HTTP/1.1\r\nHost: " + url_.getAuthority() + "\r\nAccept: */*\r\nConnection: close\r\n";
    sendText(*socket_, head + "\r\n");
    Response r = parseHead(readHead(*socket_));
    if (forward && r.status == 407) {
      if (auto credentials = proxyCredentials(r)) {
        open(url_);
        sendText(*socket_, head + basicHeader(*credentials) + "\r\n");
        r = parseHead(readHead(*socket_));
      }
    }
    bool redirect = r.status == 301 || r.status == 302 || r.status == 303 || r.status == 307 || r.status == 308;
    auto location = r.header("location");
    if (redirect && followRedirects_ && location && hop < kMaxRedirects) {
      Url next = url_.resolve(*location);
      if (next.getProtocol() == url_.getProtocol()) {  // never from https to http
        url_ = next;
        disconnect();
        continue;
      }
    }
    response_ = r;
    return;
  }
}

int HttpURLConnection::getResponseCode() {
  request();
  return response_->status;
}

const std::string& HttpURLConnection::getResponseMessage() {
  request();
  return response_->reason;
}

std::optional<std::string> HttpURLConnection::getHeaderField(const std::string& name) {
  request();
  return response_->header(name);
}

std::vector<std::uint8_t> HttpURLConnection::readBodyOf(Socket& s, const Response& r) {
  std::string data = std::move(pending_);
  pending_.clear();
  std::uint8_t buf[8192];
  auto tooLarge = [&] { return IOException("response body exceeds " + std::to_string(maxBodyBytes_) + " bytes"); };
  auto more = [&]() {
    std::size_t n = s.read(buf);
    if (n == 0) return false;
    data.append(reinterpret_cast<char*>(buf), n);
    if (data.size() > maxBodyBytes_ + kMaxHead) throw tooLarge();
    return true;
  };
  std::string body;
  auto te = r.header("transfer-encoding");
  if (te && lower(*te).find("chunked") != std::string::npos) {
    std::size_t pos = 0;
    for (;;) {
      std::size_t eol;
      while ((eol = data.find("\r\n", pos)) == std::string::npos)
        if (!more()) throw IOException("Premature EOF in chunked body");
      std::string sizeText = data.substr(pos, eol - pos);
      std::size_t size = 0;
      try {
        size = std::stoul(sizeText.substr(0, sizeText.find(';')), nullptr, 16);
      } catch (...) {
        throw IOException("Invalid chunk size: " + sizeText.substr(0, 20));
      }
      if (size > maxBodyBytes_ || body.size() + size > maxBodyBytes_) throw tooLarge();
      pos = eol + 2;
      if (size == 0) break;
      while (data.size() < pos + size + 2)
        if (!more()) throw IOException("Premature EOF in chunked body");
      body += data.substr(pos, size);
      pos += size + 2;
    }
  } else if (auto cl = r.header("content-length")) {
    std::size_t length = 0;
    try {
      length = std::stoul(*cl);
    } catch (...) {
      throw IOException("Invalid Content-Length: " + cl->substr(0, 20));
    }
    if (length > maxBodyBytes_) throw tooLarge();
    while (data.size() < length)
      if (!more()) throw IOException("Premature EOF: expected " + std::to_string(length) + " bytes");
    body = data.substr(0, length);
  } else {
    while (more()) {
      if (data.size() > maxBodyBytes_) throw tooLarge();
    }
    if (data.size() > maxBodyBytes_) throw tooLarge();
    body = data;
  }
  return std::vector<std::uint8_t>(body.begin(), body.end());
}

std::vector<std::uint8_t> HttpURLConnection::readBody() {
  request();
  if (response_->status >= 400)
    throw IOException("Server returned HTTP response code: " + std::to_string(response_->status) +
                      " for URL: " + url_.toString());
  if (!body_) {
    if (!socket_) throw IOException("the connection is closed");
    body_ = readBodyOf(*socket_, *response_);
  }
  return *body_;
}

void HttpURLConnection::disconnect() {
  if (sslSocket_) sslSocket_->close();
  if (socket_) socket_->close();
  // Empty pointers are what make connect open a new socket; response_ and body_ stay, so results
  // already read remain available.
  sslSocket_.reset();
  socket_.reset();
}

}  // namespace tls::platform::net
