/*
 * Adapts the library's certificate-extracting client to the CertificateClient interface, so that
 * the commands depend on that interface alone. The factory translates ClientSettings into builder
 * calls and wraps the client it builds.
 */
#include "kepto/command/LibraryClient.hpp"

#include "tls/util/CertificateExtractingClient.hpp"

namespace nl::morvane::kepto::command {

namespace {

using nl::morvane::ssl::util::CertificateExtractingClient;

class LibraryClient : public CertificateClient {
 public:
  explicit LibraryClient(CertificateExtractingClient client) : client_(std::move(client)) {}
  std::vector<tls::platform::x509::X509Certificate> get(const std::string& url) override { return client_.get(url); }

 private:
  CertificateExtractingClient client_;
};

}  // namespace

ClientFactory libraryClientFactory() {
  return [](const ClientSettings& settings) -> std::unique_ptr<CertificateClient> {
    auto builder = CertificateExtractingClient::builder();
    builder.withResolvedRootCa(settings.resolveRootCa).withTimeout(settings.timeoutInMilliseconds);
    // The proxy and the credentials are passed on independently and only when present; otherwise
    // the builder keeps its own state for them.
    if (settings.proxy) builder.withProxy(*settings.proxy);
    if (settings.passwordAuthentication) builder.withPasswordAuthentication(*settings.passwordAuthentication);
    return std::make_unique<LibraryClient>(builder.build());
  };
}

}  // namespace nl::morvane::kepto::command
