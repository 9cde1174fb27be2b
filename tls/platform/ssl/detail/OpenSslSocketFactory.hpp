/*
 * Makes sockets from a context state that it shares with them, and reports the suite lists of that
 * same state.
 */
#pragma once
// The socket factory of an OpenSSL context engine. Platform sources only.
#include <memory>
#include <string>
#include <vector>

#include "tls/platform/ssl/SSLSocketFactory.hpp"
#include "tls/platform/ssl/detail/ContextState.hpp"

namespace tls::platform::ssl::detail {

class OpenSslSocketFactory : public SSLSocketFactory {
 public:
  explicit OpenSslSocketFactory(std::shared_ptr<ContextState> state) : state_(std::move(state)) {}
  std::shared_ptr<SSLSocket> createSocket() override;
  std::shared_ptr<SSLSocket> createSocket(const std::string& host, int port) override;
  std::shared_ptr<SSLSocket> createSocket(std::shared_ptr<net::Socket> socket, const std::string& host, int port,
                                          bool autoClose) override;
  std::vector<std::string> getDefaultCipherSuites() const override;
  std::vector<std::string> getSupportedCipherSuites() const override;

 private:
  // Handed to the sockets it creates, so they go on working after the factory is destroyed. The
  // member functions use it without a null check, so it must be set.
  std::shared_ptr<ContextState> state_;
};

}  // namespace tls::platform::ssl::detail
