#include "updater/novalift/CurlHttpClient.hpp"

#include <unistd.h>
#include <cstdlib>
#include <cstring>

#include <curl/curl.h>

#include "updater/common/Text.hpp"

namespace UpdateEinstellungen {
namespace {

// Hands the callbacks the places to fill. It points into the client's members and at its temporary
// file, and lives on the stack of Get for one transfer.
struct Sink {
  std::vector<std::string>* Headers;
  std::string* StatusText;
  std::FILE* Body;
  bool WriteFailed = false;
};

// libcurl calls this once per header line, status lines and the closing blank line included. It
// must return the full length, since another count ends the transfer.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t len = size * n;
  // The data has no terminating zero, so the length must be given.
  std::string line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (proxy CONNECT answer, 100 Continue, the real one): start over.
    sink->Headers->clear();
    // The text starts after the second blank: "HTTP/1.1 404 Not Found" gives "Not Found", while
    // "HTTP/1.1 200" has no second blank and gives an empty text.
    size_t sp = line.find(' ');
    std::string text;
    if (sp != std::string::npos) {
      size_t sp2 = line.find(' ', sp + 1);
      if (sp2 != std::string::npos) text = line.substr(sp2 + 1);
    }
    *sink->StatusText = text;
  } else if (!line.empty()) {
    sink->Headers->push_back(line);
  }
  return len;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t len = size * n;
  if (std::fwrite(data, 1, len, sink->Body) != len) {
    sink->WriteFailed = true;
    // A count short of len tells libcurl to end the transfer with a write error.
    return 0;
  }
  return len;
}

bool BadTargetByte(unsigned char c) {
  return c <= 0x20 || c == 0x7F;
}

// The refused characters would change how the proxy address built in Get is split, as "@" would
// turn what precedes it into user information. A colon may pass, because IPv6 addresses contain
// it.
bool ValidProxyHost(const std::string& h) {
  if (h.empty()) return false;
  for (unsigned char c : h)
    if (c <= 0x20 || c == 0x7F || c == '/' || c == '@' || c == '?' || c == '#') return false;
  return true;
}

bool ValidPort(const std::string& p) {
  // At most five digits keep the number within int before the range check; "99999" gets through
  // here and is refused below.
  if (p.empty() || p.size() > 5) return false;
  for (char c : p)
    if (c < '0' || c > '9') return false;
  int v = std::atoi(p.c_str());
  return v >= 1 && v <= 65535;
}

}  // namespace

// Splits without decoding anything. On false, out may already be partly filled, so callers must
// not use it then.
bool SplitUrl(const std::string& url, UrlParts& out) {
  size_t sep = url.find("://");
  if (sep == std::string::npos) return false;
  out.Scheme = updater::AsciiLower(url.substr(0, sep));
  size_t start = sep + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The last "@" divides, so "a@b@h:81" gives the user information "a@b" and the authority "h:81".
  size_t at = authority.rfind('@');
  out.UserInfo = at == std::string::npos ? "" : authority.substr(0, at);
  out.Authority = at == std::string::npos ? authority : authority.substr(at + 1);
  if (out.Authority.empty()) return false;
  std::string target = end == std::string::npos ? "/" : url.substr(end);
  // An address may go straight from the host to its query: "?x=1" becomes "/?x=1".
  if (target[0] != '/') target = "/" + target;
  out.Target = target;
  const std::string& a = out.Authority;
  // A bracketed IPv6 host contains colons of its own, so the closing bracket marks its end:
  // "[::1]:80" gives "::1".
  if (a[0] == '[') {
    size_t rb = a.find(']');
    if (rb == std::string::npos) return false;
    out.Host = a.substr(1, rb - 1);
  } else {
    size_t colon = a.rfind(':');
    // Without a colon the count is npos, and substr then takes the whole authority.
    out.Host = a.substr(0, colon);
  }
  for (unsigned char c : authority)
    if (c <= 0x20 || c == 0x7F) return false;
  return !out.Host.empty();
}

CurlHttpClient::CurlHttpClient() = default;

CurlHttpClient::~CurlHttpClient() {
  ResetBody();
}

std::unique_ptr<HttpClient> CurlHttpClient::Create() {
  return std::make_unique<CurlHttpClient>();
}

void CurlHttpClient::ResetBody() {
  if (body_) std::fclose(body_);
  body_ = nullptr;
}

void CurlHttpClient::Fail(const std::string& text) {
  status_ = 500;
  statusText_ = text;
  headers_.clear();
}

int CurlHttpClient::BodyFd() {
  if (!body_) return -1;
  std::fflush(body_);
  int fd = ::fileno(body_);
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

void CurlHttpClient::Get(const std::string& url) {
  ResetBody();
  status_ = 0;
  statusText_.clear();
  headers_.clear();

  UrlParts parts;
  if (!SplitUrl(url, parts)) return Fail(kUnsafeAddressText);
  for (unsigned char c : parts.Target)
    if (BadTargetByte(c)) return Fail(kUnsafeAddressText);
  // http and https as configured; once https was spoken, a redirect cannot fall back to http.
  if (parts.Scheme == "https") {
    usedHttps_ = true;
  } else if (parts.Scheme != "http" || usedHttps_) {
    return Fail(kUnsafeAddressText);
  }

  bool useProxy = !ProxyHost.empty();
  std::string proxyUrl;
  if (useProxy) {
    if (!ValidProxyHost(ProxyHost) || !ValidPort(ProxyPort)) return Fail("Ungültiger Proxy");
    std::string h = ProxyHost;
    if (h.find(':') != std::string::npos && h.front() != '[') h = "[" + h + "]";
    proxyUrl = "http://" + h + ":" + ProxyPort;
  }

  body_ = std::tmpfile();
  if (!body_) return Fail(std::string("Temporäre Datei: ") + std::strerror(errno));

  CURL* curl = curl_easy_init();
  if (!curl) return Fail("curl_easy_init");
  char errbuf[CURL_ERROR_SIZE] = {0};
  Sink sink{&headers_, &statusText_, body_};
  // User information stays in the address libcurl parses (it sends it as Basic authentication
  // to the server); the request line carries none, also not the absolute form for a proxy.
  std::string origin = parts.Scheme + "://" + parts.Authority;
  std::string base =
      parts.Scheme + "://" + (parts.UserInfo.empty() ? "" : parts.UserInfo + "@") + parts.Authority + "/";
  std::string target = (useProxy && parts.Scheme == "http") ? origin + parts.Target : parts.Target;

  curl_easy_setopt(curl, CURLOPT_URL, base.c_str());
  curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, target.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // OpenSSL's own variables name another set of trusted certificates.
  if (const char* f = std::getenv("SSL_CERT_FILE"); f && *f) curl_easy_setopt(curl, CURLOPT_CAINFO, f);
  if (const char* d = std::getenv("SSL_CERT_DIR"); d && *d) curl_easy_setopt(curl, CURLOPT_CAPATH, d);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 90000L);
  // The client's time-out is one of inactivity; big downloads may take longer in total.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 90L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  // Environment proxies are never used: only the settings say whether there is one.
  curl_easy_setopt(curl, CURLOPT_PROXY, useProxy ? proxyUrl.c_str() : "");
  if (useProxy) {
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    curl_easy_setopt(curl, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
    if (!ProxyUser.empty()) {
      curl_easy_setopt(curl, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
      curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, ProxyUser.c_str());
      curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, ProxyPass.c_str());
    }
  }

  CURLcode rc = curl_easy_perform(curl);
  long code = 0, connectCode = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  curl_easy_cleanup(curl);

  if (code == 0 && connectCode >= 300) {
    status_ = int(connectCode);
    headers_.clear();
    return;
  }
  // A body cut off after the status line keeps its status: decoding and the digest catch it.
  if (code == 0) {
    std::string text = curl_easy_strerror(rc);
    if (errbuf[0]) text += std::string(": ") + errbuf;
    return Fail(text);
  }
  status_ = int(code);
}

}  // namespace UpdateEinstellungen
