#pragma once
// The record of established sessions of one side (client or server) of a context. Nothing is
// resumed from it: it is bookkeeping for enumeration, look-up and invalidation.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "tls/platform/ssl/SSLSession.hpp"

namespace tls::platform::ssl {

class SSLSessionContext : public std::enable_shared_from_this<SSLSessionContext> {
 public:
  virtual ~SSLSessionContext() = default;

  // Identifiers in insertion order (expired entries left out).
  virtual std::vector<std::vector<std::uint8_t>> getIds() const;
  // Null for an unknown, invalidated or expired identifier.
  virtual std::shared_ptr<SSLSession> getSession(const std::vector<std::uint8_t>& id) const;
  // Seconds; 0 means no limit. IllegalArgumentException for a negative value.
  virtual void setSessionTimeout(int seconds);
  virtual int getSessionTimeout() const;
  // 0 means no limit; the oldest entries go first. IllegalArgumentException for a negative value.
  virtual void setSessionCacheSize(int size);
  virtual int getSessionCacheSize() const;

  // Records a session under its identifier (platform use).
  void put(const std::shared_ptr<SSLSession>& session);
  void remove(const std::vector<std::uint8_t>& id);

 private:
  void evict();
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> order_;
  std::map<std::vector<std::uint8_t>, std::shared_ptr<SSLSession>> sessions_;
  int timeoutSeconds_ = 86400;
  int cacheSize_ = 20480;
};

}  // namespace tls::platform::ssl
