// Update information from the server and the decision, file by file, what must be fetched.
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include "updater/codec/SafePath.hpp"
#include "updater/codec/ZipReader.hpp"
#include "updater/common/Text.hpp"
#include "updater/common/TimeFormat.hpp"
#include "updater/novalift/UpdateEinstellungen.hpp"
#include "updater/novalift/UpdateRoutinen.hpp"

namespace UpdateRoutinen {
namespace fs = std::filesystem;
using UpdateEinstellungen::IniFile;

namespace {

constexpr uint64_t kMaxUpdateInfo = 64ull << 20;

int64_t ToInteger(const std::string& s) {
  auto v = UpdateEinstellungen::ParseInt64(s);
  if (!v) throw UpdateError("'" + s + "' ist kein gültiger Integerwert");
  return *v;
}

// Absolute and normalised, relative names against the working directory.
std::string AbsoluteNormal(const Runtime& rt, std::string p) {
  if (p.rfind("~/", 0) == 0 || p == "~") {
    auto home = rt.GetEnv ? rt.GetEnv("HOME") : std::nullopt;
    if (home) p = *home + p.substr(1);
  }
  if (p.empty() || p[0] != '/') p = rt.WorkDir + p;
  return fs::path(p).lexically_normal().string();
}

}  // namespace

std::string LoggableUrl(const std::string& url) {
  size_t sep = url.find("://");
  if (sep == std::string::npos) return url;
  size_t end = url.find_first_of("/?#", sep + 3);
  size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
  if (at == std::string::npos || at < sep + 3) return url;
  return url.substr(0, sep + 3) + "***" + url.substr(at);
}

std::string BaseUrl(const Runtime& rt) {
  return rt.Ini().ReadString("Config", "BaseURL", rt.DefaultBaseUrl);
}

std::string UpdateInfoUrl(Runtime& rt) {
  std::string prg = "|";
  for (const std::string& k : rt.Ini().Keys("Prg")) prg += k + "|";
  std::string url = BaseUrl(rt) + "current" + "?exe=" + UrlEncode(rt.State.Version) + "&win=" + UrlEncode(OsText()) +
                    "&prg=" + UrlEncode(prg) + "&vorab=" + std::to_string(rt.State.VorabLevel);
  std::vector<std::string> lines;
  UpdateEinstellungen::GetLicenceList(rt, lines);
  for (size_t i = 0; i < lines.size(); ++i)
    url += (i == 0 ? std::string("&usr=") : "&usr" + std::to_string(i) + "=") + UrlEncode(lines[i]);
  return url;
}

bool FetchUpdateInfo(Runtime& rt) {
  LogMessage(rt, "Suche nach Programmaktualisierungen: Vorab=" + std::to_string(rt.State.VorabLevel) + ", " +
                     UpdateEinstellungen::GetLicenceData(rt));
  std::string url = UpdateInfoUrl(rt);
  auto client = UpdateEinstellungen::NewHttpClient(rt);
  client->Get(url);
  for (int rep = 0; (client->Status() == 400 || client->Status() == 500) && rep < 3; ++rep) {
    LogMessage(rt, "Wiederhole Download: (" + std::to_string(client->Status()) + "): " + LoggableUrl(url));
    rt.Sleep->SleepMs(1000);
    client->Get(url);
  }
  if (client->Status() == 301 || client->Status() == 302)
    client->Get(UpdateEinstellungen::HeaderValue(*client, "Location"));
  if (client->Status() == 200) {
    const std::string& dir = rt.State.AppDir;
    // Putting the new file in place failing must not leave the run on the old one.
    return DecompressTo(rt, client->BodyFd(), dir + "current.ini.tmp", dir + "current.ini", std::nullopt,
                        kMaxUpdateInfo) == DecompressResult::Placed;
  }
  LogMessage(rt, "Update-Informationen konnten nicht geholt werden: HTTP-Fehlercode: " +
                     std::to_string(client->Status()) + "\r\nHTTP-Fehlertext: " + client->StatusText());
  return false;
}

TUpdater::TUpdater(Runtime& rt) {
  std::string path = rt.State.AppDir + "current.ini";
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0) return;
  Current = IniFile::Parse(ReadFileText(path));
}

TUpdater::~TUpdater() = default;

bool MainUpdatePending(Runtime& rt, TUpdater& u, bool& localNewer) {
  bool pending = false;
  localNewer = false;
  for (const std::string& k : rt.Ini().Keys("Prg")) {
    int32_t s = u.Current->ReadInteger("Prg", k, 0);
    int32_t l = rt.Ini().ReadInteger("Prg", k, 0);
    localNewer = s < l;
    if (!u.Current->ReadString("Versions", k, "").empty() && s != l) pending = true;
  }
  return pending;
}

void CollectUpdates(Runtime& rt, TUpdater& u) {
  u.Files.clear();
  u.PrgList.clear();
  std::vector<std::string> seen;
  for (const std::string& k : rt.Ini().Keys("Prg")) {
    if (u.Current->ReadString("Versions", k, "").empty()) {
      // A program the server no longer offers is dropped for good.
      rt.Settings().DeleteKey("Prg", k);
      continue;
    }
    u.PrgList.push_back(k);
    for (const std::string& entry : u.Current->Values(k)) AddFile(rt, u, entry, seen);
  }
}

void AddFile(Runtime& rt, TUpdater& u, const std::string& entry, std::vector<std::string>& seen) {
  if (entry.empty()) return;
  for (const std::string& s : seen)
    if (updater::EqualsIgnoreCase(s, entry)) return;
  seen.push_back(entry);
  std::unique_ptr<TFileUpdate> f = TFileUpdate::FromEntry(rt, u, *u.Current, entry);
  if (!f) return;
  if (NeedsUpdate(rt, *f))
    u.Files.push_back(std::move(f));
  else
    AfterInstall(rt, *f);
}

std::pair<std::string, std::string> SplitEntry(const std::string& entry) {
  size_t bar = entry.find('|');
  if (bar == std::string::npos) return {entry, "??"};
  return {entry.substr(0, bar), entry.substr(bar + 1)};
}

std::string ResolvePath(const Runtime& rt, const IniFile& ini, const std::string& name, const std::string& digest,
                        bool withAppDir) {
  std::string folder = ini.ReadString("FilePath", name + "|" + digest, "");
  if (folder.empty()) folder = ini.ReadString("FilePath", name, "");
  std::string path;
  if (folder.empty()) {
    path = name;
  } else {
    path = folder;
    if (path.back() != '/') path += '/';
    path += (!name.empty() && name[0] == '/') ? name.substr(1) : name;
  }
  return withAppDir ? rt.State.AppDir + path : path;
}

std::unique_ptr<TFileUpdate> TFileUpdate::FromEntry(Runtime& rt, TUpdater& owner, const IniFile& current,
                                                    const std::string& entry) {
  auto f = std::make_unique<TFileUpdate>();
  f->Owner = &owner;
  auto [name, digest] = SplitEntry(entry);
  f->Name = name;
  std::string path = AbsoluteNormal(rt, ResolvePath(rt, current, name, digest, true));
  // Checked before any folder is made: nothing from the server may lead out of the folder.
  if (name.empty() || !updater::InsideFolder(AbsoluteNormal(rt, rt.State.AppDir), path)) {
    LogMessage(rt, "Ungültiger Pfad in den Update-Informationen: " + entry);
    return nullptr;
  }
  ForceFileDir(path);
  f->Installed = path;
  f->Target = name == rt.State.ExeName ? path + ".neu" : path;
  f->Md5Expected = digest;
  std::string info = current.ReadString("FileInfo", name + "|" + digest, "");
  size_t bar = info.find('|');
  if (bar != std::string::npos) {
    int64_t t = ToInteger(info.substr(0, bar));
    f->Size = ToInteger(info.substr(bar + 1));
    f->FileDate = updater::ServerTimeToFileTime(t, rt.Offset());
  }
  f->Force = current.ReadBool("FileForce", name + "|" + digest, false) || current.ReadBool("FileForce", name, false);
  f->Register = current.ReadInteger("register", name, 0) != 0;
  return f;
}

std::unique_ptr<TFileUpdate> TFileUpdate::CreateMember(Runtime& rt, TUpdater& owner, const std::string& name) {
  auto f = std::make_unique<TFileUpdate>();
  f->Owner = &owner;
  f->Name = name;
  f->Target = f->Installed = AbsoluteNormal(rt, rt.State.AppDir + name);
  ForceFileDir(f->Target);
  return f;
}

bool NeedsUpdate(Runtime& rt, TFileUpdate& f) {
  struct stat sb;
  if (::stat(f.Installed.c_str(), &sb) != 0) {
    f.Md5Actual.clear();
    return true;
  }
  f.Md5Actual = MD5OfFile(f.Installed);
  if (f.Md5Actual == f.Md5Expected) return false;
  int64_t age = sb.st_mtim.tv_sec;
  if (age <= f.FileDate) return true;
  if (sb.st_size == 0) return true;
  bool result;
  if (f.Force) {
    LogMessage(rt, "Installierte Datei ist neuer und wird deaktualisiert: " + f.Installed);
    result = true;
  } else {
    LogMessage(rt, "Installierte Datei ist neuer und wird nicht ersetzt: " + f.Installed);
    result = false;
  }
  LogMessage(rt, "Dateidatum Update    : " + updater::LogStamp(f.FileDate, rt.Offset()) + ", MD5=" + f.Md5Expected);
  LogMessage(rt, "Dateidatum Festplatte: " + updater::LogStamp(age, rt.Offset()) + ", MD5=" + f.Md5Actual);
  return result;
}

}  // namespace UpdateRoutinen
