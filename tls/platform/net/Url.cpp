/*
 * Parses URL text into scheme, host, port and file, and rebuilds addresses from those parts.
 * Url::parse fully checks http and https and splits other known schemes only roughly. For the
 * checked schemes it cuts the authority from the file, drops the fragment, then separates user
 * info, host and port. resolve builds a full URL text and hands it back to parse, so a redirect
 * target passes the same checks as a first address.
 */
#include "tls/platform/net/Url.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/net/InetSocketAddress.hpp"

namespace tls::platform::net {

namespace {

bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(unsigned char c) { return std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos; }

// Path and query: RFC 3986 pchar, "/" and "?" only; %XX must be hex and must not encode a control.
void checkFile(const std::string& file, const std::string& text) {
  for (std::size_t i = 0; i < file.size(); ++i) {
    auto c = static_cast<unsigned char>(file[i]);
    if (c == '%') {
      // Both digits must lie inside the text, so a trailing "%4" is rejected. This check also
      // means stoi below always gets two hex digits.
      if (i + 2 >= file.size() || !std::isxdigit(static_cast<unsigned char>(file[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(file[i + 2])))
        throw MalformedURLException("Illegal escape in path: " + text);
      int v = std::stoi(file.substr(i + 1, 2), nullptr, 16);
      // "%0A" gives 10 and is refused, while "%20" gives 32 and passes.
      if (v < 0x20 || v == 0x7F) throw MalformedURLException("Illegal escaped control character in path: " + text);
      i += 2;
    } else if (!(isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/' || c == '?')) {
      throw MalformedURLException("Illegal character in path at index " + std::to_string(i) + ": " + text);
    }
  }
}

bool validHostName(const std::string& h) {
  if (h.empty() || h.size() > 253) return false;
  for (unsigned char c : h)
    if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_')) return false;
  return true;
}

}  // namespace

Url Url::parse(const std::string& text) {
  Url u;
  u.text_ = text;
  std::size_t colon = text.find(':');
  // colon > 0 rejects an empty scheme such as "://host" and makes reading text[0] valid.
  bool schemeOk = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(text[0]));
  for (std::size_t i = 0; schemeOk && i < colon; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    schemeOk = std::isalnum(c) || c == '+' || c == '-' || c == '.';
  }
  if (!schemeOk) throw MalformedURLException("no protocol: " + text);
  for (std::size_t i = 0; i < colon; ++i) u.protocol_ += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  static const char* known[] = {"http", "https", "ftp", "file", "jar", "mailto"};
  if (std::find(std::begin(known), std::end(known), u.protocol_) == std::end(known))
    throw MalformedURLException("unknown protocol: " + u.protocol_);
  std::string rest = text.substr(colon + 1);
  if (u.protocol_ != "http" && u.protocol_ != "https") {
    // Other schemes are recognised but never connected to; keep the rest as it is.
    if (rest.rfind("//", 0) == 0) {
      std::size_t end = rest.find_first_of("/?#", 2);
      u.host_ = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
      u.file_ = end == std::string::npos ? "" : rest.substr(end);
    } else {
      u.file_ = rest;
    }
    return u;
  }
  for (unsigned char c : text)
    if (c <= 0x20 || c >= 0x7F) throw MalformedURLException("Illegal character in URL: " + text);
  if (rest.rfind("//", 0) != 0) throw MalformedURLException("no host in URL: " + text);
  std::size_t end = rest.find_first_of("/?#", 2);
  std::string authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
  std::string file = end == std::string::npos ? "" : rest.substr(end);
  // Must come before checkFile, which does not accept "#".
  if (auto hash = file.find('#'); hash != std::string::npos) file.resize(hash);
  if (file.empty() || file[0] == '?') file = "/" + file;
  checkFile(file, text);
  u.file_ = file;
  // The last "@" ends the user info, so in "a@b@host" the host is "host". User info is stored
  // apart and does not appear in getAuthority().
  if (auto at = authority.rfind('@'); at != std::string::npos) {
    u.userInfo_ = authority.substr(0, at);
    authority = authority.substr(at + 1);
  }
  std::string portText;
  if (!authority.empty() && authority[0] == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) throw MalformedURLException("Invalid host: " + authority);
    u.host_ = authority.substr(1, close - 1);
    if (!InetSocketAddress::isIpLiteral(u.host_) || u.host_.find(':') == std::string::npos)
      throw MalformedURLException("Invalid host: " + authority);
    std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') throw MalformedURLException("Invalid host: " + authority);
      portText = after.substr(1);
    }
  } else {
    auto c = authority.find(':');
    u.host_ = authority.substr(0, c);
    if (c != std::string::npos) portText = authority.substr(c + 1);
    if (!validHostName(u.host_)) throw MalformedURLException("Invalid host: " + u.host_);
  }
  if (!portText.empty()) {
    // Five digits at most keeps stoi within int; 70000 gets through here and fails the range check
    // below.
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
      throw MalformedURLException("Invalid port number: " + portText);
    int port = std::stoi(portText);
    if (port > 65535) throw MalformedURLException("Invalid port number: " + portText);
    u.port_ = port;
  }
  return u;
}

int Url::getDefaultPort() const noexcept {
  if (protocol_ == "https") return 443;
  if (protocol_ == "http") return 80;
  return -1;
}

std::string Url::getAuthority() const {
  std::string h = host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
  // The default port is left out: https with 443 gives "h", with 8443 "h:8443".
  if (port_ >= 0 && port_ != getDefaultPort()) h += ":" + std::to_string(port_);
  return h;
}

Url Url::resolve(const std::string& reference) const {
  std::size_t colon = reference.find(':');
  std::size_t slash = reference.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return parse(reference);
  // The base keeps an explicit port but not the user info, so a relative reference does not carry
  // credentials along.
  std::string base = protocol_ + "://" + (host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_) +
                     (port_ >= 0 ? ":" + std::to_string(port_) : "");
  if (reference.rfind("//", 0) == 0) return parse(protocol_ + ":" + reference);
  if (!reference.empty() && reference[0] == '/') return parse(base + reference);
  // The query goes first so that a slash inside it isn't taken for the end of the directory:
  // "/a/b?x=/y" with reference "c" gives "/a/c".
  std::string path = file_.substr(0, file_.find('?'));
  path = path.substr(0, path.rfind('/') + 1);
  return parse(base + path + reference);
}

}  // namespace tls::platform::net
