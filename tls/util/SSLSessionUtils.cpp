#include "tls/util/SSLSessionUtils.hpp"

#include <fmt/format.h>

#include "tls/SSLFactory.hpp"
#include "tls/platform/core/Exceptions.hpp"

namespace nl::morvane::ssl::util {

void SSLSessionUtils::updateSessionTimeout(SSLContext& sslContext, int timeoutInSeconds) {
  validateSessionTimeout(timeoutInSeconds);
  sslContext.getClientSessionContext()->setSessionTimeout(timeoutInSeconds);
  sslContext.getServerSessionContext()->setSessionTimeout(timeoutInSeconds);
}

void SSLSessionUtils::updateSessionCacheSize(SSLContext& sslContext, int cacheSize) {
  validateSessionCacheSize(cacheSize);
  sslContext.getClientSessionContext()->setSessionCacheSize(cacheSize);
  sslContext.getServerSessionContext()->setSessionCacheSize(cacheSize);
}

void SSLSessionUtils::validateSessionTimeout(int timeoutInSeconds) {
  if (timeoutInSeconds < 0)
    throw tls::platform::IllegalArgumentException(
        fmt::format("Unsupported timeout has been provided. Timeout should be equal or greater than [{}], but "
                    "received [{}]",
                    0, timeoutInSeconds));
}

void SSLSessionUtils::validateSessionCacheSize(int cacheSize) {
  if (cacheSize < 0)
    throw tls::platform::IllegalArgumentException(
        fmt::format("Unsupported cache size has been provided. Cache size should be equal or greater than [{}], but "
                    "received [{}]",
                    0, cacheSize));
}

void SSLSessionUtils::invalidateCaches(const SSLFactory& sslFactory) {
  invalidateServerCaches(sslFactory);
  invalidateClientCaches(sslFactory);
}

void SSLSessionUtils::invalidateServerCaches(const SSLFactory& sslFactory) {
  invalidateServerCaches(*sslFactory.getSslContext());
}

void SSLSessionUtils::invalidateClientCaches(const SSLFactory& sslFactory) {
  invalidateClientCaches(*sslFactory.getSslContext());
}

void SSLSessionUtils::invalidateServerCaches(SSLContext& sslContext) {
  invalidateCaches(*sslContext.getServerSessionContext());
}

void SSLSessionUtils::invalidateClientCaches(SSLContext& sslContext) {
  invalidateCaches(*sslContext.getClientSessionContext());
}

void SSLSessionUtils::invalidateCaches(const SSLSessionContext& sslSessionContext) {
  for (const auto& session : getSslSessions(sslSessionContext)) session->invalidate();
}

std::vector<std::shared_ptr<SSLSessionUtils::SSLSession>> SSLSessionUtils::getSslSessions(
    const SSLSessionContext& sslSessionContext) {
  std::vector<std::shared_ptr<SSLSession>> sessions;
  for (const auto& id : sslSessionContext.getIds())
    if (auto session = sslSessionContext.getSession(id)) sessions.push_back(std::move(session));
  return sessions;
}

}  // namespace nl::morvane::ssl::util
