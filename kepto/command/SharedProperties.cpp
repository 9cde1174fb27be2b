/*
 * Turns the connection options into a client and runs the capture for the distinct urls.
 * getCertificateHolder drives the others: getUrls drops duplicates, createClient applies the
 * defaults, and the results are stored in url order.
 */
#include "kepto/command/SharedProperties.hpp"

#include <map>
#include <set>

#include "tls/util/internal/StringUtils.hpp"
#include "tls/util/internal/UriUtils.hpp"

namespace nl::morvane::kepto::command {

using nl::morvane::ssl::util::internal::StringUtils;
using nl::morvane::ssl::util::internal::UriUtils;
namespace net = tls::platform::net;

namespace {
constexpr std::int32_t kDefaultTimeoutInMilliseconds = 1000;
}

std::unique_ptr<CertificateClient> SharedProperties::createClient() const {
  ClientSettings settings;
  settings.resolveRootCa = resolveRootCa;
  if (StringUtils::isNotBlank(proxyHost) && proxyPort) {
    settings.proxy = net::Proxy::http(*proxyHost, *proxyPort);
  }
  if (StringUtils::isNotBlank(proxyUser) && proxyPassword && StringUtils::isNotBlank(proxyPassword->view())) {
    // The password is cloned because this method is const and the member has to keep its value for
    // a further call.
    settings.passwordAuthentication.emplace(*proxyUser, proxyPassword->clone());
  }
  settings.timeoutInMilliseconds =
      timeoutInMilliseconds && *timeoutInMilliseconds >= 1 ? *timeoutInMilliseconds : kDefaultTimeoutInMilliseconds;
  return context_.clientFactory(settings);
}

const std::vector<std::string>& SharedProperties::getUrls() {
  // The first result is kept, so urls must be completely filled before the first call; later
  // additions are not seen.
  if (uniqueUrls_) return *uniqueUrls_;
  std::map<std::optional<std::string>, std::set<int>> portsByHost;
  std::vector<std::string> unique;
  for (const auto& url : urls) {
    auto host = UriUtils::extractHost(url);
    int port = UriUtils::extractPort(url);
    // insert reports whether the port is new for that host. Two urls with one host and port but
    // different paths give true, then false, so only the first is kept.
    if (portsByHost[host].insert(port).second) unique.push_back(url);
  }
  uniqueUrls_ = std::move(unique);
  return *uniqueUrls_;
}

model::CertificateHolder SharedProperties::getCertificateHolder() {
  // Done before the client is made, so an invalid address fails before any connection.
  const auto& unique = getUrls();
  auto client = createClient();
  model::CertificateHolder::UrlsToCertificates captured;
  captured.reserve(unique.size());
  for (const auto& url : unique) captured.emplace_back(url, client->get(url));
  return model::CertificateHolder(std::move(captured));
}

}  // namespace nl::morvane::kepto::command
