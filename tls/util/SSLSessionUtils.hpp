#pragma once

#include <memory>
#include <vector>

#include "tls/platform/ssl/SSLContext.hpp"
#include "tls/platform/ssl/SSLSession.hpp"
#include "tls/platform/ssl/SSLSessionContext.hpp"

namespace nl::morvane::ssl {
class SSLFactory;
}

namespace nl::morvane::ssl::util {

// Session time-out and cache size of a context's two session contexts, and emptying their caches.
class SSLSessionUtils final {
 public:
  using SSLContext = tls::platform::ssl::SSLContext;
  using SSLSession = tls::platform::ssl::SSLSession;
  using SSLSessionContext = tls::platform::ssl::SSLSessionContext;

  SSLSessionUtils() = delete;

  // Seconds, 0 for no limit; client side first, then server side. A negative value: the system's
  // invalid-argument error, and nothing is changed.
  static void updateSessionTimeout(SSLContext& sslContext, int timeoutInSeconds);
  // Entries, 0 for no limit; as above.
  static void updateSessionCacheSize(SSLContext& sslContext, int cacheSize);
  static void validateSessionTimeout(int timeoutInSeconds);
  static void validateSessionCacheSize(int cacheSize);

  // Client forms of an SSL factory run on its TLS context; the factory form of invalidateCaches
  // empties the server caches, then the client caches.
  static void invalidateCaches(const SSLFactory& sslFactory);
  static void invalidateServerCaches(const SSLFactory& sslFactory);
  static void invalidateClientCaches(const SSLFactory& sslFactory);
  static void invalidateServerCaches(SSLContext& sslContext);
  static void invalidateClientCaches(SSLContext& sslContext);
  // Invalidates every session that getSslSessions lists, in that order; never fails.
  static void invalidateCaches(const SSLSessionContext& sslSessionContext);

  // The sessions the context holds now, in its order; identifiers whose session has gone are skipped.
  static std::vector<std::shared_ptr<SSLSession>> getSslSessions(const SSLSessionContext& sslSessionContext);
};

}  // namespace nl::morvane::ssl::util
