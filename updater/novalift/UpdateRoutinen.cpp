// Program frame: log, digests, encoding, pre-release level, application folder, tool start.
#include "updater/novalift/UpdateRoutinen.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

#include "updater/codec/Md5.hpp"
#include "updater/codec/SafePath.hpp"
#include "updater/common/FdIo.hpp"
#include "updater/common/TimeFormat.hpp"
#include "updater/novalift/UpdateEinstellungen.hpp"

// Carries one pass of the updater from start to tool launch and supplies helpers for the rest of
// the update logic. StartProgram must run first: it sets AppDir, from which the log path and the
// tool paths are built, and opens the settings that RunPass reads. RunPass then evaluates the
// arguments, fetches the update information and starts the run only if that succeeded. Errors in
// the run end in LogException, which itself writes through LogMessage.
extern char** environ;

namespace UpdateRoutinen {
namespace fs = std::filesystem;

namespace {

constexpr int64_t kDay = 86400;

std::string Hex16(uintptr_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(v));
  return buf;
}
}  // namespace

void ThrowErrno(const std::string& what) {
  throw UpdateError(what + ": " + std::strerror(errno));
}

UpdateError::UpdateError(const std::string& what) : std::runtime_error(what) {
  // Holds raw return addresses for at most 64 levels; a deeper stack is cut at its outer end.
  void* frames[64];
  int n = ::backtrace(frames, 64);
  // Frame 0 is this constructor; the raise point is the next one.
  for (int i = 1; i < n; ++i) Frames.push_back(reinterpret_cast<uintptr_t>(frames[i]));
}

void RealSleeper::SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ShellToolRunner::Run(const std::string& commandLine) {
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Ignored signals stay ignored across exec, so SIGPIPE is put back to its default; otherwise the
  // tool could inherit that setting and not end when its reader goes away.
  sigset_t def;
  sigemptyset(&def);
  sigaddset(&def, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &def);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  char sh[] = "sh", dashC[] = "-c";
  std::string cmd = commandLine;
  char* argv[] = {sh, dashC, cmd.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  // Run reports nothing back: a shell that cannot be started is passed over, and the exit status
  // collected below is dropped.
  if (rc != 0) return;
  int status = 0;
  // Blocks until the shell ends; a signal may interrupt the wait, so EINTR repeats the call.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void LogMessage(Runtime& rt, const std::string& text) {
  ProgramState& st = rt.State;
  if (st.LogToConsole && rt.Console) {
    *rt.Console << text << '\n';
    rt.Console->flush();
  }
  std::string path = st.AppDir + "Novalift.log";
  if (!st.LogRotated) {
    struct stat sb;
    if (::stat(path.c_str(), &sb) == 0) {
      updater::CivilTime was = updater::LocalCalendar(sb.st_mtim.tv_sec, rt.Offset());
      updater::CivilTime now = updater::LocalCalendar(rt.Now(), rt.Offset());
      if (was.year != now.year || was.month != now.month) {
        std::string rotated = st.AppDir + updater::RotatedLogName(sb.st_mtim.tv_sec, rt.Offset());
        (void)::rename(path.c_str(), rotated.c_str());
        st.LogRotated = true;
      }
    }
  }
  std::string line = updater::LogStamp(rt.Now(), rt.Offset()) + ": " + text + "\n";
  updater::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd || updater::WriteFully(fd.Get(), line.data(), line.size()) != 0) ThrowErrno("Protokoll " + path);
}

void LogException(Runtime& rt, const std::string& prefix, const std::exception& e) {
  LogMessage(rt, prefix + e.what());
  std::string stack = "Stacktrace:";
  if (auto* ue = dynamic_cast<const UpdateError*>(&e); ue && !ue->Frames.empty()) {
    for (uintptr_t f : ue->Frames) stack += "\n  $" + Hex16(f);
  } else {
    // Other errors carry no stack: give the place where they were caught.
    stack += "\n  $" + Hex16(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
  }
  LogMessage(rt, stack);
}

void ForceFileDir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  std::string dir = path.substr(0, slash + 1);
  bool blank = true;
  for (char c : dir)
    if (static_cast<unsigned char>(c) > 0x20) blank = false;
  if (blank) return;
  std::error_code ec;
  fs::create_directories(dir, ec);
}

std::string MD5OfFile(const std::string& path) {
  return updater::Md5OfFile(path);
}

std::string UrlEncode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned, or c >> 4 would be negative for non-ASCII text and index before
  // the table. UTF-8 "ü" (C3 BC) becomes %C3%BC, "/" becomes %2F and a space becomes "+".
  for (unsigned char c : text) {
    if (c == '*' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == '@' || (c >= 'A' && c <= 'Z') || c == '_' ||
        (c >= 'a' && c <= 'z')) {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string OsText() {
  return "Linux Kernel ";
}

void SaveVorab(Runtime& rt, int32_t level) {
  LogMessage(rt, "SaveVorab: " + std::to_string(level));
  auto& s = rt.Settings();
  // The date goes with the level because StartProgram counts the 28 days from it; saving a level
  // therefore restarts the period.
  s.WriteDate("Config", "LastVorabLevel", rt.Now(), rt.Offset());
  s.WriteInteger("Config", "VorabLevel", level);
}

std::string SetAppDir(const std::string& exePath, const std::vector<std::string>& args) {
  std::string dir = exePath.substr(0, exePath.rfind('/') + 1);
  for (const std::string& a : args) {
    if (a.empty() || a[0] != '@') continue;
    std::string folder = a.substr(1);
    if (folder.empty() || folder.back() != '/') folder += '/';
    dir = folder;
  }
  return dir;
}

std::string ShellQuote(const std::string& s) {
  // Inside single quotes the shell interprets nothing, so only the quote itself needs care: it
  // closes the word, adds an escaped quote and reopens it. a'b becomes 'a'\''b'.
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string InWorkDir(const Runtime& rt, const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return rt.WorkDir + name;
}

bool InAppDir(const Runtime& rt, const std::string& path) {
  // Relative names get the WorkDir prefix first, then both sides are normalised as text, so
  // "sub/../../x" is compared as the place it names and not by its prefix.
  return updater::InsideFolder(fs::path(InWorkDir(rt, rt.State.AppDir)).lexically_normal(),
                               fs::path(InWorkDir(rt, path)).lexically_normal());
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UpdateError("Datei kann nicht gelesen werden: " + path);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw UpdateError("Datei kann nicht gelesen werden: " + path);
  return text.str();
}

void StartProgram(Runtime& rt, const std::string& exePath, const std::vector<std::string>& args) {
  ProgramState& st = rt.State;
  st.UseProxy = true;
  st.AppDir = SetAppDir(exePath, args);
  st.ExeName = exePath.substr(exePath.rfind('/') + 1);
  UpdateEinstellungen::OpenSettings(rt, st.AppDir);
  const auto& ini = rt.Ini();
  st.VorabLevel = ini.ReadInteger("Config", "VorabLevel", 0);
  int64_t now = rt.Now();
  // A missing date counts as now, so a level without one does not expire here. Otherwise expiry
  // needs more than 28 days; exactly 28 is still valid.
  int64_t last = ini.ReadDate("Config", "LastVorabLevel", now, rt.Offset()).value_or(now);
  if (now > last + 28 * kDay) {
    LogMessage(rt, "Vorab-Zeitraum abgelaufen, Start=" + updater::DottedDate(last, rt.Offset()));
    SaveVorab(rt, 0);
  }
}

void StartReplacementTools(Runtime& rt) {
  auto exists = [&](const char* name) {
    struct stat sb;
    return ::stat(InWorkDir(rt, name).c_str(), &sb) == 0;
  };
  // A ".neu" file is a new copy waiting to take the place of its executable; the tool is started
  // only when one is waiting and the tool itself exists.
  if (exists("NovaliftBG.neu") && exists("Helvar")) rt.Tools->Run(ShellQuote(rt.State.AppDir + "Helvar"));
  if ((exists("novaliftbg.lx.neu") || exists("novalift.lx.neu")) && exists("helvar.lx"))
    rt.Tools->Run(ShellQuote(rt.State.AppDir + "helvar.lx"));
}

void RunPass(Runtime& rt, const std::vector<std::string>& args) {
  ProgramState& st = rt.State;
  st.Version = kVersion;
  st.AutoMode = st.ForceMode = st.LogToConsole = false;
  st.UseProxy = true;
  for (const std::string& a : args) {
    if (a == "force")
      st.ForceMode = true;
    else if (a == "auto")
      st.AutoMode = true;
    else if (a == "noproxy")
      st.UseProxy = false;
    else if (a == "log")
      st.LogToConsole = true;
    else if (a == "pack")
      st.PackMode = true;
  }
  st.AutoMode = true;
  try {
    if (st.ForceMode || rt.Ini().ReadBool("Config", "DoAutoRun", true)) {
      if (FetchUpdateInfo(rt)) RunUpdate(rt);
    }
  } catch (const std::exception& e) {
    LogException(rt, "Fehler beim Update: ", e);
  } catch (...) {
    LogException(rt, "Fehler beim Update: ", std::runtime_error("Unbekannter Fehler"));
  }
  // Stands outside the try block so that waiting ".neu" files are still handled after a failed
  // update.
  StartReplacementTools(rt);
}

}  // namespace UpdateRoutinen
