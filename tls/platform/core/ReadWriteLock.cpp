#include "tls/platform/core/ReadWriteLock.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

namespace tls::platform::core {

ReadWriteLock::ReadWriteLock() {
  if (int rc = pthread_rwlock_init(&lock_, nullptr); rc != 0)
    throw std::system_error(rc, std::generic_category(), "pthread_rwlock_init");
}

ReadWriteLock::~ReadWriteLock() {
  pthread_rwlock_destroy(&lock_);
}

int retryWhileBusy(const std::function<int()>& attempt, const std::function<void(std::chrono::microseconds)>& pause) {
  constexpr int kYields = 4;
  constexpr std::chrono::microseconds kLongest{1000};
  std::chrono::microseconds next{1};
  for (int round = 0;; ++round) {
    int rc = attempt();
    if (rc != EAGAIN) return rc;
    if (round < kYields) {
      pause(std::chrono::microseconds::zero());
    } else {
      pause(next);
      next = std::min(next * 2, kLongest);
    }
  }
}

void ReadWriteLock::lockRead() {
  int rc = retryWhileBusy([this] { return pthread_rwlock_rdlock(&lock_); },
                          [](std::chrono::microseconds d) {
                            if (d.count() == 0)
                              std::this_thread::yield();
                            else
                              std::this_thread::sleep_for(d);
                          });
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_rwlock_rdlock");
}

void ReadWriteLock::unlockRead() noexcept {
  pthread_rwlock_unlock(&lock_);
}

void ReadWriteLock::lockWrite() {
  if (int rc = pthread_rwlock_wrlock(&lock_); rc != 0)
    throw std::system_error(rc, std::generic_category(), "pthread_rwlock_wrlock");
}

void ReadWriteLock::unlockWrite() noexcept {
  pthread_rwlock_unlock(&lock_);
}

}  // namespace tls::platform::core
