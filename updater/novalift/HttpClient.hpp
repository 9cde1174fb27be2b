#pragma once
// The updater's view of an HTTP client: one GET at a time, no redirects followed.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace UpdateEinstellungen {

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  std::string ProxyHost;
  std::string ProxyPort;
  std::string ProxyUser;
  std::string ProxyPass;
  std::string UserAgent;

  // Performs the request; afterwards Status() is 500 when no HTTP answer came.
  virtual void Get(const std::string& url) = 0;
  virtual int Status() const = 0;
  virtual const std::string& StatusText() const = 0;
  // Response header lines of the last request, without line ends.
  virtual const std::vector<std::string>& Headers() const = 0;
  // Descriptor of the body of the last request, positioned at its start; -1 when none.
  virtual int BodyFd() = 0;
};

}  // namespace UpdateEinstellungen
