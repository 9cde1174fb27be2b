#pragma once
// Named loggers of the logging facade (spdlog underneath). Messages are formatted only when the
// logger's level lets them through; peer-supplied text must go in as an argument, never as format.
#include <spdlog/logger.h>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace spdlog::sinks {
class sink;
}

namespace tls::platform::log {

enum class Level { TRACE, DEBUG, INFO, WARN, ERROR, OFF };

class Logger {
 public:
  explicit Logger(std::shared_ptr<spdlog::logger> logger) : logger_(std::move(logger)) {}

  const std::string& getName() const { return logger_->name(); }
  bool isDebugEnabled() const { return logger_->should_log(spdlog::level::debug); }
  bool isTraceEnabled() const { return logger_->should_log(spdlog::level::trace); }

  template <class... A>
  void debug(fmt::format_string<A...> format, A&&... args) {
    if (isDebugEnabled()) write(spdlog::level::debug, fmt::format(format, std::forward<A>(args)...));
  }
  // "With the failure attached": the text, then the failure's text form and its causes.
  void debugWithFailure(std::string_view text, const std::exception_ptr& failure);

  template <class... A>
  void info(fmt::format_string<A...> format, A&&... args) {
    if (logger_->should_log(spdlog::level::info)) write(spdlog::level::info, fmt::format(format, std::forward<A>(args)...));
  }
  template <class... A>
  void warn(fmt::format_string<A...> format, A&&... args) {
    if (logger_->should_log(spdlog::level::warn)) write(spdlog::level::warn, fmt::format(format, std::forward<A>(args)...));
  }

  spdlog::logger& native() { return *logger_; }

 private:
  void write(spdlog::level::level_enum level, std::string_view text) { logger_->log(level, text); }
  std::shared_ptr<spdlog::logger> logger_;
};

class LoggerFactory {
 public:
  // One logger per name, kept for the whole process.
  static Logger& getLogger(std::string_view name);

  // Levels from properties: "<keyPrefix>" is the default level, "<keyPrefix>.<logger name or dotted
  // prefix>" the level of that name and everything below it (longest prefix wins). Values: trace,
  // debug, info, warn, error, off (any case). Unknown values are ignored. Replaces earlier rules.
  static void configure(const std::map<std::string, std::string>& properties, std::string_view keyPrefix = "log.level");
  static void setDefaultLevel(Level level);
  // Sets (or with nullopt removes) the level of one name or dotted prefix.
  static void setLevel(const std::string& namePrefix, std::optional<Level> level);
  static std::optional<Level> getConfiguredLevel(const std::string& namePrefix);

  // Every logger writes to all attached sinks; standard error is attached from the start.
  static void addSink(std::shared_ptr<spdlog::sinks::sink> sink);
  static void removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink);
  static void setStandardErrorEnabled(bool enabled);

  static std::optional<Level> parseLevel(std::string_view text);
};

}  // namespace tls::platform::log
