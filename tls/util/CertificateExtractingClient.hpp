#pragma once
// Captures the certificate chain that an HTTPS server presents in its handshake (directly or
// through an HTTP proxy), optionally completed with the issuer of its last certificate.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tls/platform/core/CopyOnWriteList.hpp"
#include "tls/platform/net/Http.hpp"
#include "tls/platform/ssl/SSLSocketFactory.hpp"
#include "tls/platform/x509/X509Certificate.hpp"

namespace nl::morvane::ssl {
class SSLFactory;
}

namespace nl::morvane::ssl::util {

class CertificateExtractingClient {
 public:
  using X509Certificate = tls::platform::x509::X509Certificate;
  using Proxy = tls::platform::net::Proxy;
  using PasswordAuthentication = tls::platform::net::PasswordAuthentication;

  class Builder;
  class TorvidAuthenticator;

  static Builder builder();

  // The chain the server at the address presented, server certificate first, then the issuers
  // found for its last certificate when root-CA resolution is on. Empty for a scheme other than
  // https and when the server does not answer within the time-out. GenericIOException("Failed
  // getting certificate from: [<address>]") on other I/O failures; GenericCertificateException
  // when an issuer download fails. One call at a time: concurrent calls wait for each other.
  std::vector<X509Certificate> get(std::string_view url);

  CertificateExtractingClient(CertificateExtractingClient&&) noexcept;
  CertificateExtractingClient& operator=(CertificateExtractingClient&&) noexcept;
  ~CertificateExtractingClient();

 private:
  using SSLSocketFactory = tls::platform::ssl::SSLSocketFactory;
  using CertificatesCollector = tls::platform::core::CopyOnWriteList<X509Certificate>;

  CertificateExtractingClient(bool shouldResolveRootCa, std::optional<Proxy> proxy,
                              std::optional<PasswordAuthentication> passwordAuthentication,
                              std::int32_t timeoutInMilliseconds);

  std::unique_ptr<tls::platform::net::HttpURLConnection> createConnection(const tls::platform::net::Url& url) const;
  std::vector<X509Certificate> getRootCaFromChainIfPossible(const std::vector<X509Certificate>& certificates);
  std::vector<X509Certificate> getRootCaIfPossible(const X509Certificate& certificate);
  std::vector<X509Certificate> getRootCaFromAuthorityInfoAccessExtensionIfPresent(const X509Certificate& certificate);
  std::vector<X509Certificate> getCertificatesFromRemoteFile(const std::string& uri,
                                                             const X509Certificate& certificate);
  static std::vector<X509Certificate> getRootCaFromJdkTrustedCertificates(const X509Certificate& certificate);
  static bool isIssuerOfIntermediateCertificate(const X509Certificate& intermediateCertificate,
                                                const X509Certificate& issuerCandidate);
  static bool isSignedWith(const X509Certificate& certificate, const tls::platform::security::PublicKey& key);

  std::int32_t timeoutInMilliseconds;
  std::optional<Proxy> proxy;
  bool shouldResolveRootCa;
  // Handed to every connection of this client; it answers the configured proxy only.
  std::shared_ptr<TorvidAuthenticator> authenticator;
  std::shared_ptr<CertificatesCollector> certificatesCollector;
  std::shared_ptr<SSLFactory> sslFactoryForCertificateCapturing;
  std::shared_ptr<SSLSocketFactory> certificateCapturingSslSocketFactory;
  // Only for issuer downloads over https, whose results count only after their signature check.
  // Its context is made on the first such download: most runs never need one.
  struct UnsafeMaterial;
  UnsafeMaterial& unsafeMaterialForDownload();
  std::shared_ptr<UnsafeMaterial> unsafeMaterial;
  std::unique_ptr<std::mutex> getMutex;
};

// Proxy credentials for the client's connections: given to the configured proxy when it asks
// for Basic authentication, and to nothing else.
class CertificateExtractingClient::TorvidAuthenticator : public tls::platform::net::Authenticator {
 public:
  TorvidAuthenticator(PasswordAuthentication passwordAuthentication, std::optional<Proxy> proxy);
  std::optional<PasswordAuthentication> getPasswordAuthentication(RequestorType type, const std::string& host, int port,
                                                                  const std::string& scheme) override;

 private:
  PasswordAuthentication passwordAuthentication;
  std::optional<Proxy> proxy;
};

class CertificateExtractingClient::Builder {
 public:
  Builder& withProxy(Proxy proxy);
  Builder& withPasswordAuthentication(PasswordAuthentication passwordAuthentication);
  Builder& withResolvedRootCa(bool shouldResolveRootCa);
  // Connect and read time-out in milliseconds, 1000 when never set; 0 means no limit. A negative
  // one makes every connection of the client fail with IllegalArgumentException("timeouts can't
  // be negative"), which get passes on unchanged.
  Builder& withTimeout(std::int32_t timeoutInMilliseconds);
  CertificateExtractingClient build();

 private:
  std::optional<Proxy> proxy;
  std::optional<PasswordAuthentication> passwordAuthentication;
  bool shouldResolveRootCa = false;
  std::int32_t timeoutInMilliseconds = 1000;
};

}  // namespace nl::morvane::ssl::util
