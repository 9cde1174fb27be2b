#pragma once
// Non-fair read-write lock whose read side may be taken again by a thread that already holds it
// (pthread rwlock with default attributes; std::shared_mutex does not allow re-entry).
#include <pthread.h>

#include <chrono>
#include <functional>
#include <utility>

namespace tls::platform::core {

// Runs `attempt` until it reports something other than EAGAIN (pthread's "too many read locks"),
// pausing between tries: a yield for the first few, then a sleep that doubles up to 1 ms, so a
// waiting reader does not keep a core busy. Returns the last result.
int retryWhileBusy(const std::function<int()>& attempt,
                   const std::function<void(std::chrono::microseconds)>& pause);

class ReadWriteLock {
 public:
  ReadWriteLock();
  ~ReadWriteLock();
  ReadWriteLock(const ReadWriteLock&) = delete;
  ReadWriteLock& operator=(const ReadWriteLock&) = delete;

  void lockRead();
  void unlockRead() noexcept;
  void lockWrite();
  void unlockWrite() noexcept;

  // Runs `supplier` under the read side and returns what it returns.
  template <class Supplier>
  auto underReadLock(Supplier&& supplier) {
    ReadGuard guard(*this);
    return std::forward<Supplier>(supplier)();
  }

  class ReadGuard {
   public:
    explicit ReadGuard(ReadWriteLock& lock) : lock_(lock) { lock_.lockRead(); }
    ~ReadGuard() { lock_.unlockRead(); }
    ReadGuard(const ReadGuard&) = delete;
    ReadGuard& operator=(const ReadGuard&) = delete;

   private:
    ReadWriteLock& lock_;
  };

  class WriteGuard {
   public:
    explicit WriteGuard(ReadWriteLock& lock) : lock_(lock) { lock_.lockWrite(); }
    ~WriteGuard() { lock_.unlockWrite(); }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

   private:
    ReadWriteLock& lock_;
  };

 private:
  pthread_rwlock_t lock_;
};

}  // namespace tls::platform::core
