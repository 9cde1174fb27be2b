#pragma once
// Program-wide state of one pass and the outside services it uses. main() fills the services
// with the real ones; tests put loopback or recording ones in their place.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "updater/common/Clock.hpp"
#include "updater/novalift/HttpClient.hpp"
#include "updater/novalift/SettingsFile.hpp"

namespace UpdateRoutinen {

struct ProgramState {
  std::string Version;
  bool ForceMode = false;
  bool AutoMode = false;
  bool UseProxy = true;
  bool LogToConsole = false;
  bool PackMode = false;
  bool LogRotated = false;
  std::string AppDir;   // always ends in "/"
  std::string ExeName;  // file name of the running executable
  std::optional<UpdateEinstellungen::SettingsFile> Settings;
  int32_t VorabLevel = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void SleepMs(int ms) = 0;
};

class RealSleeper final : public Sleeper {
 public:
  void SleepMs(int ms) override;
};

// Runs one command line through /bin/sh -c and waits for it.
class ToolRunner {
 public:
  virtual ~ToolRunner() = default;
  virtual void Run(const std::string& commandLine) = 0;
};

class ShellToolRunner final : public ToolRunner {
 public:
  void Run(const std::string& commandLine) override;
};

struct Runtime {
  ProgramState State;
  const updater::Clock* Clock = nullptr;
  Sleeper* Sleep = nullptr;
  std::function<std::unique_ptr<UpdateEinstellungen::HttpClient>()> NewClient;
  std::function<std::optional<std::string>(const std::string&)> GetEnv;
  ToolRunner* Tools = nullptr;
  std::ostream* Console = nullptr;  // standard output, for the word "log"
  std::string WorkDir;              // working directory, ending in "/"
  std::string DefaultBaseUrl;       // compiled-in update server address

  UpdateEinstellungen::SettingsFile& Settings() { return *State.Settings; }
  const UpdateEinstellungen::IniFile& Ini() const { return State.Settings->Ini(); }
  int64_t Now() const { return Clock->Now(); }
  int64_t Offset() const { return Clock->OffsetAtStart(); }
};

}  // namespace UpdateRoutinen
