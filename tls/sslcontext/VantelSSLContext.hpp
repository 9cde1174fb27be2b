#pragma once

#include <memory>

#include "tls/platform/ssl/SSLContext.hpp"
#include "tls/platform/ssl/SSLParameters.hpp"

namespace nl::morvane::ssl::sslcontext {

// A context over an initialised base context whose engine imposes the given parameters on every
// socket factory it hands out; provider and protocol are the base context's.
class VantelSSLContext : public tls::platform::ssl::SSLContext {
 public:
  // The system's invalid-argument error (missing-value message, "SSLContext") without a base context.
  VantelSSLContext(std::shared_ptr<tls::platform::ssl::SSLContext> baseSslContext,
                   tls::platform::ssl::SSLParameters baseSslParameters);
};

}  // namespace nl::morvane::ssl::sslcontext
