/*
 * Presents an OpenSSL connection as an ordinary socket. Address and timeout calls go to the
 * wrapped transport, while data passes through ssl_, whose BIO calls back into bioRead() and
 * bioWrite(). Mode, suites, protocols and client authentication are set first; startHandshake()
 * then acts on them and fills in the session. The public bridge methods exist for OpenSSL's
 * callbacks and report trouble through the private flags and stored exceptions, which
 * throwFailure() turns into an exception for the caller.
 */
#pragma once
// The TLS socket over OpenSSL: a BIO over our TCP socket, and the bridges through which the
// context's trust and key managers make every decision. Platform sources only.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/detail/OpenSsl.hpp"
#include "tls/platform/ssl/SSLSocket.hpp"
#include "tls/platform/ssl/detail/CipherSuites.hpp"
#include "tls/platform/ssl/detail/ContextState.hpp"
#include "tls/platform/ssl/detail/OpenSslSession.hpp"

namespace tls::platform::ssl::detail {

class OpenSslSocket : public SSLSocket {
 public:
  OpenSslSocket(std::shared_ptr<ContextState> state, std::shared_ptr<net::Socket> transport,
                std::optional<std::string> host, int port, bool autoClose);
  ~OpenSslSocket() override;

  // net::Socket
  void connect(const net::InetSocketAddress& address, int timeoutMs) override;
  bool isConnected() const override { return transport_ && transport_->isConnected(); }
  bool isClosed() const override { return closed_; }
  void setSoTimeout(int timeoutMs) override {
    // The base class gets the value as well, so it can be applied when connect() creates the
    // transport later.
    net::Socket::setSoTimeout(timeoutMs);
    if (transport_) transport_->setSoTimeout(timeoutMs);
  }
  std::optional<net::InetSocketAddress> getRemoteSocketAddress() const override {
    return transport_ ? transport_->getRemoteSocketAddress() : std::nullopt;
  }
  int getPort() const override { return transport_ ? transport_->getPort() : 0; }
  int getLocalPort() const override { return transport_ ? transport_->getLocalPort() : -1; }
  std::size_t read(std::span<std::uint8_t> buffer) override;
  void writeAll(std::span<const std::uint8_t> bytes) override;
  void shutdownOutput() override {
    throw UnsupportedOperationException("The method shutdownOutput() is not supported in SSLSocket");
  }
  void close() override;

  // SSLSocket
  void startHandshake() override;
  // Null until a handshake has succeeded; this call does not start one.
  std::shared_ptr<SSLSession> getSession() override { return session_; }
  // Set from within the callbacks and null again once the handshake has ended, whether it worked
  // or not.
  std::shared_ptr<SSLSession> getHandshakeSession() override { return handshakeSession_; }
  std::optional<std::string> getPeerHost() const override { return peerHost_; }
  int getPeerPort() const override { return peerPort_; }
  void setSSLParameters(const SSLParameters& p) override;
  SSLParameters getSSLParameters() const override;
  std::vector<std::string> getEnabledCipherSuites() const override {
    // The socket's own list comes first, then the context's default, then an empty list.
    return params_.getCipherSuites().value_or(state_->defaults.getCipherSuites().value_or(std::vector<std::string>{}));
  }
  void setEnabledCipherSuites(const std::vector<std::string>& suites) override {
    // Starts from the current parameters, so that protocols and client authentication survive the
    // change of suites.
    SSLParameters p = getSSLParameters();
    p.setCipherSuites(suites);
    setSSLParameters(p);
  }
  std::vector<std::string> getEnabledProtocols() const override {
    return params_.getProtocols().value_or(state_->defaults.getProtocols().value_or(std::vector<std::string>{}));
  }
  void setEnabledProtocols(const std::vector<std::string>& protocols) override {
    SSLParameters p = getSSLParameters();
    p.setProtocols(protocols);
    setSSLParameters(p);
  }
  std::vector<std::string> getSupportedCipherSuites() const override { return cipherNames(state_->ctx.get()).all; }
  bool getNeedClientAuth() const override { return params_.getNeedClientAuth(); }
  // Just recorded here. startHandshake() turns it into the verify mode, so a change after that has
  // no effect on the connection.
  void setNeedClientAuth(bool need) override { params_.setNeedClientAuth(need); }
  bool getWantClientAuth() const override { return params_.getWantClientAuth(); }
  void setWantClientAuth(bool want) override { params_.setWantClientAuth(want); }
  bool getUseClientMode() const override { return clientMode_; }
  void setUseClientMode(bool client) override {
    // startHandshake() has by then put the SSL into its client or server role.
    if (handshakeStarted_) throw IllegalArgumentException("Cannot change mode after the handshake has started");
    clientMode_ = client;
  }

  // Bridges (called from OpenSSL, never throw).
  int verifyPeer(X509_STORE_CTX* sctx) noexcept;
  int chooseCertificate() noexcept;
  int bioRead(char* buf, std::size_t len, std::size_t* done) noexcept;
  int bioWrite(const char* buf, std::size_t len, std::size_t* done) noexcept;

 private:
  std::shared_ptr<OpenSslSession> snapshotSession(bool established);
  // Never returns, which is why read() can end with a call to it and no return value.
  [[noreturn]] void throwFailure(const char* during);
  // Must run before an OpenSSL call that may reach the callbacks; a leftover timeout or exception
  // would be blamed on the next operation.
  void resetFlags() {
    timedOut_ = false;
    eof_ = false;
    callbackFailure_ = nullptr;
    ioFailure_ = nullptr;
  }

  // Keeps the OpenSSL context and the managers available for as long as the socket exists.
  std::shared_ptr<ContextState> state_;
  std::shared_ptr<net::Socket> transport_;
  std::optional<std::string> peerHost_;
  int peerPort_ = -1;
  bool autoClose_ = true;
  // Declared after state_ and transport_, so it is destroyed before them.
  platform::detail::SslPtr ssl_;
  SSLParameters params_;
  bool clientMode_ = true;
  bool handshakeStarted_ = false;
  bool handshakeDone_ = false;
  bool timedOut_ = false;
  bool eof_ = false;
  std::exception_ptr callbackFailure_;
  std::exception_ptr ioFailure_;
  // The peer's certificates, filled by verifyPeer() and copied into each snapshot.
  std::vector<x509::X509Certificate> presented_;
  std::shared_ptr<OpenSslSession> session_;
  std::shared_ptr<OpenSslSession> handshakeSession_;
};

// The context's certificate-verify callback: hands the check to the socket of the connection.
int verifyBridge(X509_STORE_CTX* sctx, void*);
// The context's certificate callback: the socket asks the key manager.
int certBridge(SSL* ssl, void*);

}  // namespace tls::platform::ssl::detail
