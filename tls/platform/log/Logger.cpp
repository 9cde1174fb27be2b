#include "tls/platform/log/Logger.hpp"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "tls/platform/core/Exceptions.hpp"

namespace tls::platform::log {

namespace {

spdlog::level::level_enum toSpd(Level level) {
  switch (level) {
    case Level::TRACE: return spdlog::level::trace;
    case Level::DEBUG: return spdlog::level::debug;
    case Level::INFO: return spdlog::level::info;
    case Level::WARN: return spdlog::level::warn;
    case Level::ERROR: return spdlog::level::err;
    case Level::OFF: return spdlog::level::off;
  }
  return spdlog::level::info;
}

struct Registry {
  // Guards loggers, rules and defaultLevel. The dist sink does its own locking, which is why
  // addSink and removeSink do not take this mutex.
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers;
  std::map<std::string, Level> rules;
  Level defaultLevel = Level::INFO;
  // Each logger is built with this one sink, so attaching or detaching a child sink also affects
  // loggers created earlier.
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
  std::shared_ptr<spdlog::sinks::sink> standardError = std::make_shared<spdlog::sinks::stderr_sink_mt>();

  Registry() {
    standardError->set_pattern("%l %n - %v");
    sinks->add_sink(standardError);
  }

  // A prefix counts only when it ends at a name boundary: "a.b" covers "a.b", "a.b.c" and "a.b$c",
  // but not "a.bc".
  static bool covers(const std::string& prefix, const std::string& name) {
    if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    return name.size() == prefix.size() || name[prefix.size()] == '.' || name[prefix.size()] == '$';
  }

  // The longest covering rule wins whatever the map order. With "a" at WARN and "a.b" at DEBUG,
  // "a.b.c" gets DEBUG, "a.x" gets WARN, and "z" falls back to defaultLevel.
  Level levelFor(const std::string& name) const {
    const std::string* best = nullptr;
    Level level = defaultLevel;
    for (const auto& [prefix, l] : rules) {
      if (covers(prefix, name) && (!best || prefix.size() > best->size())) {
        best = &prefix;
        level = l;
      }
    }
    return level;
  }

  // The caller must hold the mutex, since this walks both maps.
  void applyLevels() {
    for (auto& [name, logger] : loggers) logger->native().set_level(toSpd(levelFor(name)));
  }
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: loggers may be used during static destruction
  return *r;
}

}  // namespace

void Logger::debugWithFailure(std::string_view text, const std::exception_ptr& failure) {
  // Checked first so that the cause chain is not turned into text for a message that would be
  // dropped.
  if (!isDebugEnabled()) return;
  std::string message(text);
  if (failure) message += "\n" + fullTextForm(failure);
  write(spdlog::level::debug, message);
}

Logger& LoggerFactory::getLogger(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(name);
  if (it != r.loggers.end()) return *it->second;
  auto spd = std::make_shared<spdlog::logger>(std::string(name), r.sinks);
  spd->set_level(toSpd(r.levelFor(std::string(name))));
  // The map owns loggers through pointers and nothing here erases an entry, so the returned
  // reference stays valid while more loggers are added.
  auto logger = std::make_unique<Logger>(std::move(spd));
  Logger& ref = *logger;
  r.loggers.emplace(std::string(name), std::move(logger));
  return ref;
}

std::optional<Level> LoggerFactory::parseLevel(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "trace") return Level::TRACE;
  if (lower == "debug") return Level::DEBUG;
  if (lower == "info") return Level::INFO;
  if (lower == "warn" || lower == "warning") return Level::WARN;
  if (lower == "error") return Level::ERROR;
  if (lower == "off") return Level::OFF;
  return std::nullopt;
}

void LoggerFactory::configure(const std::map<std::string, std::string>& properties, std::string_view keyPrefix) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Starting from nothing means that a name absent from the properties loses its earlier rule,
  // including one made with setLevel.
  r.rules.clear();
  r.defaultLevel = Level::INFO;
  for (const auto& [key, value] : properties) {
    auto level = parseLevel(value);
    if (!level) continue;
    if (key == keyPrefix) {
      r.defaultLevel = *level;
    } else if (key.size() > keyPrefix.size() + 1 && key.compare(0, keyPrefix.size(), keyPrefix) == 0 &&
               key[keyPrefix.size()] == '.') {
      // With the prefix "log.level", the key "log.level.a.b" gives a rule for "a.b". "log.levels"
      // fails the dot test, and "log.level." is too short to name anything.
      r.rules[key.substr(keyPrefix.size() + 1)] = *level;
    }
  }
  r.applyLevels();
}

void LoggerFactory::setDefaultLevel(Level level) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.defaultLevel = level;
  r.applyLevels();
}

void LoggerFactory::setLevel(const std::string& namePrefix, std::optional<Level> level) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  if (level)
    r.rules[namePrefix] = *level;
  else
    r.rules.erase(namePrefix);
  r.applyLevels();
}

std::optional<Level> LoggerFactory::getConfiguredLevel(const std::string& namePrefix) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.rules.find(namePrefix);
  if (it == r.rules.end()) return std::nullopt;
  return it->second;
}

void LoggerFactory::addSink(std::shared_ptr<spdlog::sinks::sink> sink) { registry().sinks->add_sink(std::move(sink)); }

void LoggerFactory::removeSink(const std::shared_ptr<spdlog::sinks::sink>& sink) { registry().sinks->remove_sink(sink); }

void LoggerFactory::setStandardErrorEnabled(bool enabled) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);  // remove and add as one step, or two callers could add it twice
  r.sinks->remove_sink(r.standardError);
  if (enabled) r.sinks->add_sink(r.standardError);
}

}  // namespace tls::platform::log
