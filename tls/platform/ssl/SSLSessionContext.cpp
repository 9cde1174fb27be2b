/*
 * Keeps sessions in a map by identifier, beside a list of the identifiers in insertion order; put
 * adds to both, remove and evict delete from both. One mutex guards the two containers and the
 * limits. The time-out is applied when reading, whereas the size limit deletes entries.
 */
#include "tls/platform/ssl/SSLSessionContext.hpp"

#include <algorithm>

#include "tls/platform/core/Exceptions.hpp"

namespace tls::platform::ssl {

std::vector<std::vector<std::uint8_t>> SSLSessionContext::getIds() const {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<std::uint8_t>> ids;
  auto now = std::chrono::system_clock::now();
  for (const auto& id : order_) {
    auto it = sessions_.find(id);
    if (it == sessions_.end()) continue;
    // Expired entries are skipped, not erased: they still count towards the cache size and
    // reappear once the limit is raised or set to 0. With a limit of 60, an age of 61 seconds is
    // left out.
    if (timeoutSeconds_ > 0 && now - it->second->getCreationTime() > std::chrono::seconds(timeoutSeconds_)) continue;
    ids.push_back(id);
  }
  return ids;
}

std::shared_ptr<SSLSession> SSLSessionContext::getSession(const std::vector<std::uint8_t>& id) const {
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  if (timeoutSeconds_ > 0 &&
      std::chrono::system_clock::now() - it->second->getCreationTime() > std::chrono::seconds(timeoutSeconds_))
    return nullptr;
  return it->second;
}

void SSLSessionContext::setSessionTimeout(int seconds) {
  if (seconds < 0) throw IllegalArgumentException("Session timeout must not be negative");
  std::lock_guard lock(mutex_);
  timeoutSeconds_ = seconds;
}

int SSLSessionContext::getSessionTimeout() const {
  std::lock_guard lock(mutex_);
  return timeoutSeconds_;
}

void SSLSessionContext::setSessionCacheSize(int size) {
  if (size < 0) throw IllegalArgumentException("Session cache size must not be negative");
  std::lock_guard lock(mutex_);
  cacheSize_ = size;
  evict();
}

int SSLSessionContext::getSessionCacheSize() const {
  std::lock_guard lock(mutex_);
  return cacheSize_;
}

void SSLSessionContext::put(const std::shared_ptr<SSLSession>& session) {
  std::lock_guard lock(mutex_);
  auto id = session->getId();
  // A known identifier gets the new session but keeps its old place, so order_ holds no
  // duplicates.
  if (!sessions_.count(id)) order_.push_back(id);
  sessions_[id] = session;
  evict();
}

void SSLSessionContext::remove(const std::vector<std::uint8_t>& id) {
  std::lock_guard lock(mutex_);
  sessions_.erase(id);
  order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
}

// The caller must hold mutex_, which is not recursive. With a limit of 2 and entries A, B, C, A
// goes.
void SSLSessionContext::evict() {
  while (cacheSize_ > 0 && sessions_.size() > static_cast<std::size_t>(cacheSize_) && !order_.empty()) {
    sessions_.erase(order_.front());
    order_.erase(order_.begin());
  }
}

}  // namespace tls::platform::ssl
