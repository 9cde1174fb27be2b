#pragma once
#include "updater/novalift/HttpClient.hpp"

namespace UpdateEinstellungen {

// Status text of a request that was refused before connecting.
inline constexpr const char* kUnsafeAddressText = "Unsichere Adresse abgelehnt";

class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient();
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  void Get(const std::string& url) override;
  int Status() const override { return status_; }
  const std::string& StatusText() const override { return statusText_; }
  const std::vector<std::string>& Headers() const override { return headers_; }
  int BodyFd() override;

  static std::unique_ptr<HttpClient> Create();

 private:
  void Fail(const std::string& text);
  void ResetBody();

  int status_ = 0;
  std::string statusText_;
  std::vector<std::string> headers_;
  std::FILE* body_ = nullptr;
  bool usedHttps_ = false;  // once https was spoken, plain http is refused
};

// Parts of an http(s) URL as the client splits it; exposed for tests.
struct UrlParts {
  std::string Scheme;     // lower case
  std::string UserInfo;   // before "@", as written; empty when none
  std::string Authority;  // host[:port], as written
  std::string Host;       // without brackets
  std::string Target;     // path and query, at least "/"
};
bool SplitUrl(const std::string& url, UrlParts& out);

}  // namespace UpdateEinstellungen
