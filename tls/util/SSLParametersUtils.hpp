#pragma once

#include <string>
#include <vector>

#include "tls/platform/ssl/SSLParameters.hpp"

namespace nl::morvane::ssl::util {

// Copies TLS parameters and merges a configuration with the platform's defaults.
class SSLParametersUtils final {
 public:
  using SSLParameters = tls::platform::ssl::SSLParameters;

  SSLParametersUtils() = delete;

  // Cipher suites, protocols and the client-authentication flags (need wins); nothing else.
  static SSLParameters copy(const SSLParameters& source);

  // Each array from the base when it holds at least one entry, else the alternative's. Exclusions
  // filter it in order (exact text); when nothing is left, the alternative's whole array is used.
  // Need when either needs; want when either wants and need is false.
  static SSLParameters merge(const SSLParameters& baseSslParameters, const SSLParameters& alternativeSslParameters,
                             const std::vector<std::string>& excludedCiphers,
                             const std::vector<std::string>& excludedProtocols);
};

}  // namespace nl::morvane::ssl::util
