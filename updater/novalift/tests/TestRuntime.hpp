#pragma once
// A Runtime over a temporary program folder with a fixed clock and recording services.
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/TempDir.hpp"
#include "updater/common/Clock.hpp"
#include "updater/novalift/CurlHttpClient.hpp"
#include "updater/novalift/UpdateRoutinen.hpp"
#include "updater/testsupport/ProgramFolder.hpp"

namespace novalift_test {

class RecordingSleeper : public UpdateRoutinen::Sleeper {
 public:
  void SleepMs(int ms) override { Calls.push_back(ms); }
  std::vector<int> Calls;
};

class RecordingRunner : public UpdateRoutinen::ToolRunner {
 public:
  void Run(const std::string& commandLine) override { Commands.push_back(commandLine); }
  std::vector<std::string> Commands;
};

// 2026-03-08 07:05:09 UTC
inline constexpr int64_t kNow = 1772953509;

struct TestRuntime {
  explicit TestRuntime(std::string ini = "[Prg]\n", int64_t now = kNow, int64_t offset = 0) : Clock(now, offset) {
    Folder.WriteIni(ini);
    Rt.Clock = &Clock;
    Rt.Sleep = &Sleeper;
    Rt.Tools = &Runner;
    Rt.Console = &Out;
    Rt.NewClient = [] { return UpdateEinstellungen::CurlHttpClient::Create(); };
    Rt.GetEnv = [this](const std::string& n) -> std::optional<std::string> {
      auto it = Env.find(n);
      if (it == Env.end()) return std::nullopt;
      return it->second;
    };
    Rt.WorkDir = Folder.Dir();
    Rt.DefaultBaseUrl = "https://127.0.0.1:1/upd/";
    Rt.State.Version = UpdateRoutinen::kVersion;
    Rt.State.AppDir = Folder.Dir();
    Rt.State.ExeName = "novalift.lx";
    // The fixed clock lies months away from the files' real times: no rotation unless a test asks.
    Rt.State.LogRotated = true;
    UpdateEinstellungen::SettingsFile s = UpdateEinstellungen::SettingsFile::Open(Folder.Dir());
    Rt.State.Settings.emplace(std::move(s));
  }
  std::string Dir() const { return Folder.Dir(); }
  std::vector<std::string> Messages() const { return Folder.LogMessages(); }
  std::string IniText() const { return Folder.Read("Novalift.ini"); }

  updater::testsupport::ProgramFolder Folder;
  updater::FixedClock Clock;
  RecordingSleeper Sleeper;
  RecordingRunner Runner;
  std::ostringstream Out;
  std::map<std::string, std::string> Env;
  UpdateRoutinen::Runtime Rt;
};

}  // namespace novalift_test
