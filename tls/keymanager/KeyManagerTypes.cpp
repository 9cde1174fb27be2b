/*
 * Builds a route address by extracting the host and the port separately from the same URI text.
 */
#include "tls/keymanager/KeyManagerTypes.hpp"

#include "tls/util/internal/UriUtils.hpp"

namespace nl::morvane::ssl::keymanager {

RouteAddress RouteAddress::fromUri(const std::string& uri) {
  return {util::internal::UriUtils::extractHost(uri), util::internal::UriUtils::extractPort(uri)};
}

}  // namespace nl::morvane::ssl::keymanager
