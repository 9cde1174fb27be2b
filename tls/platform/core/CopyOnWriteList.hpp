#pragma once
// A list that takes appends from any thread; readers get a snapshot copy.
#include <cstddef>
#include <mutex>
#include <vector>

namespace tls::platform::core {

template <class T>
class CopyOnWriteList {
 public:
  void add(const T& value) {
    std::lock_guard lock(mutex_);
    items_.push_back(value);
  }
  // One step under the lock: no other append can land between the elements.
  void addAll(const std::vector<T>& values) {
    std::lock_guard lock(mutex_);
    items_.insert(items_.end(), values.begin(), values.end());
  }
  std::vector<T> snapshot() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  bool empty() const { return size() == 0; }

 private:
  mutable std::mutex mutex_;
  std::vector<T> items_;
};

}  // namespace tls::platform::core
