#include "tls/util/CertificateExtractingClient.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <sstream>
#include <utility>

#include "tls/SSLFactory.hpp"
#include "tls/exception/GenericException.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/log/Logger.hpp"
#include "tls/util/CertificateUtils.hpp"
#include "tls/util/SSLSessionUtils.hpp"
#include "tls/util/TrustManagerUtils.hpp"

namespace nl::morvane::ssl::util {

namespace platform = tls::platform;
using platform::net::HttpURLConnection;
using platform::net::Url;

namespace {

platform::log::Logger& logger() {
  return platform::log::LoggerFactory::getLogger("nl.morvane.ssl.util.CertificateExtractingClient");
}

// Runs the action when the scope ends, however it ends; a failure of the action is not allowed
// to replace the scope's own outcome.
template <class Action>
class Finally {
 public:
  explicit Finally(Action action) : action_(std::move(action)) {}
  ~Finally() {
    try {
      action_();
    } catch (...) {
    }
  }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  Action action_;
};

bool isHttpLocation(const std::string& uri) {
  return uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0;
}

// The location up to its first white-space character.
std::string untilWhiteSpace(const std::string& uri) {
  return uri.substr(0, uri.find_first_of(" \t\n\v\f\r"));
}

}  // namespace

// The builder is filled (and says so in the log) when the client is built; the factory follows on
// first use, so a run without issuer downloads over https creates one TLS context, not two.
struct CertificateExtractingClient::UnsafeMaterial {
  explicit UnsafeMaterial(SSLFactory::Builder builder) : builder(std::move(builder)) {}
  SSLFactory::Builder builder;
  std::shared_ptr<SSLFactory> sslFactory;
  std::shared_ptr<SSLSocketFactory> sslSocketFactory;
};

CertificateExtractingClient::UnsafeMaterial& CertificateExtractingClient::unsafeMaterialForDownload() {
  if (!unsafeMaterial->sslFactory) {
    auto factory = std::make_shared<SSLFactory>(unsafeMaterial->builder.build());
    unsafeMaterial->sslSocketFactory = factory->getSslSocketFactory();
    unsafeMaterial->sslFactory = std::move(factory);
  }
  return *unsafeMaterial;
}

CertificateExtractingClient::TorvidAuthenticator::TorvidAuthenticator(PasswordAuthentication passwordAuthentication,
                                                                      std::optional<Proxy> proxy)
    : passwordAuthentication(std::move(passwordAuthentication)), proxy(std::move(proxy)) {}

std::optional<CertificateExtractingClient::PasswordAuthentication>
CertificateExtractingClient::TorvidAuthenticator::getPasswordAuthentication(RequestorType type, const std::string& host,
                                                                            int port, const std::string& scheme) {
  if (type != RequestorType::PROXY || !proxy || proxy->type() != Proxy::Type::HTTP) return std::nullopt;
  if (host != proxy->host() || port != proxy->port() || scheme != "Basic") return std::nullopt;
  return passwordAuthentication;
}

CertificateExtractingClient::Builder CertificateExtractingClient::builder() {
  return Builder();
}

CertificateExtractingClient::Builder& CertificateExtractingClient::Builder::withProxy(Proxy proxy) {
  this->proxy = std::move(proxy);
  return *this;
}

CertificateExtractingClient::Builder& CertificateExtractingClient::Builder::withPasswordAuthentication(
    PasswordAuthentication passwordAuthentication) {
  this->passwordAuthentication.emplace(std::move(passwordAuthentication));
  return *this;
}

CertificateExtractingClient::Builder& CertificateExtractingClient::Builder::withResolvedRootCa(
    bool shouldResolveRootCa) {
  this->shouldResolveRootCa = shouldResolveRootCa;
  return *this;
}

CertificateExtractingClient::Builder& CertificateExtractingClient::Builder::withTimeout(
    std::int32_t timeoutInMilliseconds) {
  this->timeoutInMilliseconds = timeoutInMilliseconds;
  return *this;
}

CertificateExtractingClient CertificateExtractingClient::Builder::build() {
  return CertificateExtractingClient(shouldResolveRootCa, proxy, passwordAuthentication, timeoutInMilliseconds);
}

CertificateExtractingClient::CertificateExtractingClient(bool shouldResolveRootCa, std::optional<Proxy> proxy,
                                                         std::optional<PasswordAuthentication> passwordAuthentication,
                                                         std::int32_t timeoutInMilliseconds)
    : timeoutInMilliseconds(timeoutInMilliseconds),
      proxy(std::move(proxy)),
      shouldResolveRootCa(shouldResolveRootCa),
      certificatesCollector(std::make_shared<CertificatesCollector>()),
      getMutex(std::make_unique<std::mutex>()) {
  if (passwordAuthentication)
    authenticator = std::make_shared<TorvidAuthenticator>(std::move(*passwordAuthentication), this->proxy);
  auto capturingTrustManager = TrustManagerUtils::createCertificateCapturingTrustManager(certificatesCollector);
  sslFactoryForCertificateCapturing =
      std::make_shared<SSLFactory>(SSLFactory::builder().withTrustMaterial(capturingTrustManager).build());
  unsafeMaterial = std::make_shared<UnsafeMaterial>(std::move(SSLFactory::builder().withUnsafeTrustMaterial()));
  certificateCapturingSslSocketFactory = sslFactoryForCertificateCapturing->getSslSocketFactory();
}

CertificateExtractingClient::CertificateExtractingClient(CertificateExtractingClient&&) noexcept = default;
CertificateExtractingClient& CertificateExtractingClient::operator=(CertificateExtractingClient&&) noexcept = default;
CertificateExtractingClient::~CertificateExtractingClient() = default;

std::unique_ptr<HttpURLConnection> CertificateExtractingClient::createConnection(const Url& url) const {
  auto connection = std::make_unique<HttpURLConnection>(url, proxy, authenticator);
  connection->setConnectTimeout(timeoutInMilliseconds);
  connection->setReadTimeout(timeoutInMilliseconds);
  return connection;
}

std::vector<CertificateExtractingClient::X509Certificate> CertificateExtractingClient::get(std::string_view url) {
  std::lock_guard lock(*getMutex);
  const std::string address(url);
  Finally cleanup([this] {
    certificatesCollector->clear();
    SSLSessionUtils::invalidateCaches(*sslFactoryForCertificateCapturing);
  });
  try {
    Url parsed = Url::parse(address);
    if (parsed.getProtocol() != "https") return {};
    auto connection = createConnection(parsed);
    connection->setSSLSocketFactory(certificateCapturingSslSocketFactory);
    connection->connect();
    connection->disconnect();

    std::vector<X509Certificate> certificates = certificatesCollector->snapshot();
    std::vector<X509Certificate> issuers;
    if (shouldResolveRootCa) issuers = getRootCaFromChainIfPossible(certificates);
    certificates.insert(certificates.end(), issuers.begin(), issuers.end());
    return certificates;
  } catch (const platform::SocketTimeoutException&) {
    logger().debug("The server didn't respond within the configured time-out of [{}] milliseconds",
                   timeoutInMilliseconds);
    return {};
  } catch (const platform::IOException&) {
    throw exception::GenericIOException("Failed getting certificate from: [" + address + "]", std::current_exception());
  }
}

std::vector<CertificateExtractingClient::X509Certificate> CertificateExtractingClient::getRootCaFromChainIfPossible(
    const std::vector<X509Certificate>& certificates) {
  if (certificates.empty()) return {};
  const X509Certificate& last = certificates.back();
  if (last.getIssuerX500Principal().getName() == last.getSubjectX500Principal().getName()) return {};
  return getRootCaIfPossible(last);
}

std::vector<CertificateExtractingClient::X509Certificate> CertificateExtractingClient::getRootCaIfPossible(
    const X509Certificate& certificate) {
  auto fromAuthorityInfoAccess = getRootCaFromAuthorityInfoAccessExtensionIfPresent(certificate);
  if (!fromAuthorityInfoAccess.empty()) return fromAuthorityInfoAccess;
  return getRootCaFromJdkTrustedCertificates(certificate);
}

std::vector<CertificateExtractingClient::X509Certificate>
CertificateExtractingClient::getRootCaFromAuthorityInfoAccessExtensionIfPresent(const X509Certificate& certificate) {
  // The first caIssuers location that is an http or https address; others (ldap) are passed over.
  for (const auto& uri : certificate.getCaIssuersUris())
    if (isHttpLocation(uri)) return getCertificatesFromRemoteFile(untilWhiteSpace(uri), certificate);
  return {};
}

std::vector<CertificateExtractingClient::X509Certificate> CertificateExtractingClient::getCertificatesFromRemoteFile(
    const std::string& uri, const X509Certificate& certificate) {
  Finally cleanup([this] {
    if (unsafeMaterial->sslFactory) SSLSessionUtils::invalidateCaches(*unsafeMaterial->sslFactory);
  });
  try {
    // Only http and https get this far; the connection stays on the scheme it starts with, goes
    // through the client's proxy, and reads at most 1 MiB, all of it within the client's time-out
    // (the location comes from a certificate nobody has checked).
    auto connection = createConnection(Url::parse(uri));
    if (timeoutInMilliseconds > 0)
      connection->setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutInMilliseconds));
    if (connection->getURL().getProtocol() == "https")
      connection->setSSLSocketFactory(unsafeMaterialForDownload().sslSocketFactory);
    std::vector<std::uint8_t> body = connection->readBody();
    connection->disconnect();
    std::istringstream stream(std::string(body.begin(), body.end()));
    std::vector<X509Certificate> issuers;
    for (const auto& candidate : CertificateUtils::parseDerCertificate(stream))
      if (isIssuerOfIntermediateCertificate(certificate, candidate)) issuers.push_back(candidate);
    return issuers;
  } catch (const platform::IOException&) {
    throw exception::GenericCertificateException(std::current_exception());
  }
}

std::vector<CertificateExtractingClient::X509Certificate>
CertificateExtractingClient::getRootCaFromJdkTrustedCertificates(const X509Certificate& certificate) {
  // A signature check gives the same answer every time, so the answers for a certificate are kept
  // for as long as the trusted list stays the same; the candidates' keys are taken once, and a key
  // of another type than the signature algorithm names is passed over, as the check would refuse it.
  struct Candidate {
    X509Certificate certificate;
    std::optional<platform::security::PublicKey> key;  // absent: the crypto library cannot use it
  };
  static std::mutex mutex;
  static std::vector<X509Certificate> trusted;
  static std::vector<Candidate> candidates;
  static std::unordered_map<X509Certificate, std::vector<X509Certificate>> issuersFound;

  std::vector<X509Certificate> current = CertificateUtils::getJdkTrustedCertificates();
  std::lock_guard lock(mutex);
  if (current != trusted) {
    trusted = std::move(current);
    candidates.clear();
    issuersFound.clear();
    for (const auto& candidate : trusted) {
      std::optional<platform::security::PublicKey> key;
      try {
        key = candidate.getPublicKey();
      } catch (const platform::RuntimeException&) {
      }
      candidates.push_back({candidate, std::move(key)});
    }
  }
  if (auto found = issuersFound.find(certificate); found != issuersFound.end()) return found->second;

  std::vector<X509Certificate> issuers;
  for (const auto& candidate : candidates)
    if (candidate.key && certificate.isOfSignatureKeyType(*candidate.key) &&
        isSignedWith(certificate, *candidate.key))
      issuers.push_back(candidate.certificate);
  issuersFound.emplace(certificate, issuers);
  return issuers;
}

bool CertificateExtractingClient::isIssuerOfIntermediateCertificate(const X509Certificate& intermediateCertificate,
                                                                    const X509Certificate& issuerCandidate) {
  std::optional<platform::security::PublicKey> key;
  try {
    key = issuerCandidate.getPublicKey();
  } catch (const platform::RuntimeException&) {
    return false;  // a key the crypto library cannot use cannot have made the signature
  }
  return isSignedWith(intermediateCertificate, *key);
}

bool CertificateExtractingClient::isSignedWith(const X509Certificate& certificate,
                                               const platform::security::PublicKey& key) {
  try {
    certificate.verify(key);
    return true;
  } catch (const platform::CertificateException&) {
  } catch (const platform::NoSuchAlgorithmException&) {
  } catch (const platform::InvalidKeyException&) {
  } catch (const platform::NoSuchProviderException&) {
  } catch (const platform::SignatureException&) {
  }
  return false;
}

}  // namespace nl::morvane::ssl::util
