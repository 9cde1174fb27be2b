/*
 * Holds the finished parts of an SSL factory in one value that offers only getters. The nested
 * builder fills a private instance step by step, and build hands out a copy of it. Copies share
 * the objects behind the pointers but have their own parameters and lists.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tls/platform/ssl/HostnameVerifier.hpp"
#include "tls/platform/ssl/KeyManager.hpp"
#include "tls/platform/ssl/SSLContext.hpp"
#include "tls/platform/ssl/SSLParameters.hpp"
#include "tls/platform/ssl/TrustManager.hpp"

namespace nl::morvane::ssl::model::internal {

// What one build of an SSL factory produced; never changes afterwards.
class SSLMaterial {
 public:
  class Builder;

  // The getters return references into this object, which end with it; a caller that needs a part
  // for longer must copy it.
  const std::shared_ptr<tls::platform::ssl::SSLContext>& getSslContext() const { return sslContext; }
  // Null when the factory was built without identity material.
  const std::shared_ptr<tls::platform::ssl::X509ExtendedKeyManager>& getKeyManager() const { return keyManager; }
  // Null when the factory was built without trust material.
  const std::shared_ptr<tls::platform::ssl::X509ExtendedTrustManager>& getTrustManager() const { return trustManager; }
  const std::shared_ptr<tls::platform::ssl::HostnameVerifier>& getHostnameVerifier() const { return hostnameVerifier; }
  const tls::platform::ssl::SSLParameters& getSslParameters() const { return sslParameters; }
  const std::vector<std::string>& getCiphers() const { return ciphers; }
  const std::vector<std::string>& getProtocols() const { return protocols; }

 private:
  // Private, so outside code gets an instance only from the builder or by copying one; the
  // builder, as a nested class, may use this constructor and the fields.
  SSLMaterial() = default;

  std::shared_ptr<tls::platform::ssl::SSLContext> sslContext;
  // Stays null unless the builder sets it, so callers must test for null before use; the same
  // holds for the trust manager.
  std::shared_ptr<tls::platform::ssl::X509ExtendedKeyManager> keyManager;
  std::shared_ptr<tls::platform::ssl::X509ExtendedTrustManager> trustManager;
  std::shared_ptr<tls::platform::ssl::HostnameVerifier> hostnameVerifier;
  tls::platform::ssl::SSLParameters sslParameters;
  std::vector<std::string> ciphers;
  std::vector<std::string> protocols;
};

// Defined after the enclosing class because it holds an SSLMaterial by value, which needs the
// complete type.
class SSLMaterial::Builder {
 public:
  // Each setter takes its argument by value and moves it in, and returns the builder for chaining.
  // Calling one twice keeps the later value.
  Builder& withSslContext(std::shared_ptr<tls::platform::ssl::SSLContext> sslContext) {
    material.sslContext = std::move(sslContext);
    return *this;
  }
  Builder& withKeyManager(std::shared_ptr<tls::platform::ssl::X509ExtendedKeyManager> keyManager) {
    material.keyManager = std::move(keyManager);
    return *this;
  }
  Builder& withTrustManager(std::shared_ptr<tls::platform::ssl::X509ExtendedTrustManager> trustManager) {
    material.trustManager = std::move(trustManager);
    return *this;
  }
  Builder& withHostnameVerifier(std::shared_ptr<tls::platform::ssl::HostnameVerifier> hostnameVerifier) {
    material.hostnameVerifier = std::move(hostnameVerifier);
    return *this;
  }
  Builder& withSslParameters(tls::platform::ssl::SSLParameters sslParameters) {
    material.sslParameters = std::move(sslParameters);
    return *this;
  }
  Builder& withCiphers(std::vector<std::string> ciphers) {
    material.ciphers = std::move(ciphers);
    return *this;
  }
  Builder& withProtocols(std::vector<std::string> protocols) {
    material.protocols = std::move(protocols);
    return *this;
  }
  // Copies and does not move, so the builder stays usable and later setter calls leave earlier
  // results untouched. Nothing is checked: a part that was not set comes out as a null pointer, an
  // empty list or default parameters.
  SSLMaterial build() const { return material; }

 private:
  SSLMaterial material;
};

}  // namespace nl::morvane::ssl::model::internal
