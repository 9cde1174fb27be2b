#pragma once
// State, log and update logic of the updater.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "updater/common/UniqueFd.hpp"
#include "updater/novalift/IniFile.hpp"
#include "updater/novalift/Runtime.hpp"

namespace updater {
class ZipWriter;
}

namespace UpdateRoutinen {

inline constexpr const char* kVersion = "2025/06/25";

// An error of the update logic; remembers the stack where it was raised.
class UpdateError : public std::runtime_error {
 public:
  explicit UpdateError(const std::string& what);
  std::vector<uintptr_t> Frames;
};

// ---- Frame -----------------------------------------------------------------------------
void LogMessage(Runtime& rt, const std::string& text);
void LogException(Runtime& rt, const std::string& prefix, const std::exception& e);
void ForceFileDir(const std::string& path);
std::string MD5OfFile(const std::string& path);
std::string UrlEncode(const std::string& text);
std::string OsText();
void SaveVorab(Runtime& rt, int32_t level);
// AppDir from the executable's path, then the last "@folder" argument.
std::string SetAppDir(const std::string& exePath, const std::vector<std::string>& args);
// One word of the shell, whatever the text holds.
std::string ShellQuote(const std::string& s);
// A name relative to the working directory (absolute names stay).
std::string InWorkDir(const Runtime& rt, const std::string& name);
// True when `path` (relative names against the working directory) lies inside the application
// folder; see updater::InsideFolder.
bool InAppDir(const Runtime& rt, const std::string& path);
// The whole contents of a file; throws UpdateError when it cannot be read.
std::string ReadFileText(const std::string& path);
// Raised as an UpdateError, so that the error trap can log where it came from.
[[noreturn]] void ThrowErrno(const std::string& what);

// Step 1 of the pass: application folder, settings, pre-release expiry. Throws when the
// settings file cannot be opened.
void StartProgram(Runtime& rt, const std::string& exePath, const std::vector<std::string>& args);
// Steps 2 to 4 of the pass. Only a failure of the log itself escapes.
void RunPass(Runtime& rt, const std::vector<std::string>& args);
void StartReplacementTools(Runtime& rt);

// ---- Update information and the decision per file --------------------------------------
struct TUpdater;

struct TFileUpdate {
  std::string Name;
  std::string Target;
  std::string Installed;
  std::string Md5Expected;
  std::string Md5Actual;
  int64_t Size = 0;
  int64_t FileDate = 0;
  bool Register = false;
  bool Force = false;
  TUpdater* Owner = nullptr;

  // nullptr when the entry's path would leave the application folder (logged).
  static std::unique_ptr<TFileUpdate> FromEntry(Runtime& rt, TUpdater& owner,
                                                const UpdateEinstellungen::IniFile& current, const std::string& entry);
  // `name` relative to the working directory; already checked by the caller.
  static std::unique_ptr<TFileUpdate> CreateMember(Runtime& rt, TUpdater& owner, const std::string& name);
};

struct TUpdater {
  explicit TUpdater(Runtime& rt);
  ~TUpdater();
  TUpdater(const TUpdater&) = delete;
  TUpdater& operator=(const TUpdater&) = delete;

  std::vector<std::string> PrgList;
  std::optional<UpdateEinstellungen::IniFile> Current;
  std::vector<std::unique_ptr<TFileUpdate>> Files;
  std::vector<updater::UniqueFd> Locks;
  std::unique_ptr<updater::ZipWriter> Zipper;
};

bool FetchUpdateInfo(Runtime& rt);
std::string UpdateInfoUrl(Runtime& rt);
std::string BaseUrl(const Runtime& rt);
// The address as it may appear in the log: user information becomes "***".
std::string LoggableUrl(const std::string& url);
bool MainUpdatePending(Runtime& rt, TUpdater& u, bool& localNewer);
void CollectUpdates(Runtime& rt, TUpdater& u);
void AddFile(Runtime& rt, TUpdater& u, const std::string& entry, std::vector<std::string>& seen);
std::pair<std::string, std::string> SplitEntry(const std::string& entry);
std::string ResolvePath(const Runtime& rt, const UpdateEinstellungen::IniFile& ini, const std::string& name,
                        const std::string& digest, bool withAppDir);
bool NeedsUpdate(Runtime& rt, TFileUpdate& f);

// ---- Download, installation, archives --------------------------------------------------
enum class DecompressResult { Failed, Placed, PlaceFailed };
// digest nullopt: no check (only the update information has none).
DecompressResult DecompressTo(Runtime& rt, int inFd, const std::string& tmp, const std::string& target,
                              const std::optional<std::string>& digest, uint64_t maxOutput = 0);
bool Download(Runtime& rt, TFileUpdate& f);
bool Install(Runtime& rt, TFileUpdate& f);
void AfterInstall(Runtime& rt, TFileUpdate& f);
void UnpackUp(Runtime& rt, TUpdater& u, const std::string& path);
void UnpackTarBz2(Runtime& rt, TUpdater& u, const std::string& path);
void SetFileTime(const std::string& path, int64_t mtime);

// ---- The run ----------------------------------------------------------------------------
bool RunUpdate(Runtime& rt);
bool DownloadAll(Runtime& rt, TUpdater& u);
bool LockMainExes(Runtime& rt, TUpdater& u);
void ReleaseLocks(TUpdater& u);
void WriteHandOffList(Runtime& rt, TUpdater& u);
bool InstallAll(Runtime& rt, TUpdater& u);
void Pack(Runtime& rt, TUpdater& u, const std::string& key, const std::string& archivePath);
void CollectPackFiles(Runtime& rt, TUpdater& u, const std::string& key, std::vector<std::string>& list);
std::string TempFolder(const Runtime& rt);

}  // namespace UpdateRoutinen
