#include "console/core/Share.hpp"

#include "console/core/IniFile.hpp"

namespace qh {

std::string trimmed(std::string_view s) {
  // Like the class library's Trim: every control character and blank goes.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

bool isBlank(std::string_view s) {
  return trimmed(s).empty();
}

UserDomain splitUserDomain(const std::string& user, const std::string& domain) {
  size_t at = user.find('@');
  if (at == std::string::npos) return {user, domain, false};
  return {user.substr(0, at), user.substr(at + 1), true};
}

std::string mountPath(const std::string& pfad) {
  if (isBlank(pfad)) return "/config";
  std::string p = pfad;
  for (char& c : p)
    if (c == '\\') c = '/';
  return "/config/" + p;
}

std::string qhPwdBytes(const std::string& login, const std::string& password, const std::string& domain) {
  requireSingleLine({{"username", login}, {"password", password}, {"domain", domain}});
  std::string out = "username=" + login + "\n" + "password=" + password + "\n";
  if (!isBlank(domain)) out += "domain=" + domain + "\n";
  return out;
}

bool isMounted(std::string_view text) {
  static constexpr std::string_view kNeedle = "/config";
  size_t pos = 0;
  while ((pos = text.find(kNeedle, pos)) != std::string_view::npos) {
    bool before = pos > 0 && (text[pos - 1] == ' ' || text[pos - 1] == '\t');
    size_t end = pos + kNeedle.size();
    bool after = end == text.size() || text[end] == ' ' || text[end] == '\t' || text[end] == '/' || text[end] == '\n';
    if (before && after) return true;
    pos = end;
  }
  return false;
}

std::string percentEncode(std::string_view s, bool keepColon) {
  static constexpr const char* kHex = "0123456789ABCDEF";
  static constexpr std::string_view kSubDelims = "!$&'()*+,;=";
  std::string out;
  for (unsigned char c : s) {
    bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                   c == '_' || c == '~' || kSubDelims.find(char(c)) != std::string_view::npos ||
                   (keepColon && c == ':');
    if (allowed) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string proxyUrl(const std::string& host, const std::string& port, const std::string& user,
                     const std::string& password) {
  std::string url = "http://";
  if (!user.empty()) url += percentEncode(user, false) + ":" + percentEncode(password, true) + "@";
  url += host;
  if (!port.empty()) url += ":" + port;
  return url;
}

}  // namespace qh
