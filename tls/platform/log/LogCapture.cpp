#include "tls/platform/log/LogCapture.hpp"

namespace tls::platform::log {

namespace {

Level fromSpd(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return Level::TRACE;
    case spdlog::level::debug:
      return Level::DEBUG;
    case spdlog::level::info:
      return Level::INFO;
    case spdlog::level::warn:
      return Level::WARN;
    case spdlog::level::err:
    case spdlog::level::critical:
      return Level::ERROR;
    default:
      return Level::OFF;
  }
}

}  // namespace

std::vector<LogEntry> CapturingSink::entries() const {
  std::lock_guard lock(entriesMutex_);
  return entries_;
}

void CapturingSink::clear() {
  std::lock_guard lock(entriesMutex_);
  entries_.clear();
}

void CapturingSink::sink_it_(const spdlog::details::log_msg& msg) {
  std::lock_guard lock(entriesMutex_);
  entries_.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), fromSpd(msg.level),
                      std::string(msg.payload.data(), msg.payload.size())});
}

LogCapture::LogCapture(std::vector<std::string> loggerNames, Level level) : sink_(std::make_shared<CapturingSink>()) {
  for (auto& name : loggerNames) {
    previous_.emplace_back(name, LoggerFactory::getConfiguredLevel(name));
    LoggerFactory::setLevel(name, level);
  }
  LoggerFactory::setStandardErrorEnabled(false);
  LoggerFactory::addSink(sink_);
}

LogCapture::~LogCapture() {
  LoggerFactory::removeSink(sink_);
  LoggerFactory::setStandardErrorEnabled(true);
  for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) LoggerFactory::setLevel(it->first, it->second);
}

std::vector<std::string> LogCapture::texts(const std::optional<std::string>& logger) const {
  std::vector<std::string> out;
  for (auto& e : sink_->entries())
    if (!logger || e.logger == *logger) out.push_back(e.text);
  return out;
}

}  // namespace tls::platform::log
