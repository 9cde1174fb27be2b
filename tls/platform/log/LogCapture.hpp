#pragma once
// Test helper: records what the named loggers write, with their level lowered while it lives.
#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tls/platform/log/Logger.hpp"

namespace tls::platform::log {

struct LogEntry {
  std::string logger;
  Level level;
  std::string text;
};

class CapturingSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogEntry> entries() const;
  void clear();

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  mutable std::mutex entriesMutex_;
  std::vector<LogEntry> entries_;
};

class LogCapture {
 public:
  // Lowers each named logger (or prefix) to `level` and silences standard error while alive.
  explicit LogCapture(std::vector<std::string> loggerNames, Level level = Level::DEBUG);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> entries() const { return sink_->entries(); }
  // Only the texts, optionally of one logger.
  std::vector<std::string> texts(const std::optional<std::string>& logger = std::nullopt) const;
  void clear() { sink_->clear(); }

 private:
  std::shared_ptr<CapturingSink> sink_;
  std::vector<std::pair<std::string, std::optional<Level>>> previous_;
};

}  // namespace tls::platform::log
