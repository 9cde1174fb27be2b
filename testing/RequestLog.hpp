// RequestLog: the requests a loopback server or proxy has read, in order, shared between its
// connection threads and the test. HttpServer and ConnectProxy are request logs:
//
//   ASSERT_TRUE(http.waitForRequests(2));   // at least two requests recorded (false on time-out)
//   auto reqs = http.requests();            // a copy, oldest first
//   http.clearRecords();
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace fixtures {

template <class Request>
class RequestLog {
 public:
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

  bool waitForRequests(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return static_cast<int>(records_.size()) >= n; });
  }

  void clearRecords() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

 protected:
  RequestLog() = default;
  ~RequestLog() = default;
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // Appends a request and wakes the waiters; returns its index for update().
  std::size_t record(Request request) {
    std::size_t index;
    {
      std::lock_guard lock(mutex_);
      records_.push_back(std::move(request));
      index = records_.size() - 1;
    }
    changed_.notify_all();
    return index;
  }

  // Changes a recorded request (what a proxy answered is known only later) and wakes the
  // waiters; nothing happens when the records were cleared in between.
  template <class Change>
  void update(std::size_t index, Change&& change) {
    {
      std::lock_guard lock(mutex_);
      if (index >= records_.size()) return;
      change(records_[index]);
    }
    changed_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Request> records_;
};

}  // namespace fixtures
