// One update run: deferral, downloads, locks on the main executables, installation or
// hand-off, recording, pack archives.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "updater/codec/ZipReader.hpp"
#include "updater/common/FdIo.hpp"
#include "updater/common/FileLock.hpp"
#include "updater/common/Text.hpp"
#include "updater/common/TimeFormat.hpp"
#include "updater/novalift/UpdateRoutinen.hpp"

namespace UpdateRoutinen {
namespace fs = std::filesystem;

namespace {

// Takes one update from the stored information to recorded versions. RunUpdate owns a TUpdater
// that the steps share: CollectUpdates fills Files, DownloadAll must succeed for every file before
// anything is installed, and LockMainExes then decides between installing here and leaving a list
// for later. The new versions are recorded only after the install step, so a run that is deferred,
// handed off or stopped by a failed download does not record them. Pack archives are built last
// and only in pack mode.
constexpr int64_t kDay = 86400;

// `path` leads to a file or folder, links followed (stat).
bool FileExists(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0;
}

// The main executable of a program, or "" when it has none or it would lie outside.
std::string MainExePath(Runtime& rt, TUpdater& u, const std::string& key) {
  std::string exe = u.Current->ReadString("MainEXE", key, "");
  if (exe.empty()) return "";
  std::string path = rt.State.AppDir + exe;
  if (!InAppDir(rt, path)) {
    LogMessage(rt, "Ungültiger Pfad in den Update-Informationen: " + exe);
    return "";
  }
  return path;
}

bool IsReplacementTool(const TFileUpdate& f) {
  std::string n = updater::AsciiLower(f.Name);
  return n == "helvar" || n == "helvar.lx";
}

// A folder made for one archive in the shared temp folder; removed with what is left in it.
struct PrivateFolder {
  std::string Path;
  // Path is filled only once the folder exists; while it is empty nothing is removed. The removal
  // takes an error_code because a throw from a destructor would end the program.
  ~PrivateFolder() {
    if (!Path.empty()) {
      std::error_code ec;
      fs::remove_all(Path, ec);
    }
  }
};

}  // namespace

bool RunUpdate(Runtime& rt) {
  TUpdater u(rt);
  if (!u.Current) {
    LogMessage(rt, "Es sind noch keine Update-Informationen vorhanden");
    return false;
  }
  bool localNewer = false;
  if (MainUpdatePending(rt, u, localNewer)) {
    if (localNewer) {
      LogMessage(rt, "Lokale Installation ist neuer.");
    } else {
      int64_t now = rt.Now();
      // A missing date counts as 90 days ago, so the first deferral is stamped at once. After that
      // the stamp is renewed only when it is more than 7 days old: 3 days leaves it, 8 days
      // replaces it. In both cases the main update is not installed here.
      int64_t last = rt.Ini().ReadDate("Status", "LastHaupt", now, rt.Offset()).value_or(now - 90 * kDay);
      if (now - 7 * kDay > last) {
        rt.Settings().WriteDate("Status", "LastHaupt", now, rt.Offset());
        LogMessage(rt, "Installation des Haupt-Updates wird zurückgestellt");
      } else {
        LogMessage(rt, "Installation des Haupt-Updates zurückgestellt");
      }
    }
    return true;
  }
  CollectUpdates(rt, u);
  if (!u.Files.empty()) {
    if (!DownloadAll(rt, u)) return true;
    if (!LockMainExes(rt, u)) {
      WriteHandOffList(rt, u);
      return true;
    }
    ReleaseLocks(u);
    InstallAll(rt, u);
  }
  // Reached also when no file needed replacing, so new version texts are recorded even if nothing
  // changed on disk.
  for (const std::string& k : u.PrgList) {
    rt.Settings().WriteString("Prg", k, u.Current->ReadString("Prg", k, ""));
    rt.Settings().WriteString("Versions", k, u.Current->ReadString("Versions", k, ""));
  }
  rt.Settings().WriteString("Status", "LastUpdate", updater::DottedDate(rt.Now(), rt.Offset()));
  if (rt.State.PackMode) {
    for (const std::string& k : u.PrgList) {
      if (k.find('/') != std::string::npos) {
        LogMessage(rt, "Ungültiger Pfad in den Update-Informationen: " + k);
        continue;
      }
      std::string archive = TempFolder(rt) + k + ".zip";
      LogMessage(rt, "Erstelle Updatearchiv " + archive);
      Pack(rt, u, k, archive);
    }
  }
  LogMessage(rt, "Update abgeschlossen");
  return true;
}

bool DownloadAll(Runtime& rt, TUpdater& u) {
  bool ok = true;
  for (auto& f : u.Files)
    if (!Download(rt, *f)) ok = false;
  return ok;
}

bool LockMainExes(Runtime& rt, TUpdater& u) {
  ReleaseLocks(u);
  for (const std::string& k : rt.Ini().Keys("Prg")) {
    std::string path = MainExePath(rt, u, k);
    if (path.empty()) continue;
    ForceFileDir(path);
    if (!FileExists(path)) continue;
    updater::FileLock lock;
    for (int attempt = 0; attempt < 20; ++attempt) {
      lock = updater::FileLock::TryOpen(path, O_RDONLY);
      if (lock) break;
      rt.Sleep->SleepMs(1000);
    }
    if (!lock) {
      LogMessage(rt, "Kann Datei " + path + " nicht sperren - läuft das Programm noch?");
      return false;
    }
    u.Locks.push_back(lock.TakeFd());
  }
  return true;
}

void ReleaseLocks(TUpdater& u) {
  u.Locks.clear();
}

void WriteHandOffList(Runtime& rt, TUpdater& u) {
  // The list is created first: when that fails, nothing is installed ahead of it.
  std::string listPath = rt.State.AppDir + "Novalift.lst";
  updater::UniqueFd fd(::open(listPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) ThrowErrno("open " + listPath);
  std::string text;
  for (const std::string& k : rt.Ini().Keys("Prg")) {
    std::string path = MainExePath(rt, u, k);
    if (path.empty()) continue;
    ForceFileDir(path);
    if (FileExists(path)) text += "#" + path + "\n";
  }
  for (auto& f : u.Files) {
    // The replacement tool is brought up to date before it runs.
    if (IsReplacementTool(*f))
      Install(rt, *f);
    else
      text += f->Target + "\n";
  }
  for (auto& f : u.Files)
    if (f->Register) text += "@" + f->Target + "\n";
  if (updater::WriteFully(fd.Get(), text.data(), text.size()) != 0) ThrowErrno("write " + listPath);
  int err = fd.Close();
  if (err != 0) throw UpdateError("close " + listPath + ": " + std::strerror(err));
}

bool InstallAll(Runtime& rt, TUpdater& u) {
  bool ok = true;
  // Members that unpacking appends now wait for the next run.
  size_t count = u.Files.size();
  // Counts by index because installing may append to Files and so move its storage, which would
  // break iterators. The reference f stays valid, since the vector holds pointers and the objects
  // themselves do not move.
  for (size_t i = 0; i < count; ++i) {
    TFileUpdate& f = *u.Files[i];
    std::string was;
    struct stat sb;
    if (::stat(f.Installed.c_str(), &sb) == 0) was = updater::LogStamp(sb.st_mtim.tv_sec, rt.Offset());
    LogMessage(rt, "Aktualisiere Datei " + f.Target + " - Dateidatum: " + was + " -> " +
                       updater::LogStamp(f.FileDate, rt.Offset()) + " MD5: " + f.Md5Actual + " -> " + f.Md5Expected);
    if (!Install(rt, f)) ok = false;
  }
  return ok;
}

std::string TempFolder(const Runtime& rt) {
  std::string dir;
  // The first variable that is set and not empty wins. The result always ends in a slash, so
  // callers can append a name directly.
  for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
    auto v = rt.GetEnv ? rt.GetEnv(name) : std::nullopt;
    if (v && !v->empty()) {
      dir = *v;
      break;
    }
  }
  if (dir.empty()) dir = "/tmp/";
  if (dir.back() != '/') dir += '/';
  return dir;
}

void CollectPackFiles(Runtime& rt, TUpdater& u, const std::string& key, std::vector<std::string>& list) {
  if (u.Current->ReadString("Versions", key, "").empty()) return;
  for (const std::string& entry : u.Current->Values(key)) {
    auto [name, digest] = SplitEntry(entry);
    std::string path = ResolvePath(rt, *u.Current, name, digest, false);
    for (char& c : path)
      if (c == '\\') c = '/';
    if (path.rfind("./", 0) == 0) path = path.substr(2);
    if (path.empty()) continue;
    bool seen = false;
    for (const std::string& p : list)
      if (updater::EqualsIgnoreCase(p, path)) seen = true;
    if (seen) continue;
    std::string full = rt.State.AppDir + path;
    if (!InAppDir(rt, full)) {
      LogMessage(rt, "Ungültiger Pfad in den Update-Informationen: " + entry);
      continue;
    }
    if (FileExists(full)) list.push_back(path);
  }
}

void Pack(Runtime& rt, TUpdater& u, const std::string& key, const std::string& archivePath) {
  std::vector<std::string> list;
  CollectPackFiles(rt, u, key, list);
  int64_t newest = 0;
  // Built in a private folder and renamed into place: a link planted at the shared name is
  // replaced, never written through.
  PrivateFolder folder;
  std::string tmpl = archivePath.substr(0, archivePath.rfind('/') + 1) + "novalift-XXXXXX";
  if (!::mkdtemp(tmpl.data())) ThrowErrno("mkdtemp " + tmpl);
  folder.Path = tmpl;
  std::string built = folder.Path + "/" + key + ".zip";
  {
    u.Zipper = std::make_unique<updater::ZipWriter>(built);
    for (const std::string& p : list) {
      if (updater::EndsWithIgnoreCase(p, ".up")) {
        updater::ZipReader up(InWorkDir(rt, p));
        for (size_t i = 0; i < up.Entries().size(); ++i) {
          const auto& e = up.Entries()[i];
          if (e.isFolder || e.isSymlink) continue;
          u.Zipper->BeginEntry(e.name, e.dosDateTime);
          up.Read(i, [&](const char* d, size_t n) { u.Zipper->Write(d, n); });
          u.Zipper->EndEntry();
        }
      } else {
        std::string full = rt.State.AppDir + p;
        struct stat sb;
        if (::stat(full.c_str(), &sb) != 0) ThrowErrno("stat " + full);
        int64_t mtime = sb.st_mtim.tv_sec;
        u.Zipper->AddFile(p, full, updater::DosFromCivil(updater::LocalCalendar(mtime, rt.Offset())));
        if (mtime > newest) newest = mtime;
      }
    }
    u.Zipper->Close();
    u.Zipper.reset();
  }
  SetFileTime(built, newest);
  if (::rename(built.c_str(), archivePath.c_str()) != 0) ThrowErrno("rename " + archivePath);
}

}  // namespace UpdateRoutinen
